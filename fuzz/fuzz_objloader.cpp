// SPDX-License-Identifier: MIT
// fuzz_objloader.cpp: libFuzzer target for the OBJ reader.
//
// Every input is written to a temporary file and read with loadOBJ into
// arrays that already hold one corner. Beyond what AddressSanitizer and
// UBSan catch, a call must either append a whole mesh (the three arrays in
// step, three corners per face, every w = 1) or fail and leave the arrays
// exactly as they were. scripts/fuzz.sh builds and runs it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "objloader.h"
#include "fuzz_file.h"

using namespace vmath;

// The input file (see fuzz_file.h).
static int inputFd = -1;
static std::string inputPath;

static void fail(const char* what)
{
    fprintf(stderr, "fuzz_objloader: %s\n", what);
    abort();
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // The reader reports every file on standard output; libFuzzer itself
    // talks on standard error. And the reader waits for a key only when its
    // file does not open, which must not stall a run should it ever happen.
    if (freopen("/dev/null", "w", stdout) == NULL || freopen("/dev/null", "r", stdin) == NULL)
        fail("cannot redirect standard output and input to /dev/null");

    inputFd = unlinkedFile();
    if (inputFd < 0)
        fail("cannot create the temporary input file");
    inputPath = procPath(inputFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ftruncate(inputFd, 0) != 0 || pwrite(inputFd, data, size, 0) != (ssize_t)size)
        fail("cannot write the temporary input file");

    const vec4 vertex(-7.5f, 8.25f, -9.125f, 3.0f);
    const vec2 uv(0.375f, -4.5f);
    const vec3 normal(11.0f, -12.0f, 13.5f);
    std::vector<vec4> vertices(1, vertex);
    std::vector<vec2> uvs(1, uv);
    std::vector<vec3> normals(1, normal);

    bool ok = loadOBJ(inputPath.c_str(), vertices, uvs, normals);

    if (vertices.empty() || uvs.empty() || normals.empty()
        || memcmp(&vertices[0], &vertex, sizeof vertex) != 0 || memcmp(&uvs[0], &uv, sizeof uv) != 0
        || memcmp(&normals[0], &normal, sizeof normal) != 0)
        fail("the corner that was already there changed");
    if (!ok && (vertices.size() != 1 || uvs.size() != 1 || normals.size() != 1))
        fail("a failed load changed the arrays");
    if (uvs.size() != vertices.size() || normals.size() != vertices.size())
        fail("the arrays are out of step");
    if ((vertices.size() - 1) % 3 != 0)
        fail("a load appended part of a triangle");
    for (size_t k = 1; k < vertices.size(); k++)
        if (vertices[k][3] != 1.0f)
            fail("a position has w other than 1");
    return 0;
}
