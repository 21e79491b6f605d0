// SPDX-License-Identifier: MIT
// make_models.cpp: writes the five scene meshes of Glowfield into models/.
//
// cube.obj, sphere.obj, octahedron.obj, half_circle.obj and cylinder.obj are
// generated here and committed; edit this file, never the models. Rebuild
// them from the project root with
//
//   g++ -std=c++17 -O2 -Wall -Wextra -o /tmp/make_models tools/make_models.cpp && /tmp/make_models models
//
// (a build with -DGLOWFIELD_TESTS=ON also makes build/tools/make_models, and
// a test checks that its output still equals the committed files).
//
// Every mesh is centred on the origin with unit size, so that the scene's
// placements alone decide where things stand and how big they are:
//   cube        [-1, 1] on each axis, flat faces
//   sphere      radius 1, smooth, 48 segments around and 24 rings
//   octahedron  corners at distance 1 on the axes, flat faces
//   half_circle the half of the unit disc with z <= 0, in the plane y = 0,
//               facing +y, flat
//   cylinder    radius 1 about the y axis, y in [-1, 1], smooth side and
//               flat closed caps, 48 segments around
//
// The reader accepts only triangles written "f v/vt/vn v/vt/vn v/vt/vn", so
// every face is a triangle with a texture coordinate and a normal on each
// corner. Triangles are wound counter-clockwise seen from outside, because
// the program culls back faces with GL's default winding. Texture
// coordinates follow the usual OBJ convention (v grows upwards) and are laid
// out so that a texture appears unmirrored seen from outside.
//
// Positions, texture coordinates and normals are shared between faces
// whenever their printed text is equal, so corners that meet in space are
// one "v" entry: a closed mesh is closed in its indices too.

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;

// Enough segments that a chord strays less than half a pixel from the true
// outline even on the table, which the scene stretches eightfold.
const int kSegments = 48;
const int kRings = 24;

struct Vec3
{
    double x, y, z;
};

struct Vec2
{
    double u, v;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }

Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// One face corner: where it is, where it samples a texture, which way it faces.
struct Corner
{
    Vec3 p;
    Vec2 t;
    Vec3 n;
};

// An indexed mesh being written: the text of its "v", "vt" and "vn" lines,
// each distinct line once, and its faces as 1-based index triples.
struct Mesh
{
    std::vector<std::string> v, vt, vn;
    std::map<std::string, int> v_index, vt_index, vn_index;
    std::vector<std::vector<int>> faces;
};

// Six decimals, with anything that prints as zero written as a plain 0 so
// that "-0.000000" never splits one position into two entries.
std::string number(double x)
{
    if (std::fabs(x) < 0.0000005)
        x = 0.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", x);
    return buf;
}

int intern(std::vector<std::string>& lines, std::map<std::string, int>& index,
           const std::string& text)
{
    auto it = index.find(text);
    if (it != index.end())
        return it->second;
    lines.push_back(text);
    const int k = static_cast<int>(lines.size());  // OBJ counts from 1
    index.emplace(text, k);
    return k;
}

void triangle(Mesh& m, const Corner& a, const Corner& b, const Corner& c)
{
    std::vector<int> face;
    for (const Corner* k : {&a, &b, &c})
    {
        face.push_back(intern(m.v, m.v_index,
                              number(k->p.x) + " " + number(k->p.y) + " " + number(k->p.z)));
        face.push_back(intern(m.vt, m.vt_index, number(k->t.u) + " " + number(k->t.v)));
        face.push_back(intern(m.vn, m.vn_index,
                              number(k->n.x) + " " + number(k->n.y) + " " + number(k->n.z)));
    }
    m.faces.push_back(face);
}

// Corners a, b, c, d counter-clockwise seen from outside, split along a-c.
void quad(Mesh& m, const Corner& a, const Corner& b, const Corner& c, const Corner& d)
{
    triangle(m, a, b, c);
    triangle(m, a, c, d);
}

// Six faces, each given by its outward normal and the direction that is up
// on it seen from outside; right = up x normal completes a right-handed
// frame, so left-bottom, right-bottom, right-top, left-top is
// counter-clockwise. The texture fills each face upright.
Mesh make_cube()
{
    struct Face
    {
        Vec3 n, up;
    };
    const Face faces[] = {
        {{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
        {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
    };

    Mesh m;
    for (const Face& f : faces)
    {
        const Vec3 right = cross(f.up, f.n);
        auto corner = [&](double s, double t) {
            return Corner{f.n + right * s + f.up * t, {(s + 1) / 2, (t + 1) / 2}, f.n};
        };
        quad(m, corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1));
    }
    return m;
}

// The direction at longitude lon about the y axis, counted so that it
// grows to the right seen from outside with y up (x at 0, -z at 90 degrees).
Vec3 around(double lon, double y, double r) { return {r * std::cos(lon), y, -r * std::sin(lon)}; }

// Latitude rings from pole to pole. The texture wraps once around (u) and
// once from south to north (v); the seam repeats the positions of
// longitude 0 with u = 1. Each pole is a single position met by one fan of
// triangles, so no triangle collapses to zero area there; the pole corner of
// each fan triangle takes the u of its triangle's middle.
Mesh make_sphere()
{
    auto corner = [](int ring, int seg, double u) {
        const double lat = -kPi / 2 + kPi * ring / kRings;
        const Vec3 p = around(2 * kPi * seg / kSegments, std::sin(lat), std::cos(lat));
        return Corner{p, {u, double(ring) / kRings}, p};
    };
    auto at = [&](int ring, int seg) { return corner(ring, seg, double(seg) / kSegments); };
    auto pole = [&](int ring, int seg) { return corner(ring, seg, (seg + 0.5) / kSegments); };

    Mesh m;
    for (int s = 0; s < kSegments; s++)
        triangle(m, pole(0, s), at(1, s + 1), at(1, s));
    for (int r = 1; r < kRings - 1; r++)
        for (int s = 0; s < kSegments; s++)
            quad(m, at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s));
    for (int s = 0; s < kSegments; s++)
        triangle(m, at(kRings - 1, s), at(kRings - 1, s + 1), pole(kRings, s));
    return m;
}

// Eight faces, one per octant. The texture is the octahedral unfolding: the
// upper half maps onto the diamond inside the unit square and each lower
// face folds out into the square's corner of its octant, so the whole
// surface covers the square once, seen from above with -z up.
Mesh make_octahedron()
{
    auto uv = [](double a, double b) { return Vec2{(a + 1) / 2, (1 - b) / 2}; };

    Mesh m;
    for (int sy : {1, -1})
        for (int sz : {1, -1})
            for (int sx : {1, -1})
            {
                const Vec3 n = Vec3{double(sx), double(sy), double(sz)} * (1 / std::sqrt(3.0));
                const Corner x{{double(sx), 0, 0}, uv(sx, 0), n};
                const Corner z{{0, 0, double(sz)}, uv(0, sz), n};
                const Corner y{{0, double(sy), 0}, sy > 0 ? uv(0, 0) : uv(sx, sz), n};
                // (x, y, z) turns counter-clockwise about the octant's
                // diagonal exactly when the octant keeps the axes' handedness.
                if (sx * sy * sz > 0)
                    triangle(m, x, y, z);
                else
                    triangle(m, x, z, y);
            }
    return m;
}

// A fan from the centre of the straight edge out to the arc from +x through
// -z to -x, facing +y. The texture's square is stretched over the half disc:
// u runs along x, v from the straight edge (0) to the far point of the arc (1).
Mesh make_half_circle()
{
    const Vec3 up{0, 1, 0};
    auto corner = [&](Vec3 p) { return Corner{p, {(p.x + 1) / 2, -p.z}, up}; };
    const int steps = kSegments / 2;

    Mesh m;
    const Corner centre = corner({0, 0, 0});
    for (int s = 0; s < steps; s++)
        triangle(m, centre, corner(around(kPi * s / steps, 0, 1)),
                 corner(around(kPi * (s + 1) / steps, 0, 1)));
    return m;
}

// The side is one band of quads with normals straight out from the axis; the
// texture wraps once around it and runs bottom to top. Each cap is a fan
// from its centre over the same rim positions as the side, with a flat
// normal and the texture projected straight onto it, seen from outside.
Mesh make_cylinder()
{
    auto side = [](int seg, double y) {
        const double lon = 2 * kPi * seg / kSegments;
        return Corner{around(lon, y, 1), {double(seg) / kSegments, (y + 1) / 2},
                      around(lon, 0, 1)};
    };
    // Seen from above -z is up on the screen, seen from below +z is.
    auto cap = [](Vec3 p, double y) {
        return Corner{{p.x, y, p.z}, {(p.x + 1) / 2, (1 - y * p.z) / 2}, {0, y, 0}};
    };
    auto rim = [&](int seg, double y) { return cap(around(2 * kPi * seg / kSegments, y, 1), y); };

    Mesh m;
    for (int s = 0; s < kSegments; s++)
        quad(m, side(s, -1), side(s + 1, -1), side(s + 1, 1), side(s, 1));
    for (int s = 0; s < kSegments; s++)
        triangle(m, cap({0, 1, 0}, 1), rim(s, 1), rim(s + 1, 1));
    for (int s = 0; s < kSegments; s++)
        triangle(m, cap({0, -1, 0}, -1), rim(s + 1, -1), rim(s, -1));
    return m;
}

bool write(const std::string& dir, const char* name, const char* about, const Mesh& m)
{
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
    {
        std::fprintf(stderr, "make_models: cannot write %s\n", path.c_str());
        return false;
    }
    std::fprintf(f, "# %s: %s\n", name, about);
    std::fprintf(f, "# %zu triangles. Written by tools/make_models.cpp: edit that, not this.\n",
                 m.faces.size());
    for (const std::string& s : m.v)
        std::fprintf(f, "v %s\n", s.c_str());
    for (const std::string& s : m.vt)
        std::fprintf(f, "vt %s\n", s.c_str());
    for (const std::string& s : m.vn)
        std::fprintf(f, "vn %s\n", s.c_str());
    for (const std::vector<int>& k : m.faces)
        std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", k[0], k[1], k[2], k[3], k[4], k[5],
                     k[6], k[7], k[8]);
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok)
    {
        std::fprintf(stderr, "make_models: error writing %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_models DIR   (writes the five scene meshes into DIR)\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    ok &= write(dir, "cube.obj", "the cube [-1, 1]^3, flat faces", make_cube());
    ok &= write(dir, "sphere.obj", "the unit sphere, smooth", make_sphere());
    ok &= write(dir, "octahedron.obj", "corners at distance 1 on the axes, flat faces",
                make_octahedron());
    ok &= write(dir, "half_circle.obj", "the unit half disc z <= 0 in the plane y = 0, facing +y",
                make_half_circle());
    ok &= write(dir, "cylinder.obj",
                "radius 1 about the y axis, y in [-1, 1], smooth side, flat closed caps",
                make_cylinder());
    return ok ? 0 : 1;
}
