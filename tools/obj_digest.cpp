// SPDX-License-Identifier: MIT
// obj_digest.cpp: reads each OBJ file named on the command line with the
// program's reader, or with the plain stdio reader after --stdio, and
// prints, behind the reader's own lines, one line per file: whether it
// loaded, the number of corners, and a hash of every bit of the three
// arrays. Built for Linux and for Windows by scripts/windows.sh, which holds
// the Windows build of the program's reader, run under wine, to the lines
// of the stdio reader on Linux, so that the reader's Windows paths (stdio's
// text reads, its strtof) give the bits of the rules' readable form.
//   obj_digest [--stdio] FILE...
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "objloader.h"
#include "objloader/reference.h"

namespace
{

// FNV-1a over the bits of a value. A NaN counts by its sign alone: what
// "nan(n-char-sequence)" puts in the rest is up to each C library's strtof.
uint64_t hashOf(uint64_t h, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    if (value != value)
        bits &= 0x80000000u;
    for (int k = 0; k < 4; k++)
        h = (h ^ ((bits >> (8 * k)) & 0xffu)) * 0x100000001b3ull;
    return h;
}

}  // namespace

int main(int argc, char** argv)
{
    bool stdio = argc > 1 && strcmp(argv[1], "--stdio") == 0;
    for (int k = stdio ? 2 : 1; k < argc; k++)
    {
        std::vector<vmath::vec4> vertices;
        std::vector<vmath::vec2> uvs;
        std::vector<vmath::vec3> normals;
        bool ok = (stdio ? loadOBJ_reference : loadOBJ)(argv[k], vertices, uvs, normals);
        uint64_t h = 0xcbf29ce484222325ull;
        for (const vmath::vec4& v : vertices)
            for (int c = 0; c < 4; c++)
                h = hashOf(h, v[c]);
        for (const vmath::vec2& v : uvs)
            for (int c = 0; c < 2; c++)
                h = hashOf(h, v[c]);
        for (const vmath::vec3& v : normals)
            for (int c = 0; c < 3; c++)
                h = hashOf(h, v[c]);
        // Plain printf formats only: Windows' C library may lack %zu and %llx.
        printf("%s %s %lu %08lx%08lx\n", argv[k], ok ? "loaded" : "failed", (unsigned long)vertices.size(),
               (unsigned long)(h >> 32), (unsigned long)(h & 0xffffffffu));
    }
    return 0;
}
