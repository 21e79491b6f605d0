// SPDX-License-Identifier: MIT
// tools/convert/geometry.h: the converter's triangles, and the rules that turn them to face out with normals on their front.
#ifndef CONVERT_GEOMETRY_H
#define CONVERT_GEOMETRY_H

#include <cmath>
#include <string>
#include <vector>

struct Vec3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

Vec3 operator-(const Vec3& a, const Vec3& b);

// The mesh as it is written: three corners per triangle, each with its own
// position, texture coordinate and normal.
struct Corner
{
    Vec3 position;
    double u, v;
    Vec3 normal;
    unsigned int placement;   // which placement of a mesh it comes from
    bool fileNormal;          // whether `normal` is the file's
};

struct Bounds
{
    Vec3 min = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    Vec3 max = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};

    void add(const Vec3& p)
    {
        min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
        max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
    }
};

// "(x, y, z) to (x, y, z)", as the converter says it.
std::string shown(const Bounds& b);

// Turns round every closed piece of `corners` (triangles joined at shared
// edges, every edge met by exactly two of them in opposite directions)
// whose signed volume is negative: its winding faces inwards. Pieces with
// an open or inconsistent edge are left as they are.
void turnClosedPiecesOutwards(std::vector<Corner>& corners);

// Gives every corner a unit normal on the front of its triangle. Where the
// file has none, they are made smooth: at each position of a placement,
// the sum of the unit normals of the triangles that meet there, each
// weighted by the triangle's angle at that corner, so that how a polygon
// was cut into triangles does not tilt it. (assimp's own smoothing gives a
// mesh whose corners share vertices the normal of just one of their faces.)
void finishNormals(std::vector<Corner>& corners);

#endif
