// SPDX-License-Identifier: MIT
// objloader.cpp: the Wavefront OBJ reader.
//
// The reader was first written with stdio: a keyword read by fscanf "%127s",
// then "%f %f %f\n", "%f %f\n" or "%9d/%9d/%9d %9d/%9d/%9d %9d/%9d/%9d\n" for
// the rest of the statement, and a 1000-byte fgets to skip an unknown one.
// Those rules are the file format now, odd corners included: statements run
// over line ends, an extra number is read as the next keyword, "1e+" is a 1,
// "nax" is eaten whole, a NUL byte ends a keyword as strcmp sees it. This
// version keeps every one of them, as glibc's scanf applies them with its
// single character of push-back, but reads the file in large blocks and
// scans it with pointer code; the statements of almost every file, plain
// short decimals and triangles, go by quick paths. Two rules were added
// since: a number is read as strtof reads it on every C library, so
// "nan(n-char-sequence)" is one number (scanf before glibc 2.41 stops
// after "nan"), and a face may have more than three corners on its line,
// cut into a fan of triangles.
// objloader/reference.cpp keeps the stdio reader, the same rules
// in their readable form; the tests and the fuzz targets hold this one to it.
//
// Faces are resolved into the output corners as they are read when they name
// entries already read; only a forward reference waits for the end of the
// file. The corners go to arrays of this call and reach the caller's arrays
// only once the whole file has been read, so a failed call leaves them as
// they were.
//
// Numbers are read as in the "C" locale, which this program never leaves.
//
// The rooms of the reader: objloader/input.h reads the file in blocks,
// objloader/numbers.h scans numbers and indices, objloader/statements.h
// reads the statements into the lists and corners of objloader/corners.h;
// this file tells the story of one file.
#include "objloader.h"

#include <stdio.h>

#include "objloader/corners.h"
#include "objloader/input.h"
#include "objloader/statements.h"

using namespace vmath;

namespace
{

const char parseFailure[] =
    "File can't be read by our simple parser :-( Try exporting with other options\n";

}  // namespace

bool loadOBJ(const char* path, std::vector<vec4>& out_vertices, std::vector<vec2>& out_uvs,
             std::vector<vec3>& out_normals)
{
    printf("Loading OBJ file %s...\n", path);

    FILE* file = fopen(path, "r");
    if (file == NULL)
    {
        printf("Impossible to open the file ! Are you in the right path ? See Tutorial 1 for details\n");
        // The message must be on screen before the wait for a key.
        fflush(stdout);
        getchar();
        return false;
    }

    size_t bytes;
    Input in = inputOf(file, bytes);
    Lists lists;
    if (bytes > 0)
        reserveFor(lists, bytes);

    Reading reading = readStatements(in, lists);
    // A read error ends the scans as the end of the file does; it must not
    // pass for a complete model (a directory opens, but cannot be read).
    bool readFailed = in.failed;
    fclose(file);

    if (reading.rejected || reading.unnamed || !resolvePending(lists) || readFailed)
    {
        fputs(parseFailure, stdout);
        return false;
    }

    appendTo(out_vertices, lists.corners.vertices);
    appendTo(out_uvs, lists.corners.uvs);
    appendTo(out_normals, lists.corners.normals);

    printf("Model loaded\n");
    printf("Vertices read: %d\n", (int)out_vertices.size());
    return true;
}
