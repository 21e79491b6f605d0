// SPDX-License-Identifier: MIT
// fuzz_objloader_diff.cpp: libFuzzer target that holds the fast OBJ reader
// to the plain stdio one it replaced (objloader/reference.cpp).
//
// Every input is written to a temporary file and read by both readers into
// arrays that already hold corners. The run aborts on any difference: the
// result, the text printed on standard output, the corners bit for bit, or,
// after a failure, arrays not left exactly as they were. scripts/fuzz.sh
// builds it with tiny read blocks, so that inputs of a few hundred bytes
// still cross block ends, and runs it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "objloader.h"
#include "objloader/reference.h"
#include "fuzz_file.h"

using namespace vmath;

typedef bool (*Reader)(const char*, std::vector<vec4>&, std::vector<vec2>&, std::vector<vec3>&);

// The input file and the file that standard output goes to (see
// fuzz_file.h).
static int inputFd = -1;
static std::string inputPath;

static void fail(const char* what)
{
    fprintf(stderr, "fuzz_objloader_diff: %s\n", what);
    abort();
}

// A scratch file (see fuzz_file.h); failing that, the run cannot go on.
static int scratchFile()
{
    int fd = unlinkedFile();
    if (fd < 0)
        fail("cannot create a temporary file");
    return fd;
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // The readers wait for a key only when the file does not open, which
    // must not stall a run should it ever happen.
    if (freopen("/dev/null", "r", stdin) == NULL)
        fail("cannot redirect standard input to /dev/null");
    fflush(stdout);
    if (dup2(scratchFile(), 1) != 1)
        fail("cannot redirect standard output");
    inputFd = scratchFile();
    inputPath = procPath(inputFd);
    return 0;
}

struct Outcome
{
    bool ok;
    std::string out;
    std::vector<vec4> vertices;
    std::vector<vec2> uvs;
    std::vector<vec3> normals;
};

// Corners that no input makes, in arrays of unequal lengths with room to
// spare, so that appending and leaving alone both show.
static void prefill(Outcome& o)
{
    o.vertices.reserve(4);
    o.vertices.push_back(vec4(-7.5f, 8.25f, -9.125f, 3.0f));
    o.vertices.push_back(vec4(1.0f, 2.0f, 3.0f, 4.0f));
    o.uvs.push_back(vec2(0.375f, -4.5f));
    o.normals.reserve(2);
}

static Outcome run(Reader reader)
{
    Outcome o;
    prefill(o);
    fflush(stdout);
    if (ftruncate(1, 0) != 0 || lseek(1, 0, SEEK_SET) != 0)
        fail("cannot empty the standard output file");
    o.ok = reader(inputPath.c_str(), o.vertices, o.uvs, o.normals);
    fflush(stdout);
    off_t size = lseek(1, 0, SEEK_CUR);
    o.out.resize((size_t)size);
    if (size > 0 && pread(1, &o.out[0], (size_t)size, 0) != size)
        fail("cannot read back standard output");
    return o;
}

template <typename T>
static bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size()
           && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ftruncate(inputFd, 0) != 0 || pwrite(inputFd, data, size, 0) != (ssize_t)size)
        fail("cannot write the temporary input file");

    Outcome want = run(loadOBJ_reference);
    Outcome got = run(loadOBJ);

    if (got.ok != want.ok)
        fail("the results differ");
    if (got.out != want.out)
        fail("the printed text differs");
    if (!sameBits(got.vertices, want.vertices) || !sameBits(got.uvs, want.uvs)
        || !sameBits(got.normals, want.normals))
        fail("the corners differ");
    if (!got.ok)
    {
        Outcome start;
        prefill(start);
        if (!sameBits(got.vertices, start.vertices) || !sameBits(got.uvs, start.uvs)
            || !sameBits(got.normals, start.normals)
            || got.vertices.capacity() != start.vertices.capacity()
            || got.uvs.capacity() != start.uvs.capacity()
            || got.normals.capacity() != start.normals.capacity())
            fail("a failed load changed the arrays");
    }
    return 0;
}
