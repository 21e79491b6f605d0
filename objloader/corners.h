// SPDX-License-Identifier: MIT
// objloader/corners.h: the OBJ reader's working lists and the corners of
// one call, which reach the caller's arrays only once the whole file is read.
// Included by objloader.cpp alone.
#ifndef OBJLOADER_CORNERS_H
#define OBJLOADER_CORNERS_H

#include <limits.h>
#include <stddef.h>

#include <stdexcept>
#include <vector>

#include "input.h"
#include "vmath.h"

namespace
{

using vmath::vec2;
using vmath::vec3;
using vmath::vec4;

// The 1-based index that a face's `index` names among the `count` entries of
// its kind read so far. A positive index is kept as it is (it may name an
// entry that comes later in the file); a negative one counts back from the
// latest entry, -1 being the latest. 0 stands for "no entry": it is what the
// file's own 0 becomes, and a negative index reaching back past the first
// entry.
unsigned int absoluteIndex(int index, size_t count)
{
    if (index > 0)
        return (unsigned int)index;
    if (index == 0)
        return 0;
    size_t back = (size_t)(-(long long)index);   // safe even for INT_MIN
    if (back > count || count - back >= UINT_MAX)
        return 0;
    return (unsigned int)(count - back + 1);
}

// Whether the 1-based `index` names one of the `count` entries of its list.
bool names(unsigned int index, size_t count)
{
    return index >= 1 && index <= count;
}

// A corner whose entries were not all read yet when its face was: where it
// goes among the corners, and the 1-based entries it names.
struct Pending
{
    size_t corner;
    unsigned int vertex, uv, normal;
};

// The corners of this call, kept apart from the caller's arrays until the
// whole file is read.
struct Corners
{
    std::vector<vec4> vertices;
    std::vector<vec2> uvs;
    std::vector<vec3> normals;
};

// The working lists and the corners of one call, with the corners that
// wait for the end of the file.
struct Lists
{
    std::vector<vec3> temp_vertices;
    std::vector<vec2> temp_uvs;
    std::vector<vec3> temp_normals;
    Corners corners;
    std::vector<Pending> pending;
};

// The 1-based entries (position, texture coordinate, normal) that a face's
// corner names; 0 names no entry, now or later.
struct Corner
{
    unsigned int v, t, n;
};

// Room for `room` corners; if it is refused, they grow as they go.
void reserveCorners(Corners& corners, size_t room)
{
    try
    {
        corners.vertices.reserve(room);
        corners.uvs.reserve(room);
        corners.normals.reserve(room);
    }
    catch (const std::exception&)   // std::bad_alloc, std::length_error
    {
    }
}

// Room for what a file of `bytes` holds. A large file gets room for the
// worst case, so that no large array moves while it fills (a move holds
// both copies at once); the room costs address space, not memory, until it
// is written. Its corners get room for all the triangles it can hold: the
// shortest, "f 1/1/1 1/1/1 1/1/1", has 19 bytes (a file of polygons may
// grow them, three corners per 6 bytes); its working lists one entry per 32
// bytes each. A smaller file gets room for a usual mesh, whose vertices
// take some 150 bytes each with their faces: one entry per 128 bytes in
// each working list, and its corners at its first face.
// Past that its arrays grow; they are cheap to move, while room for the
// worst case, mapped from the system and handed back after each load, cost
// a 180 KB model 7 % of its load time. If even the address space is
// refused, everything grows as it goes.
const size_t largeFile = 1 << 20;

void reserveFor(Lists& lists, size_t bytes)
{
    bool large = bytes >= largeFile;
    if (large)
        reserveCorners(lists.corners, bytes / 19 * 3);
    size_t entries = large ? bytes / 32 : bytes / 128;
    try
    {
        lists.temp_vertices.reserve(entries);
        lists.temp_uvs.reserve(entries);
        lists.temp_normals.reserve(entries);
    }
    catch (const std::exception&)
    {
    }
}

// The corner that the indices "a/b/c" at `index` name. Relative indices
// count back from what is read by now.
inline Corner cornerOf(const int* index, const Lists& lists)
{
    return {absoluteIndex(index[0], lists.temp_vertices.size()),
            absoluteIndex(index[1], lists.temp_uvs.size()),
            absoluteIndex(index[2], lists.temp_normals.size())};
}

// A corner that names an entry not read yet: a placeholder, filled in at
// the end of the file. Rare, and kept out of the loop's way.
void addPending(Lists& lists, const Corner& c)
{
    Corners& out = lists.corners;
    lists.pending.push_back({out.vertices.size(), c.v, c.t, c.n});
    out.vertices.push_back(vec4(0.0f, 0.0f, 0.0f, 0.0f));
    out.uvs.push_back(vec2(0.0f, 0.0f));
    out.normals.push_back(vec3(0.0f, 0.0f, 0.0f));
}

// Appends `c` to the call's corners: at once when its entries are read, as
// a placeholder when not yet.
OBJLOADER_ALWAYS_INLINE void addCorner(Lists& lists, const Corner& c)
{
    if (c.v > lists.temp_vertices.size() || c.t > lists.temp_uvs.size() || c.n > lists.temp_normals.size())
    {
        addPending(lists, c);
        return;
    }
    Corners& out = lists.corners;
    out.vertices.push_back(vec4(lists.temp_vertices[c.v - 1], 1.0f));
    out.uvs.push_back(lists.temp_uvs[c.t - 1]);
    out.normals.push_back(lists.temp_normals[c.n - 1]);
}

// The one way a triangle goes in, a face's own or one of its fan's. Once a
// corner has named no entry the file is lost (`unnamed`), and nothing more
// goes in.
inline void addTriangle(Lists& lists, const Corner& a, const Corner& b, const Corner& c, bool& unnamed)
{
    if (unnamed)
        return;
    if (a.v == 0 || a.t == 0 || a.n == 0 || b.v == 0 || b.t == 0 || b.n == 0 || c.v == 0 || c.t == 0
        || c.n == 0)
    {
        unnamed = true;
        return;
    }
    addCorner(lists, a);
    addCorner(lists, b);
    addCorner(lists, c);
}

// Fills in the corners that waited for the end of the file; false when one
// of them names an entry that the file does not have.
bool resolvePending(Lists& lists)
{
    Corners& out = lists.corners;
    for (const Pending& c : lists.pending)
    {
        if (!names(c.vertex, lists.temp_vertices.size()) || !names(c.uv, lists.temp_uvs.size())
            || !names(c.normal, lists.temp_normals.size()))
            return false;
        out.vertices[c.corner] = vec4(lists.temp_vertices[c.vertex - 1], 1.0f);
        out.uvs[c.corner] = lists.temp_uvs[c.uv - 1];
        out.normals[c.corner] = lists.temp_normals[c.normal - 1];
    }
    return true;
}

// Appends what one call read behind what the caller's array holds; into an
// empty array it moves as it is.
template <typename T>
void appendTo(std::vector<T>& out, std::vector<T>& mine)
{
    if (out.empty())
        out.swap(mine);
    else
        out.insert(out.end(), mine.begin(), mine.end());
}

}  // namespace

#endif
