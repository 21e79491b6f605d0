// SPDX-License-Identifier: MIT
// x_run.cpp: runs a command on a private X server, the one that the tests
// and the screenshot program start (x_session.h), so that the scripts start
// Xvfb the same way: a free display, the command with DISPLAY set to it
// (and no Wayland), the server stopped when the command ends, and the
// command's exit status passed on (128 + N for a signal N).
//   x_run [--screen WIDTHxHEIGHTxDEPTH] [--] COMMAND [ARG...]
// The screen is 1280x1024x24 unless given. Interrupting x_run interrupts
// the command; the server's log is shown when it does not start.
#include "x_session.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t command_group = 0;

// An interrupt for us is one for the command, which runs in a process
// group of its own.
void pass_on(int signal)
{
    if (command_group > 0)
        kill(-command_group, signal);
}

int usage()
{
    std::fprintf(stderr, "usage: x_run [--screen WIDTHxHEIGHTxDEPTH] [--] COMMAND [ARG...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string screen = "1280x1024x24";
    int k = 1;
    for (; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--screen" && k + 1 < argc) {
            screen = argv[++k];
        } else if (arg == "--") {
            ++k;
            break;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            break;
        }
    }
    if (k >= argc)
        return usage();

    // The server's log goes to a private folder of the system's temporary
    // folder, removed when we are done.
    std::string folder = (e2e::fs::temp_directory_path() / "x_run-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("x_run: mkdtemp");
        return 1;
    }
    int status = 1;
    {
        e2e::XScreen x;
        const std::string why = x.start(e2e::fs::path(folder) / "xvfb.log", screen);
        if (!why.empty()) {
            std::fprintf(stderr, "x_run: %s\n", why.c_str());
        } else {
            e2e::Spawn s;
            s.argv.assign(argv + k, argv + argc);
            s.env = x.env();
            s.env.unset.push_back("WAYLAND_DISPLAY");
            s.in = 0;
            s.out = 1;
            s.err = 2;
            struct sigaction action = {};
            action.sa_handler = pass_on;
            for (int signal : {SIGINT, SIGTERM, SIGHUP})
                sigaction(signal, &action, nullptr);
            const pid_t pid = e2e::spawn(s);
            if (pid < 0) {
                std::perror("x_run: fork");
            } else {
                command_group = pid;
                int wait_status = 0;
                pid_t r;
                while ((r = waitpid(pid, &wait_status, 0)) < 0 && errno == EINTR) {
                }
                status = r == pid ? e2e::exit_code(wait_status) : 1;
                if (status == 127)
                    std::fprintf(stderr, "x_run: could not start %s\n", argv[k]);
                kill(-pid, SIGKILL); // whatever the command left of its group
            }
        }
    }
    std::error_code error;
    e2e::fs::remove_all(folder, error);
    return status;
}
