// SPDX-License-Identifier: MIT
// exec_stamped: runs a program with the moment of its start in its
// environment, for the start-up benchmark.
//
//   exec_stamped PROGRAM [ARGS...]
//
// Puts CLOCK_MONOTONIC, in nanoseconds, into GLOWFIELD_BENCH_T0 as the very
// last thing before exec; swap_probe, preloaded into PROGRAM, subtracts it
// from the time of the first buffer swap.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%lld", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    setenv("GLOWFIELD_BENCH_T0", stamp, 1);
    execv(argv[1], argv + 1);
    perror(argv[1]);
    return 127;
}
