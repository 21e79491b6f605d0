// SPDX-License-Identifier: MIT
// tools/convert/output.cpp: OUTPUT written safely: only ever a regular file, through a temporary file that a signal removes.
#include "output.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

std::string outputTarget(const char* input, const char* output, Target& target)
{
    struct stat link;
    target = Target();
    target.path = output;
    if (lstat(output, &link) != 0)
        return errno == ENOENT ? "" : std::string("cannot write: ") + strerror(errno);
    if (stat(output, &target.was) != 0)
        return "cannot write: a symlink that leads nowhere";
    struct stat in;
    if (stat(input, &in) == 0 && in.st_dev == target.was.st_dev && in.st_ino == target.was.st_ino)
        return std::string("cannot write: it is the input file, ") + input + ", which would be lost";
    if (S_ISDIR(target.was.st_mode))
        return "cannot write: is a folder";
    if (!S_ISREG(target.was.st_mode))
        return "cannot write: not a regular file (a device, a pipe or a socket), which is never replaced";
    if (S_ISLNK(link.st_mode))
    {
        char* real = realpath(output, nullptr);
        if (real == nullptr)
            return std::string("cannot write: ") + strerror(errno);
        target.path = real;
        free(real);
    }
    target.exists = true;
    return "";
}

char* volatile temporaryName = nullptr;
volatile pid_t reader = 0;

namespace
{

// An interrupt leaves no temporary file and no reader behind, then ends
// the converter the way the signal ends any program.
extern "C" void onSignal(int signal)
{
    if (reader > 0)
        kill(reader, SIGKILL);
    if (temporaryName != nullptr)
        unlink(temporaryName);
    // The handler was reset to the default as it was called; the signal is
    // delivered again once it returns, and that ends the process.
    raise(signal);
}

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

}  // namespace

void blockEndingSignals(bool block)
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : endingSignals)
        sigaddset(&set, s);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void handleEndingSignals(void (*handler)(int))
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : endingSignals)
        sigaction(s, &action, nullptr);
}

int makeTemporary(const Target& target)
{
    std::string pattern = target.path + ".XXXXXX";
    char* name = strdup(pattern.c_str());
    if (name == nullptr)
        return -1;
    blockEndingSignals(true);
    int fd = mkstemp(name);
    int error = errno;
    if (fd >= 0)
    {
        temporaryName = name;
        handleEndingSignals(onSignal);
        mode_t mask = umask(0);
        umask(mask);
        if (target.exists)
        {
            if (fchown(fd, target.was.st_uid, target.was.st_gid) != 0)
            {
                // Only root may give a file away; it stays the user's.
            }
            fchmod(fd, target.was.st_mode & 07777);
        }
        else
            fchmod(fd, 0666 & ~mask);   // mkstemp makes it private
    }
    else
        free(name);
    blockEndingSignals(false);
    errno = error;
    return fd;
}

void dropTemporary(bool remove)
{
    blockEndingSignals(true);
    char* name = temporaryName;
    temporaryName = nullptr;
    if (name != nullptr && remove)
        unlink(name);
    free(name);
    blockEndingSignals(false);
}
