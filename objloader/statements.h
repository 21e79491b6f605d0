// SPDX-License-Identifier: MIT
// objloader/statements.h: the OBJ reader's statements: the keyword, the
// numbers of "v", "vt" and "vn", the corners of "f", and the skip of any
// other line. Included by objloader.cpp alone.
#ifndef OBJLOADER_STATEMENTS_H
#define OBJLOADER_STATEMENTS_H

#include <string.h>

#include "corners.h"
#include "input.h"
#include "numbers.h"

namespace
{

enum Keyword
{
    Position,
    TexCoord,
    Normal,
    Face,
    Other
};

// "%127s": the next token of non-white-space characters, at most 127 of
// them, the rest left for later. It is compared as strcmp compares it, that
// is up to its first NUL byte, so only its first four bytes matter. False
// when only white space is left.
bool scanKeyword(Input& in, Keyword& keyword)
{
    const char* p = in.p;
    int c = skipSpace(in, p);
    if (c == EOF)
    {
        in.p = p;
        return false;
    }
    // The keywords of almost every line, each with white space behind it
    // (the NUL behind the block is none, so p[1] and p[2] are there).
    if (c == 'v' && isSpace(p[1]))
    {
        keyword = Position;
        p += 1;
    }
    else if (c == 'v' && (p[1] == 't' || p[1] == 'n') && isSpace(p[2]))
    {
        keyword = p[1] == 't' ? TexCoord : Normal;
        p += 2;
    }
    else if (c == 'f' && isSpace(p[1]))
    {
        keyword = Face;
        p += 1;
    }
    else
    {
        // Not a character past the 127th is looked at.
        unsigned char head[4] = {0, 0, 0, 0};
        int n = 0;
        do
        {
            if (n < 4)
                head[n] = (unsigned char)c;
            p++;
        } while (++n < 127 && (c = peek(in, p)) != EOF && !isSpace(c));
        if (head[0] == 'v' && head[1] == '\0')
            keyword = Position;
        else if (head[0] == 'v' && (head[1] == 't' || head[1] == 'n') && head[2] == '\0')
            keyword = head[1] == 't' ? TexCoord : Normal;
        else if (head[0] == 'f' && head[1] == '\0')
            keyword = Face;
        else
            keyword = Other;
    }
    in.p = p;
    return true;
}

// A "v", "vt" or "vn" statement: up to `count` numbers, stopping at the
// first that is not there. Its closing white space is left for the keyword
// scan that follows to skip.
void scanFloats(Input& in, float* values, int count)
{
    for (int k = 0; k < count; k++)
        if (scanFloat(in, values[k]) != 1)
            return;
}

// Whether another corner follows on the face's line: blanks (white space
// but the line end), then a digit or a sign. The blanks are taken, the
// corner is left in place. A corner must be set off by a blank, so that
// what a cut index leaves behind it is no corner.
inline bool cornerFollows(Input& in)
{
    const char* p = in.p;
    if (*p == '\n')
        return false;   // almost every face
    bool blank = false;
    int c;
    while ((c = peek(in, p)) != '\n' && isSpace(c))
    {
        blank = true;
        p++;
    }
    in.p = p;
    return blank && (isDigit(c) || c == '-' || c == '+');
}

// fgets into a 1000-byte buffer: the rest of the line, at most 999
// characters with its line end.
void skipLine(Input& in)
{
    const char* p = in.p;
    size_t left = 999;
    while (left > 0 && peek(in, p) != EOF)
    {
        size_t n = (size_t)(in.end - p) < left ? (size_t)(in.end - p) : left;
        const char* newline = (const char*)memchr(p, '\n', n);
        if (newline != NULL)
        {
            p = newline + 1;
            break;
        }
        p += n;
        left -= n;
    }
    in.p = p;
}

// An "f" statement: three corners, and any further ones on the line of the
// third, which make a polygon cut into a fan: (c0, c1, c2), (c0, c2, c3),
// ... False when a corner does not scan whole, which fails the file.
// Nine characters per index at most: never enough to overflow an int, and
// a longer index fails where a "/" must follow or leaves a number too large
// for any list.
inline bool readFace(Input& in, Lists& lists, bool& unnamed)
{
    // A small file's corners, or a pipe's, get room at the first face: two
    // triangles for each position read by then, what a closed mesh has.
    if (lists.corners.vertices.capacity() == 0)
        reserveCorners(lists.corners, 6 * lists.temp_vertices.size() + 3);
    int index[9];
    if (!quickCorners(in, index) && !scanCorners<9>(in, index))
        return false;
    // No entry is read within the line, so every corner of it resolves
    // against the same lists.
    const Corner first = cornerOf(index, lists);
    Corner last = cornerOf(index + 6, lists);
    addTriangle(lists, first, cornerOf(index + 3, lists), last, unnamed);
    while (cornerFollows(in))
    {
        int more[3];
        if (!scanCorners<3>(in, more))
            return false;
        const Corner next = cornerOf(more, lists);
        addTriangle(lists, first, last, next, unnamed);
        last = next;
    }
    return true;
}

// How the statements of a file ended.
struct Reading
{
    bool rejected;   // a face did not scan: the reading stopped there
    bool unnamed;    // a face named no entry: the file fails, read to its end
};

// Every statement of the file, in order, into the working lists and the
// corners. A face that does not scan ends the reading at once. An index
// that names no entry fails the file too, but the reading goes on to its
// end as the stdio reader's did, so that a pipe is left as that left it.
Reading readStatements(Input& in, Lists& lists)
{
    Reading reading = {false, false};
    Keyword keyword;
    while (!reading.rejected && scanKeyword(in, keyword))
    {
        switch (keyword)
        {
        case Position:
        {
            // A short statement still makes an entry: the components the
            // scan did not reach stay 0, and reading goes on at the first
            // character it did not take.
            vec3 vertex(0.0f, 0.0f, 0.0f);
            if (!quickFloats(in, &vertex[0], 3))
                scanFloats(in, &vertex[0], 3);
            lists.temp_vertices.push_back(vertex);
            break;
        }
        case TexCoord:
        {
            vec2 uv(0.0f, 0.0f);
            if (!quickFloats(in, &uv[0], 2))
                scanFloats(in, &uv[0], 2);
            // Flipped for images stored top row first: a change of sign,
            // not 1 - v.
            uv[1] = -uv[1];
            lists.temp_uvs.push_back(uv);
            break;
        }
        case Normal:
        {
            vec3 normal(0.0f, 0.0f, 0.0f);
            if (!quickFloats(in, &normal[0], 3))
                scanFloats(in, &normal[0], 3);
            lists.temp_normals.push_back(normal);
            break;
        }
        case Face:
            reading.rejected = !readFace(in, lists, reading.unnamed);
            break;
        case Other:
            skipLine(in);
            break;
        }
    }
    return reading;
}

}  // namespace

#endif
