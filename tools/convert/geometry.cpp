// SPDX-License-Identifier: MIT
// tools/convert/geometry.cpp: the winding of closed pieces turned outwards, and every corner's unit normal on the front of its face.
#include "geometry.h"

#include <stdio.h>

#include <algorithm>
#include <array>
#include <map>
#include <utility>

Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

std::string shown(const Bounds& b)
{
    char text[160];
    snprintf(text, sizeof text, "(%g, %g, %g) to (%g, %g, %g)", b.min.x, b.min.y, b.min.z,
             b.max.x, b.max.y, b.max.z);
    return text;
}

namespace
{

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// `v` at unit length; false when it has none to give (zero, infinite, NaN).
bool normalised(const Vec3& v, Vec3& out)
{
    double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    out = {v.x / length, v.y / length, v.z / length};
    return true;
}

double dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

using Key = std::array<double, 3>;

// Positions that are written the same are the same.
Key keyOf(const Vec3& p)
{
    return {(float)p.x, (float)p.y, (float)p.z};
}

}  // namespace

void turnClosedPiecesOutwards(std::vector<Corner>& corners)
{
    size_t triangles = corners.size() / 3;
    std::map<Key, unsigned int> ids;
    std::vector<unsigned int> id(corners.size());
    for (size_t k = 0; k < corners.size(); k++)
        id[k] = ids.emplace(keyOf(corners[k].position), (unsigned int)ids.size()).first->second;

    // Each undirected edge: the triangles that use it and how many of them
    // run from its lower id to its higher one.
    struct Edge
    {
        std::vector<size_t> triangles;
        int forwards = 0;
    };
    std::map<std::pair<unsigned int, unsigned int>, Edge> edges;
    for (size_t t = 0; t < triangles; t++)
        for (size_t k = 0; k < 3; k++)
        {
            unsigned int a = id[3 * t + k], b = id[3 * t + (k + 1) % 3];
            Edge& e = edges[{std::min(a, b), std::max(a, b)}];
            e.triangles.push_back(t);
            e.forwards += a < b;
        }

    std::vector<size_t> piece(triangles);
    for (size_t t = 0; t < triangles; t++)
        piece[t] = t;
    auto root = [&piece](size_t t) {
        while (piece[t] != t)
            t = piece[t] = piece[piece[t]];
        return t;
    };
    std::vector<bool> open(triangles, false);
    for (const auto& entry : edges)
    {
        const Edge& e = entry.second;
        bool sound = e.triangles.size() == 2 && e.forwards == 1 && entry.first.first != entry.first.second;
        for (size_t t : e.triangles)
        {
            open[t] = open[t] || !sound;
            piece[root(t)] = root(e.triangles[0]);
        }
    }

    // Each volume is taken about a corner of its own piece: about the
    // origin, far from the model, the sum of big terms loses the small one.
    std::vector<double> volume(triangles, 0.0);
    std::vector<bool> pieceOpen(triangles, false);
    for (size_t t = 0; t < triangles; t++)
    {
        size_t r = root(t);
        pieceOpen[r] = pieceOpen[r] || open[t];
        const Vec3& o = corners[3 * r].position;
        const Corner* c = &corners[3 * t];
        volume[r] +=
            dot(c[0].position - o, cross(c[1].position - o, c[2].position - o)) / 6.0;
    }
    for (size_t t = 0; t < triangles; t++)
    {
        size_t r = root(t);
        if (!pieceOpen[r] && volume[r] < 0.0)
            std::swap(corners[3 * t + 1], corners[3 * t + 2]);
    }
}

void finishNormals(std::vector<Corner>& corners)
{
    std::vector<Vec3> faceNormals;
    for (size_t k = 0; k < corners.size(); k += 3)
        faceNormals.push_back(cross(corners[k + 1].position - corners[k].position,
                                    corners[k + 2].position - corners[k].position));

    std::map<std::pair<unsigned int, Key>, Vec3> sums;
    for (size_t k = 0; k < corners.size(); k++)
    {
        if (corners[k].fileNormal)
            continue;
        Vec3 n, e1, e2;
        const Vec3& p = corners[k].position;
        size_t first = k - k % 3;
        if (!normalised(faceNormals[k / 3], n)
            || !normalised(corners[first + (k + 1) % 3].position - p, e1)
            || !normalised(corners[first + (k + 2) % 3].position - p, e2))
            continue;   // a degenerate triangle adds nothing
        double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, dot(e1, e2))));
        Vec3& sum = sums[{corners[k].placement, keyOf(p)}];
        sum = {sum.x + angle * n.x, sum.y + angle * n.y, sum.z + angle * n.z};
    }

    // A normal that has no direction (where faces cancel out, or from a
    // degenerate triangle) becomes its face's, or +z when that has none;
    // one that points to the back of its face is flipped, or the front
    // would be lit from behind.
    for (size_t k = 0; k < corners.size(); k++)
    {
        Corner& c = corners[k];
        if (!c.fileNormal)
            c.normal = sums[{c.placement, keyOf(c.position)}];
        Vec3& n = c.normal;
        if (!normalised(n, n) && !normalised(faceNormals[k / 3], n))
            n = {0.0, 0.0, 1.0};
        if (dot(n, faceNormals[k / 3]) < 0.0)
            n = {-n.x, -n.y, -n.z};
    }
}
