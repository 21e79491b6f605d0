// SPDX-License-Identifier: MIT
// swap_probe: an LD_PRELOAD library that watches a GLFW program's buffer
// swaps, so that its frame rate and start-up time can be measured without
// touching the program. It wraps glfwSwapBuffers and passes every call on.
//
// Environment (the probe does nothing unless GLOWFIELD_BENCH_OUT is set):
//   GLOWFIELD_BENCH_OUT      file that receives the results, "key=value" lines
//   GLOWFIELD_BENCH_T0       CLOCK_MONOTONIC nanoseconds taken right before
//                            exec (see exec_stamped); gives "startup_ms", the
//                            time from exec until the first swap returned
//   GLOWFIELD_BENCH_SECONDS  after this many seconds from the first swap the
//                            probe sets the window's close flag, as Esc does;
//                            0 closes it at the first swap; unset, never
//   GLOWFIELD_BENCH_WARMUP   frames in the first this many seconds (default 1)
//                            are not counted: the first draws compile shader
//                            variants and fill caches
//   GLOWFIELD_BENCH_SIZE     WIDTHxHEIGHT: the probe resizes the window to this
//                            at the first swap, as a user would, and the
//                            warm-up starts once the framebuffer has that size
// Results: "startup_ms", and "frames", "seconds" and "fps" over the swaps
// after the warm-up, and "size", the framebuffer's at the last swap.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace
{

struct Probe
{
    const char* out = NULL;
    long long t0 = -1;            // ns, from the launcher
    double runFor = -1.0;         // s after the first swap; < 0 never closes
    double warmup = 1.0;          // s after the first swap
    long long first = -1;         // ns at the first swap
    long long sized = -1;         // ns at the first swap at the requested size
    long long mark = -1;          // ns at the first counted swap
    long long last = -1;          // ns at the latest swap
    long long swaps = 0;
    long long markSwaps = 0;      // swaps up to and including the mark
    int wantW = 0, wantH = 0;     // requested size; 0 keeps the program's
    int w = 0, h = 0;             // framebuffer size at the latest swap
    bool written = false;

    ~Probe() { write(); }

    void write()
    {
        if (!out || written)
            return;
        written = true;
        FILE* f = fopen(out, "w");
        if (!f)
            return;
        if (t0 >= 0 && first >= 0)
            fprintf(f, "startup_ms=%.3f\n", (double)(first - t0) * 1e-6);
        fprintf(f, "swaps=%lld\nsize=%dx%d\n", swaps, w, h);
        if (mark >= 0 && last > mark) {
            double seconds = (double)(last - mark) * 1e-9;
            long long frames = swaps - markSwaps;
            fprintf(f, "frames=%lld\nseconds=%.6f\nfps=%.3f\n", frames, seconds,
                    (double)frames / seconds);
        }
        fclose(f);
    }
};

Probe probe;
bool configured = false;

long long nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void configure()
{
    configured = true;
    probe.out = getenv("GLOWFIELD_BENCH_OUT");
    if (const char* s = getenv("GLOWFIELD_BENCH_T0"))
        probe.t0 = atoll(s);
    if (const char* s = getenv("GLOWFIELD_BENCH_SECONDS"))
        probe.runFor = atof(s);
    if (const char* s = getenv("GLOWFIELD_BENCH_WARMUP"))
        probe.warmup = atof(s);
    if (const char* s = getenv("GLOWFIELD_BENCH_SIZE"))
        if (sscanf(s, "%dx%d", &probe.wantW, &probe.wantH) != 2 || probe.wantW <= 0 || probe.wantH <= 0)
            probe.wantW = probe.wantH = 0;
}

template <typename F>
F next(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        fprintf(stderr, "swap_probe: no %s to wrap\n", name);
        abort();
    }
    return reinterpret_cast<F>(f);
}

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window)
{
    typedef void (*SwapFn)(GLFWwindow*);
    static SwapFn realSwap = next<SwapFn>("glfwSwapBuffers");
    realSwap(window);

    if (!configured)
        configure();
    if (!probe.out)
        return;

    // Stamped once the swap has returned: llvmpipe finishes the frame's
    // drawing inside it, so this is when the frame is on screen.
    long long t = nowNs();
    probe.swaps++;
    probe.last = t;
    typedef void (*SizeFn)(GLFWwindow*, int*, int*);
    static SizeFn getSize = next<SizeFn>("glfwGetFramebufferSize");
    getSize(window, &probe.w, &probe.h);
    if (probe.first < 0) {
        probe.first = t;
        if (probe.wantW > 0) {
            typedef void (*ResizeFn)(GLFWwindow*, int, int);
            static ResizeFn resize = next<ResizeFn>("glfwSetWindowSize");
            resize(window, probe.wantW, probe.wantH);
        }
    }
    // Frames of the old size do not count, nor does the warm-up after it.
    if (probe.sized < 0 && (probe.wantW == 0 || (probe.w == probe.wantW && probe.h == probe.wantH)))
        probe.sized = t;
    if (probe.mark < 0 && probe.sized >= 0 && (double)(t - probe.sized) * 1e-9 >= probe.warmup) {
        probe.mark = t;
        probe.markSwaps = probe.swaps;
    }

    if (probe.runFor >= 0.0 && (double)(t - probe.first) * 1e-9 >= probe.runFor) {
        typedef void (*CloseFn)(GLFWwindow*, int);
        static CloseFn setClose = next<CloseFn>("glfwSetWindowShouldClose");
        setClose(window, GLFW_TRUE);
        probe.write();
    }
}
