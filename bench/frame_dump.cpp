// SPDX-License-Identifier: MIT
// frame_dump: an LD_PRELOAD library that runs a GLFW program on a made-up
// clock and saves chosen frames, so that two builds or two shader pairs can
// be compared picture by picture at exactly the same animation states.
//
// Environment (the library does nothing unless GLOWFIELD_DUMP_FRAMES is set):
//   GLOWFIELD_DUMP_FRAMES  comma-separated frame numbers (1 is the first
//                          frame) to save; the window closes after the last
//   GLOWFIELD_DUMP_OUT     path prefix of the files: PREFIX<frame>.ppm
//   GLOWFIELD_DUMP_STEP    seconds of the made-up clock per frame (1/60)
//   GLOWFIELD_DUMP_SIZE    WIDTHxHEIGHT: the window is resized to this at
//                          the first swap; frames before it has that size
//                          are not counted
// glfwGetTime returns the number of counted frames times the step, so every
// run sees the same times whatever each frame takes.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>

namespace
{

struct Dump
{
    bool configured = false;
    std::vector<long> frames;    // ascending
    const char* out = "frame";
    double step = 1.0 / 60.0;
    int wantW = 0, wantH = 0;
    long counted = 0;            // frames drawn at the wanted size
    bool resized = false;
};

Dump dump;

template <typename F>
F next(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f)
        f = dlsym(RTLD_DEFAULT, name);
    if (!f) {
        fprintf(stderr, "frame_dump: no %s\n", name);
        abort();
    }
    return reinterpret_cast<F>(f);
}

void configure()
{
    dump.configured = true;
    const char* list = getenv("GLOWFIELD_DUMP_FRAMES");
    if (!list)
        return;
    for (const char* p = list; *p;) {
        char* end = NULL;
        long n = strtol(p, &end, 10);
        if (end == p)
            break;
        if (n > 0)
            dump.frames.push_back(n);
        p = *end == ',' ? end + 1 : end;
    }
    std::sort(dump.frames.begin(), dump.frames.end());
    if (const char* s = getenv("GLOWFIELD_DUMP_OUT"))
        dump.out = s;
    if (const char* s = getenv("GLOWFIELD_DUMP_STEP"))
        dump.step = atof(s);
    if (const char* s = getenv("GLOWFIELD_DUMP_SIZE"))
        if (sscanf(s, "%dx%d", &dump.wantW, &dump.wantH) != 2 || dump.wantW <= 0 || dump.wantH <= 0)
            dump.wantW = dump.wantH = 0;
}

// The back buffer, bottom row last as PPM wants it.
void save(GLFWwindow* window, long frame)
{
    typedef void (*SizeFn)(GLFWwindow*, int*, int*);
    typedef void (*ReadFn)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    typedef void (*PixelStoreFn)(GLenum, GLint);
    static SizeFn getSize = next<SizeFn>("glfwGetFramebufferSize");
    static ReadFn readPixels = next<ReadFn>("glReadPixels");
    static PixelStoreFn pixelStore = next<PixelStoreFn>("glPixelStorei");
    int w = 0, h = 0;
    getSize(window, &w, &h);
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    pixelStore(GL_PACK_ALIGNMENT, 1);
    readPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    char path[4096];
    snprintf(path, sizeof path, "%s%ld.ppm", dump.out, frame);
    FILE* f = fopen(path, "wb");
    if (!f) {
        perror(path);
        return;
    }
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = h - 1; y >= 0; y--)
        fwrite(&rgb[(size_t)y * w * 3], 1, (size_t)w * 3, f);
    fclose(f);
}

}  // namespace

extern "C" double glfwGetTime(void)
{
    if (!dump.configured)
        configure();
    if (dump.frames.empty()) {
        typedef double (*TimeFn)(void);
        static TimeFn realTime = next<TimeFn>("glfwGetTime");
        return realTime();
    }
    return (double)dump.counted * dump.step;
}

extern "C" void glfwSwapBuffers(GLFWwindow* window)
{
    typedef void (*SwapFn)(GLFWwindow*);
    static SwapFn realSwap = next<SwapFn>("glfwSwapBuffers");
    if (!dump.configured)
        configure();
    if (dump.frames.empty()) {
        realSwap(window);
        return;
    }

    if (!dump.resized && dump.wantW > 0) {
        typedef void (*ResizeFn)(GLFWwindow*, int, int);
        next<ResizeFn>("glfwSetWindowSize")(window, dump.wantW, dump.wantH);
    }
    dump.resized = true;
    typedef void (*SizeFn)(GLFWwindow*, int*, int*);
    static SizeFn getSize = next<SizeFn>("glfwGetFramebufferSize");
    int w = 0, h = 0;
    getSize(window, &w, &h);
    // The frame just drawn used the size of the previous one's events.
    static bool sized = false;
    bool drawnSized = sized;
    sized = dump.wantW == 0 || (w == dump.wantW && h == dump.wantH);

    if (drawnSized || dump.wantW == 0) {
        dump.counted++;
        for (long f : dump.frames)
            if (f == dump.counted)
                save(window, f);
        if (dump.counted >= dump.frames.back()) {
            typedef void (*CloseFn)(GLFWwindow*, int);
            next<CloseFn>("glfwSetWindowShouldClose")(window, GLFW_TRUE);
        }
    }
    realSwap(window);
}
