// SPDX-License-Identifier: MIT
// tools/convert/reader.cpp: the child that reads INPUT under the memory cap and the time limit, and the converter's word on how it ended.
#include "reader.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cmath>
#include <new>

#include "memory.h"
#include "output.h"

double timeLimit = 60;   // seconds; 0 for none

std::string unreadable(const char* input)
{
    struct stat st;
    if (stat(input, &st) != 0)
        return strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a model file";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";   // a pipe would hang the reader
    FILE* file = fopen(input, "rb");
    if (file == nullptr)
        return std::string("cannot be read: ") + strerror(errno);
    fclose(file);
    return "";
}

std::string assimpsReason(const Assimp::Importer& importer)
{
    std::string why = importer.GetErrorString();
    if (why == std::bad_alloc().what())
        throw std::bad_alloc();
    if (why.find_first_not_of(" \t\r\n") == std::string::npos)
        return "assimp cannot read it and gives no reason";
    return why;
}

namespace
{

// assimp's readers recurse once per level of a node tree, and a file may
// nest its nodes a hundred thousand deep: the reading runs on a thread with
// a stack of this size (or a quarter of the memory cap, if that is less).
const size_t readerStack = (size_t)512 << 20;

void* runJob(void* argument)
{
    Job& job = *static_cast<Job*>(argument);
    try
    {
        job.status = convert(job.fit, job.up, job.input, job.output, job.fd, *job.report);
    }
    catch (const std::bad_alloc&)
    {
        if (capped)
            job.status = job.report->fail(
                "%s: out of memory: it needs more than %g GiB (--max-memory GIB allows more, 0 for no "
                "cap)",
                job.input, maxMemory);
        else
            job.status = job.report->fail("%s: out of memory", job.input);
    }
    return nullptr;
}

// The whole job, with the memory cap in force and a large stack.
int readJob(Job& job)
{
    // A system that refuses the cap still gets its model, with a word.
    if (!capMemory(maxMemory))
        job.report->line(Noted, "convert_model: converting without a memory cap: %s", strerror(errno));
    size_t stack = readerStack;
    if (capped && maxMemory * (1 << 30) / 4 < stack)
        stack = (size_t)(maxMemory * (1 << 30) / 4);
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = pthread_attr_init(&attributes) == 0
                   && pthread_attr_setstacksize(&attributes, std::max(stack, (size_t)PTHREAD_STACK_MIN)) == 0
                   && pthread_create(&thread, &attributes, runJob, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(thread, nullptr);
    else
        runJob(&job);   // on this thread's own stack
    return job.status;
}

void hear(Heard& heard, const char* data, size_t size)
{
    heard.pending.append(data, size);
    size_t end;
    while ((end = heard.pending.find('\0')) != std::string::npos)
    {
        std::string text = heard.pending.substr(1, end - 1);
        switch (heard.pending[0])
        {
        case ReadDone:
            heard.readDone = true;
            break;
        case Said:
            printf("%s\n", text.c_str());
            fflush(stdout);
            break;
        case Noted:
            fprintf(stderr, "%s\n", text.c_str());
            break;
        case Failed:
            heard.failed = text;
            break;
        case Finished:
            heard.finished = text;
            break;
        }
        heard.pending.erase(0, end + 1);
    }
}

std::string signalName(int signal)
{
    static const struct
    {
        int number;
        const char* name;
    } names[] = {{SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"},
                 {SIGILL, "SIGILL"},   {SIGKILL, "SIGKILL"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},
                 {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}};
    for (const auto& n : names)
        if (n.number == signal)
            return n.name;
    return "signal " + std::to_string(signal);
}

double secondsSince(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
}

// Why the reader failed without saying so itself (a crash, a hang), in
// the converter's line; "" when it said what it had to.
std::string unsaid(const char* input, const Heard& heard, bool timedOut, int status)
{
    char line[512];
    if (timedOut)
        snprintf(line, sizeof line,
                 heard.readDone ? "%s: converting it took more than %g s (--time-limit SECONDS allows more, 0 for none)"
                                : "%s: assimp gave no answer in %g s (--time-limit SECONDS allows more, 0 for none)",
                 input, timeLimit);
    else if (WIFSIGNALED(status) && !heard.readDone)
        snprintf(line, sizeof line,
                 "%s: assimp crashed while reading it (%s): the file is damaged or uses a part of the format "
                 "that assimp cannot read",
                 input, signalName(WTERMSIG(status)).c_str());
    else if (WIFSIGNALED(status))
        snprintf(line, sizeof line, "%s: the converter crashed while converting it (%s)", input,
                 signalName(WTERMSIG(status)).c_str());
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !heard.finished.empty())
        return "";
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && !heard.failed.empty())
        return "";
    else
        snprintf(line, sizeof line, "%s: the reader ended with status %d and no word of why", input,
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return std::string("convert_model: ") + line;
}

}  // namespace

#ifndef _WIN32
int readApart(Job& job, Heard& heard)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
    {
        fprintf(stderr, "convert_model: %s: cannot start the reader: %s\n", job.input, strerror(errno));
        return 1;
    }
    fflush(stdout);
    fflush(stderr);
    blockEndingSignals(true);
    pid_t pid = fork();
    if (pid == 0)
    {
        handleEndingSignals(SIG_DFL);
        blockEndingSignals(false);
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGKILL);   // never outlives the converter
#endif
        close(pipeFds[0]);
#ifndef GLOWFIELD_SANITIZED
        // A sanitizer's report is the point of a sanitizer build: it stays.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 2);
        setenv("LIBC_FATAL_STDERR_", "1", 1);   // not the terminal either
#endif
        Report report;
        report.fd = pipeFds[1];
        job.report = &report;
        int status = readJob(job);
        fflush(stdout);
        exit(status);
    }
    int error = errno;
    if (pid > 0)
        reader = pid;
    blockEndingSignals(false);
    close(pipeFds[1]);
    if (pid < 0)
    {
        close(pipeFds[0]);
        fprintf(stderr, "convert_model: %s: cannot start the reader: %s\n", job.input, strerror(error));
        return 1;
    }

    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    auto msLeft = [&]() {
        return timeLimit > 0 ? (int)std::max(0.0, std::ceil((timeLimit - secondsSince(start)) * 1000)) : -1;
    };
    bool timedOut = false, listening = true;
    while (listening && !timedOut)
    {
        pollfd p = {pipeFds[0], POLLIN, 0};
        int ready = poll(&p, 1, msLeft());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
        {
            timedOut = true;
            break;
        }
        char data[4096];
        ssize_t n = ::read(pipeFds[0], data, sizeof data);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            listening = false;
        else
            hear(heard, data, (size_t)n);
    }
    close(pipeFds[0]);
    // The pipe closes as the child exits; it may still take a moment.
    int status = 0;
    while (!timedOut && waitpid(pid, &status, WNOHANG) == 0)
    {
        if (msLeft() == 0)
            timedOut = true;
        else
            poll(nullptr, 0, 5);
    }
    if (timedOut)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    reader = 0;
    std::string why = unsaid(job.input, heard, timedOut, status);
    if (!why.empty())
    {
        fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    return heard.finished.empty() ? 1 : 0;
}
#endif

int readHere(Job& job, Heard& heard)
{
    Report report;
    job.report = &report;
    int status = readJob(job);
    hear(heard, report.records.data(), report.records.size());
    return status == 0 && !heard.finished.empty() ? 0 : 1;
}
