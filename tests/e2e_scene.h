// SPDX-License-Identifier: MIT
// e2e_scene.h: where the parts of Glowfield's picture must appear and how
// they must look, for the end-to-end scenarios. Placements and lights are
// the program's, written down once here as what a viewer should see; mesh
// sizes come from the committed models through the program's own reader.
// Probes are chosen where no moving object can stand between them and the
// eye, so their colours are the same in every frame.
#ifndef E2E_SCENE_H
#define E2E_SCENE_H

#include <limits>

#include "e2e_harness.h"
#include "lighting.h"
#include "objloader.h"

namespace e2e {

// The models, in the order the program reads them.
inline const std::vector<std::string> kModels = {"cube", "sphere", "octahedron", "half_circle", "cylinder"};

struct Mesh
{
    glm::vec3 lo{std::numeric_limits<float>::max()};
    glm::vec3 hi{std::numeric_limits<float>::lowest()};
    int vertices = 0; // three per triangle
};

// A committed model, read with loadOBJ (one reader for program and tests).
inline Mesh read_mesh(const fs::path& path)
{
    Mesh m;
    // loadOBJ waits on standard input for a missing file; fail at once instead.
    if (!fs::exists(path)) {
        ADD_FAILURE() << "missing model " << path;
        return m;
    }
    std::vector<vmath::vec4> v;
    std::vector<vmath::vec2> uv;
    std::vector<vmath::vec3> n;
    EXPECT_TRUE(loadOBJ(path.c_str(), v, uv, n)) << path;
    for (const auto& p : v) {
        glm::vec3 q(p[0], p[1], p[2]);
        m.lo = glm::min(m.lo, q);
        m.hi = glm::max(m.hi, q);
    }
    m.vertices = static_cast<int>(v.size());
    return m;
}

inline Mesh read_model(const std::string& name)
{
    return read_mesh(fs::path(GLOWFIELD_SOURCE_DIR) / "models" / (name + ".obj"));
}

// The scene in world units.
struct Scene
{
    float top;                 // height of the table top
    glm::vec3 slab_lo, slab_hi; // the rectangular slab of the table
    float cube_half;           // half the edge of the small cube
    float sphere_r;
    float octa_r;
    // The small cube slides along z between these centres; the sphere
    // bounces between these heights, turning exactly there however long a
    // frame takes.
    glm::vec3 cube_at(float z) const { return {-6.0f, 0.5f, z}; }
    float cube_z_lo = -1.5f, cube_z_hi = 0.5f;
    glm::vec3 sphere_at(float y) const { return {0.0f, y, -0.5f}; }
    float sphere_y_lo = 1.0f, sphere_y_hi = 2.5f;
    // How far off its stroke a finder below may place an object that is on
    // it (a pixel is 1/24 unit), and how far beyond the stroke it searches.
    float slack = 0.1f;
    float search = 0.5f;
    glm::vec3 octa_centre{6.0f, 1.0f, -0.5f};
};

inline Scene make_scene()
{
    Mesh cube = read_model("cube"), sphere = read_model("sphere"), octa = read_model("octahedron");
    Scene s;
    glm::mat4 slab = placement({0.0f, -0.5f, 0.0f}, 0.0f, {8.0f, 0.5f, 4.0f});
    s.slab_lo = apply(slab, cube.lo);
    s.slab_hi = apply(slab, cube.hi);
    s.top = s.slab_hi.y;
    s.cube_half = 0.5f * cube.hi.x;
    s.sphere_r = sphere.hi.y;
    s.octa_r = octa.hi.y;
    return s;
}

inline const Scene& scene()
{
    static const Scene s = make_scene();
    return s;
}

// Unit vectors along the screen's x and y axes, and towards the eye, in the world.
inline glm::vec3 screen_right()
{
    return glm::normalize(glm::vec3(1, 0, -1));
}

inline glm::vec3 screen_up()
{
    return glm::normalize(glm::vec3(-1, 2, -1));
}

inline glm::vec3 towards_eye()
{
    return glm::normalize(glm::vec3(1, 1, 1));
}

// ---------------------------------------------------------------------------
// The three moving objects and the world boxes their whole motion sweeps.

struct Mover
{
    const char* name;
    const char* key;
    glm::vec3 lo, hi; // box around the whole motion
    // The swept shape itself: all points within `radius` of the segment a-b,
    // or, with radius 0, the box.
    glm::vec3 a{0}, b{0};
    float radius = 0;

    bool may_cover(glm::vec3 q) const
    {
        if (radius == 0)
            return glm::all(glm::greaterThanEqual(q, lo)) && glm::all(glm::lessThanEqual(q, hi));
        glm::vec3 ab = b - a;
        float t = glm::dot(ab, ab) > 0 ? glm::clamp(glm::dot(q - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 0.0f;
        return glm::distance(q, a + t * ab) <= radius;
    }
};

inline std::vector<Mover> movers()
{
    const Scene& s = scene();
    const float h = s.cube_half, r = s.sphere_r, o = s.octa_r;
    const glm::vec3 low = s.sphere_at(s.sphere_y_lo), high = s.sphere_at(s.sphere_y_hi);
    return {
        {"cube", "v", s.cube_at(s.cube_z_lo) - glm::vec3(h), s.cube_at(s.cube_z_hi) + glm::vec3(h)},
        {"sphere", "b", low - glm::vec3(r), high + glm::vec3(r), low, high, r},
        {"octahedron", "n", s.octa_centre - glm::vec3(o), s.octa_centre + glm::vec3(o), s.octa_centre,
         s.octa_centre, o},
    };
}

// True when some moving object may stand between p and the eye; table
// probes must not, or their colour would depend on the moment.
inline bool maybe_hidden(glm::vec3 p)
{
    for (const Mover& m : movers())
        for (float t = 0.02f; t < 25.0f; t += 0.02f)
            if (m.may_cover(p + t * towards_eye()))
                return true;
    return false;
}

// A table probe, refusing probes that a moving object may hide.
inline glm::vec3 table_point(glm::vec3 p)
{
    EXPECT_FALSE(maybe_hidden(p)) << "probe at " << world(p) << " may be hidden by a moving object";
    return p;
}

inline glm::ivec2 table_pixel(const View& v, glm::vec3 p)
{
    return pixel(v, table_point(p));
}

// ---------------------------------------------------------------------------
// Colours

inline const Rgb kBackground = kClearColour;

// Wood (0.66, 0.46, 0.16) under white light: orange-brown, with more blue
// than brass (0.78, 0.57, 0.11) would show.
inline bool is_wood(Rgb c)
{
    return c.r >= 40 && c.r > c.g && c.g > c.b && c.g >= 0.5 * c.r && c.g <= 0.9 * c.r && c.b >= 0.18 * c.r &&
           c.b <= 0.5 * c.r;
}

inline bool is_wood_or_background(Rgb c)
{
    return is_wood(c) || c == kBackground;
}

// Red plastic reflects no green or blue diffusely.
inline bool is_red_plastic(Rgb c)
{
    return c.r >= 25 && c.g <= 0.3 * c.r && c.b <= 0.3 * c.r;
}

// White plastic: red and green alike (only its pinkish highlight parts them),
// blue at least as strong (the blue spotlight shines on it).
inline bool is_white_plastic(Rgb c)
{
    int top = std::max({c.r, c.g, c.b});
    return top >= 30 && std::abs(c.r - c.g) <= 0.2 * top + 8 && c.b >= c.g - 8;
}

// Every pixel within `radius` of the one that shows the world point p
// satisfies pred; the check goes into the evidence, and a miss names p.
inline ::testing::AssertionResult looks(bool (*pred)(Rgb), const char* what, const Image& img, const View& v,
                                        glm::vec3 p, int radius = 0)
{
    const glm::ivec2 at = pixel(v, p);
    for (int y = at.y - radius; y <= at.y + radius; ++y)
        for (int x = at.x - radius; x <= at.x + radius; ++x) {
            if (!img.inside(x, y)) {
                note_probe(img, p, at, false);
                return ::testing::AssertionFailure() << world(p) << ": pixel (" << x << ", " << y
                                                     << ") is off the picture";
            }
            if (!pred(img.at(x, y))) {
                note_probe(img, p, at, false);
                return ::testing::AssertionFailure() << world(p) << ": pixel (" << x << ", " << y << ") is "
                                                     << img.at(x, y) << ", not " << what;
            }
        }
    note_probe(img, p, at, true);
    return ::testing::AssertionSuccess();
}

inline bool is_background(Rgb c)
{
    return c == kBackground;
}

inline ::testing::AssertionResult is_background_at(const Image& img, const View& v, glm::vec3 p)
{
    return looks(is_background, "the background (102, 102, 102)", img, v, p);
}

// ---------------------------------------------------------------------------
// What must be where

inline void expect_background(const Image& img)
{
    for (glm::ivec2 p : {glm::ivec2(3, 3), glm::ivec2(img.w - 4, 3), glm::ivec2(3, img.h - 4),
                         glm::ivec2(img.w - 4, img.h - 4)}) {
        const bool ok = img.inside(p.x, p.y) && img.at(p.x, p.y) == kBackground;
        note_probe(img, glm::vec3(NAN), p, ok);
        EXPECT_TRUE(ok) << "corner pixel (" << p.x << ", " << p.y << ") is "
                        << (img.inside(p.x, p.y) ? img.at(p.x, p.y) : Rgb{-1, -1, -1}) << ", not the background";
    }
}

// The table top is wood, and its back and left edges stand where the
// projection puts them: wood just inside, background just outside (the
// faces beyond those edges look away from the eye).
inline void expect_table(const Image& img, const View& v)
{
    const Scene& s = scene();
    for (glm::vec2 xz : {glm::vec2(-4, -2), glm::vec2(3, -3), glm::vec2(-3, 2.5f), glm::vec2(3, 2.5f)})
        EXPECT_TRUE(looks(is_wood, "wood", img, v, table_point({xz.x, s.top, xz.y}), 2)) << "table top";
    for (float x : {-6.0f, 0.0f, 3.0f, 6.0f}) {
        EXPECT_TRUE(looks(is_wood, "wood", img, v, table_point({x, s.top, s.slab_lo.z + 0.3f}), 1)) << "back edge";
        EXPECT_TRUE(is_background_at(img, v, table_point({x, s.top, s.slab_lo.z - 0.3f}))) << "behind the back edge";
    }
    for (float z : {-3.0f, 1.0f}) {
        EXPECT_TRUE(looks(is_wood, "wood", img, v, table_point({s.slab_lo.x + 0.3f, s.top, z}), 1)) << "left edge";
        EXPECT_TRUE(is_background_at(img, v, table_point({s.slab_lo.x - 0.3f, s.top, z})))
            << "left of the left edge";
    }
}

// The sphere's height, from the top of its picture: the first red-plastic
// pixel down the column through its centre, lit from above where the table
// around it is not red. Searched from `y_hi` down to `y_lo`; none when no
// sphere stands in that stretch. The pixel looked at lies two pixels below
// the top of a sphere at the height tried, so the first hit comes when the
// tried height is that much above the true one, which is then returned.
inline std::optional<float> find_sphere(const Image& img, const View& v, float y_lo, float y_hi)
{
    const Scene& s = scene();
    const float r = s.sphere_r, unit = static_cast<float>(std::min(v.w, v.h)) / 20.0f; // pixels per unit
    const float inset = 2.0f / unit, rise = inset / screen_up().y;
    for (float y = y_hi + rise; y >= y_lo + rise; y -= 0.005f) {
        glm::ivec2 top = pixel(v, s.sphere_at(y) + (r - inset) * screen_up());
        if (img.inside(top.x, top.y) && is_red_plastic(img.at(top.x, top.y)))
            return y - rise;
    }
    return std::nullopt;
}

inline std::optional<float> find_sphere(const Image& img, const View& v)
{
    const Scene& s = scene();
    return find_sphere(img, v, s.sphere_y_lo - s.search, s.sphere_y_hi + s.search);
}

// A position a finder gave (or none) is on the stroke from lo to hi. The
// evidence marks the found place, or both ends of the stroke when there is
// none; the message names the world point.
inline ::testing::AssertionResult on_stroke(const Image& img, const View& v, const char* what,
                                            std::optional<float> found, float lo, float hi,
                                            glm::vec3 (Scene::*at)(float) const)
{
    const Scene& s = scene();
    if (!found) {
        note_probe(img, (s.*at)(lo), pixel(v, (s.*at)(lo)), false);
        note_probe(img, (s.*at)(hi), pixel(v, (s.*at)(hi)), false);
        return ::testing::AssertionFailure() << "no " << what << " found between " << world((s.*at)(lo - s.search))
                                             << " and " << world((s.*at)(hi + s.search));
    }
    const glm::vec3 p = (s.*at)(*found);
    const bool ok = *found >= lo - s.slack && *found <= hi + s.slack;
    note_probe(img, p, pixel(v, p), ok);
    if (!ok)
        return ::testing::AssertionFailure() << "the " << what << " stands at " << world(p) << ", off its stroke from "
                                             << world((s.*at)(lo)) << " to " << world((s.*at)(hi));
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sphere_on_stroke(const Image& img, const View& v, std::optional<float> y)
{
    const Scene& s = scene();
    return on_stroke(img, v, "red sphere", y, s.sphere_y_lo, s.sphere_y_hi, &Scene::sphere_at);
}

// The sphere is somewhere on its bounce: its height is in range, red
// plastic shows on its lit upper part (away from the highlight) and the
// table on either side.
inline void expect_sphere(const Image& img, const View& v)
{
    const Scene& s = scene();
    const float r = s.sphere_r;
    std::optional<float> found = find_sphere(img, v);
    ASSERT_TRUE(sphere_on_stroke(img, v, found));
    const glm::vec3 c = s.sphere_at(*found);
    for (glm::vec2 ab : {glm::vec2(-0.6f, 0.6f), glm::vec2(0.6f, 0.6f), glm::vec2(0.0f, 0.8f)})
        EXPECT_TRUE(looks(is_red_plastic, "red plastic", img, v, c + r * (ab.x * screen_right() + ab.y * screen_up()), 1))
            << "sphere at height " << *found;
    // Beside it the table, or at the top of the bounce the background past its back edge.
    for (float side : {-1.0f, 1.0f})
        EXPECT_TRUE(looks(is_wood_or_background, "wood or background", img, v,
                          c + side * (r + 0.15f) * screen_right(), 1))
            << "beside the sphere at height " << *found;
}

// The octahedron: white plastic over its centre whatever its spin, and
// table on either side (at its centre's height its picture reaches 0.71 to
// 1 of its radius sideways, as it turns).
inline void expect_octahedron(const Image& img, const View& v)
{
    const Scene& s = scene();
    EXPECT_TRUE(looks(is_white_plastic, "white plastic", img, v, s.octa_centre, 2)) << "octahedron";
    for (float side : {-1.0f, 1.0f})
        EXPECT_TRUE(looks(is_wood, "wood", img, v, s.octa_centre + side * (s.octa_r + 0.1f) * screen_right(), 1))
            << "beside the octahedron";
}

// Where the small cube is on its stroke, searched from `z_lo` to `z_hi`:
// the z at which its +z face (turned from both lights) shows darkest
// against its +x face (lit by the white light, out of the red cone's
// reach), which must look like wood. The table behind is wood too, so it is
// the dark face that pins the cube down. The samples keep clear of the
// faces' edges, so a run of z fits nearly as well; the cube stands in its
// middle. None when no z shows a dark face beside a wooden one.
inline std::optional<float> find_small_cube(const Image& img, const View& v, float z_lo, float z_hi)
{
    const Scene& s = scene();
    const float h = s.cube_half;
    const float grid[] = {-0.6f, -0.3f, 0.0f, 0.3f, 0.6f};
    struct Fit
    {
        float z;
        bool wooden;  // nine +x samples in ten look like wood
        double ratio; // brightness of the +z samples over that of the +x ones
    };
    std::vector<Fit> fits;
    for (float z = z_lo; z <= z_hi; z += 0.01f) {
        glm::vec3 c = s.cube_at(z);
        int wood = 0, n = 0;
        double lit = 0, dark = 0;
        for (float a : grid)
            for (float b : grid) {
                Rgb side = img.mean(pixel(v, c + glm::vec3(h, b * h, a * h)), 0);
                Rgb front = img.mean(pixel(v, c + glm::vec3(a * h, b * h, h)), 0);
                wood += is_wood(side);
                lit += side.sum();
                dark += front.sum();
                ++n;
            }
        fits.push_back({z, wood >= 0.9 * n, dark / std::max(lit, 1.0)});
    }
    size_t best = fits.size();
    for (size_t i = 0; i < fits.size(); ++i)
        if (fits[i].wooden && fits[i].ratio < 0.5 && (best == fits.size() || fits[i].ratio < fits[best].ratio))
            best = i;
    if (best == fits.size())
        return std::nullopt;
    // Nearly as dark: within twice the darkest ratio (a face in shadow
    // against one in light is a tenth or less).
    auto close = [&](size_t i) { return fits[i].wooden && fits[i].ratio <= 2.0 * fits[best].ratio + 0.01; };
    size_t lo = best, hi = best;
    while (lo > 0 && close(lo - 1))
        --lo;
    while (hi + 1 < fits.size() && close(hi + 1))
        ++hi;
    return 0.5f * (fits[lo].z + fits[hi].z);
}

inline std::optional<float> find_small_cube(const Image& img, const View& v)
{
    const Scene& s = scene();
    return find_small_cube(img, v, s.cube_z_lo - s.search, s.cube_z_hi + s.search);
}

inline ::testing::AssertionResult cube_on_stroke(const Image& img, const View& v, std::optional<float> z)
{
    const Scene& s = scene();
    return on_stroke(img, v, "wooden cube with a lit +x face and a dark +z face", z, s.cube_z_lo, s.cube_z_hi,
                     &Scene::cube_at);
}

// The small cube is somewhere on its stroke, and of its size.
inline void expect_small_cube(const Image& img, const View& v)
{
    const Scene& s = scene();
    const float h = s.cube_half;
    const float grid[] = {-0.6f, -0.3f, 0.0f, 0.3f, 0.6f};
    std::optional<float> found = find_small_cube(img, v);
    ASSERT_TRUE(cube_on_stroke(img, v, found));
    const float best_z = *found;
    // Its size: just left of the dark face the lit table shows through.
    const glm::vec3 c = s.cube_at(best_z);
    const double lit_face = img.mean(pixel(v, c + glm::vec3(h, 0, 0)), 1).sum();
    for (float b : grid) {
        const glm::vec3 p = c + glm::vec3(-h - 0.15f, b * h, h);
        Rgb beyond = img.mean(pixel(v, p), 0);
        EXPECT_TRUE(note_probe(img, p, pixel(v, p), beyond.sum() > 0.5 * lit_face))
            << "the cube at z " << best_z << " reaches further left: " << world(p) << " is " << beyond;
    }
}

// ---------------------------------------------------------------------------
// The spotlights' pools on the table top, one for each spotlight of the
// program's table (scene_lights in lighting.h) whose cone meets the table.
// Each pool is described by its light's own colour. Its "in" point lies
// well inside the cone, where no moving object can hide it; its "out"
// point lies outside every cone, on the same table, near the pool.

struct Pool
{
    std::string name; // the light's, "red spotlight"
    std::string key;  // the light's number key
    size_t light;     // its row in scene_lights
    glm::vec3 colour; // the light's diffuse RGB
    glm::vec3 centre; // where the cone's axis meets the table top
    float radius;     // of the cone there
    glm::vec3 in, out;

    bool covers(glm::vec3 p, float margin = 0.0f) const
    {
        return glm::distance(glm::vec2(p.x, p.z), glm::vec2(centre.x, centre.z)) <= radius + margin;
    }
};

// Where the white point light's highlight lies on the table, seen from the
// camera: pool probes keep away from it.
inline glm::vec3 white_highlight()
{
    return {5.0f, scene().top, 5.0f};
}

// The table points that the picture tests hold to look like wood under
// the white light alone, and why; a light whose cone reaches one of them
// breaks that test (NoPoolCoversAPinnedTableProbe names it).
struct PinnedProbe
{
    glm::vec3 at;
    std::string why;
};

inline std::vector<PinnedProbe> pinned_table_probes()
{
    const Scene& s = scene();
    std::vector<PinnedProbe> probes;
    for (glm::vec2 xz : {glm::vec2(-4, -2), glm::vec2(3, -3), glm::vec2(-3, 2.5f), glm::vec2(3, 2.5f)})
        probes.push_back({{xz.x, s.top, xz.y}, "expect_table: the table top is wood"});
    for (float x : {-6.0f, 0.0f, 3.0f, 6.0f})
        probes.push_back({{x, s.top, s.slab_lo.z + 0.3f}, "expect_table: wood just inside the back edge"});
    for (float z : {-3.0f, 1.0f})
        probes.push_back({{s.slab_lo.x + 0.3f, s.top, z}, "expect_table: wood just inside the left edge"});
    // The table seen beside the sphere (at the bottom, middle and top of its
    // bounce) and beside the octahedron, which must look like wood.
    auto behind = [&](glm::vec3 p) { return p - (p.y - s.top) / towards_eye().y * towards_eye(); };
    for (float y : {s.sphere_y_lo, 0.5f * (s.sphere_y_lo + s.sphere_y_hi), s.sphere_y_hi})
        for (float side : {-1.0f, 1.0f})
            probes.push_back({behind(s.sphere_at(y) + side * (s.sphere_r + 0.15f) * screen_right()),
                              "expect_sphere: the table beside the sphere is wood"});
    for (float side : {-1.0f, 1.0f})
        probes.push_back({behind(s.octa_centre + side * (s.octa_r + 0.1f) * screen_right()),
                          "expect_octahedron: the table beside the octahedron is wood"});
    return probes;
}

// A table point that a moving object may hide (or come within a quarter
// unit of), or that lies off the slab, in a cone (beyond `margin`) or near
// the white highlight, is no place for a probe.
inline bool good_table_point(glm::vec3 p, const std::vector<Pool>& pools, float margin)
{
    const Scene& s = scene();
    if (p.x < s.slab_lo.x + 0.5f || p.x > s.slab_hi.x - 0.5f || p.z < s.slab_lo.z + 0.5f || p.z > s.slab_hi.z - 0.5f)
        return false;
    if (glm::distance(p, white_highlight()) < 3.0f)
        return false;
    // A few pixels around it as well: a probe reads the mean of its neighbours.
    for (float dx : {-0.25f, 0.0f, 0.25f})
        for (float dz : {-0.25f, 0.0f, 0.25f})
            if (maybe_hidden(p + glm::vec3(dx, 0.0f, dz)))
                return false;
    for (const Pool& other : pools)
        if (other.covers(p, margin))
            return false;
    for (const PinnedProbe& pinned : pinned_table_probes())
        if (glm::distance(p, pinned.at) < 0.3f)
            return false;
    return true;
}

inline std::vector<Pool> make_pools()
{
    const Scene& s = scene();
    std::vector<Pool> pools;
    for (size_t i = 0; i < sizeof scene_lights / sizeof scene_lights[0]; ++i) {
        const LightProperties& light = scene_lights[i].light;
        const glm::vec3 pos(light.position[0], light.position[1], light.position[2]);
        const glm::vec3 dir = glm::normalize(glm::vec3(light.direction[0], light.direction[1], light.direction[2]));
        if (light.type != SPOT || dir.y >= -0.5f || pos.y <= s.top || light.spotCutoff >= 60.0f)
            continue;
        Pool p;
        p.name = scene_lights[i].name;
        p.key = std::to_string(i);
        p.light = i;
        p.colour = glm::vec3(light.diffuse[0], light.diffuse[1], light.diffuse[2]);
        p.centre = pos + dir * ((s.top - pos.y) / dir.y);
        // The cone's narrowest reach on the table, for a tilted axis too.
        p.radius = (pos.y - s.top) * std::tan(glm::radians(light.spotCutoff));
        pools.push_back(p);
    }
    // The points: the first of a few rings around each centre that suits,
    // starting on the camera's side (+x and +z face the eye).
    for (Pool& p : pools) {
        auto first_good = [&](std::initializer_list<float> fractions, float margin) {
            for (float f : fractions)
                for (int step = 0; step < 16; ++step) {
                    const float a = glm::radians(45.0f + 22.5f * step);
                    const glm::vec3 q = p.centre + f * p.radius * glm::vec3(std::cos(a), 0.0f, std::sin(a));
                    std::vector<Pool> others;
                    for (const Pool& o : pools)
                        if (&o != &p)
                            others.push_back(o);
                    if (good_table_point(q, margin < 0 ? others : pools, std::fabs(margin)))
                        return q;
                }
            ADD_FAILURE() << "no place for a probe of the " << p.name << "'s pool around " << world(p.centre);
            return p.centre;
        };
        // In: inside this cone (other cones kept 0.3 away), out: beyond every cone.
        p.in = first_good({0.4f, 0.5f, 0.3f, 0.6f}, -0.3f);
        p.out = first_good({1.5f, 1.8f, 2.2f, 2.6f}, 0.3f);
    }
    return pools;
}

inline const std::vector<Pool>& pools()
{
    static const std::vector<Pool> all = make_pools();
    return all;
}

// The channels of a light's colour that a test looks at: the strong ones
// (half of the strongest or more) and the ones it lacks (0).
inline std::vector<int> strong_channels(const Pool& p)
{
    const float strongest = std::max({p.colour.r, p.colour.g, p.colour.b});
    std::vector<int> channels;
    for (int c = 0; c < 3; ++c)
        if (p.colour[c] >= 0.5f * strongest)
            channels.push_back(c);
    return channels;
}

inline std::vector<int> absent_channels(const Pool& p)
{
    std::vector<int> channels;
    for (int c = 0; c < 3; ++c)
        if (p.colour[c] == 0.0f)
            channels.push_back(c);
    return channels;
}

// How a pool shows on the table, inside (`in`) against beside it (`out`),
// where the white light is a little different: each strong channel of the
// light's colour grows by 15 levels or more, and by a factor 1.3 times
// larger than any channel the light lacks.
inline ::testing::AssertionResult lit_by(const Pool& p, Rgb in, Rgb out)
{
    auto ratio = [&](int c) { return (in[c] + 1.0) / (out[c] + 1.0); };
    for (int s : strong_channels(p)) {
        if (in[s] - out[s] < 15)
            return ::testing::AssertionFailure() << "channel " << s << " grew by " << in[s] - out[s] << ", not 15";
        for (int a : absent_channels(p))
            if (ratio(s) <= 1.3 * ratio(a))
                return ::testing::AssertionFailure() << "channel " << s << " grew by a factor " << ratio(s)
                                                     << ", channel " << a << " (which the light lacks) by " << ratio(a);
    }
    return ::testing::AssertionSuccess();
}

// Two colours within `tolerance` levels in every channel.
inline bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The same point with the pool's light (`with`) and without: the strong
// channels fall by 15 levels or more, the ones the light lacks stay.
inline ::testing::AssertionResult switched_off(const Pool& p, Rgb with, Rgb without)
{
    for (int s : strong_channels(p))
        if (with[s] - without[s] < 15)
            return ::testing::AssertionFailure() << "channel " << s << " fell by " << with[s] - without[s] << ", not 15";
    for (int a : absent_channels(p))
        if (std::abs(with[a] - without[a]) > 1)
            return ::testing::AssertionFailure() << "channel " << a << ", which the light lacks, changed by "
                                                 << without[a] - with[a];
    return ::testing::AssertionSuccess();
}

// A pool under its own light alone: its strong channels at 15 or more and
// over twice any channel the light lacks.
inline ::testing::AssertionResult coloured_as(const Pool& p, Rgb c)
{
    for (int s : strong_channels(p)) {
        if (c[s] < 15)
            return ::testing::AssertionFailure() << "channel " << s << " is " << c[s] << ", not 15 or more";
        for (int a : absent_channels(p))
            if (c[s] <= 2 * c[a])
                return ::testing::AssertionFailure() << "channel " << s << " is not twice channel " << a;
    }
    return ::testing::AssertionSuccess();
}

inline void expect_pools(const Image& img, const View& v)
{
    for (const Pool& p : pools()) {
        Rgb in = img.mean(table_pixel(v, p.in)), out = img.mean(table_pixel(v, p.out));
        const ::testing::AssertionResult lit = lit_by(p, in, out);
        note_probe(img, p.in, pixel(v, p.in), bool(lit));
        note_probe(img, p.out, pixel(v, p.out), bool(lit));
        EXPECT_TRUE(lit) << "the " << p.name << "'s pool, colour " << p.colour.r << " " << p.colour.g << " "
                         << p.colour.b << ": " << world(p.in) << " is " << in << " beside " << world(p.out) << ", "
                         << out;
    }
}

// ---------------------------------------------------------------------------
// What moves

// Which movers move, judged by the frames drawn and never by how long one
// takes: screenshots until two in a row show each mover that `expected`
// has moving changed and each one it has standing unchanged, then more
// from the second of those until the moving ones have changed again, the
// standing ones never (with none moving, for a second). What was seen
// last when the deadline came first, otherwise.
inline std::vector<bool> which_move(Session& s, const View& v, const std::vector<bool>& expected,
                                    double timeout = 30.0)
{
    const auto all = movers();
    auto changed = [&](const Image& a, const Image& b) {
        std::vector<bool> moved(all.size(), false);
        for (size_t m = 0; m < all.size(); ++m) {
            auto [lo, hi] = screen_box(v, all[m].lo, all[m].hi, 2);
            moved[m] = !b.same_in(a, lo, hi);
        }
        return moved;
    };
    const auto until = deadline_in(timeout);
    Image prev = s.shot();
    std::vector<bool> seen;
    for (;;) {
        pause_for(0.05);
        Image img = s.shot();
        if (img.empty())
            return {};
        seen = changed(prev, img);
        prev = img;
        if (seen == expected)
            break;
        if (Clock::now() >= until)
            return seen;
    }
    const bool none_moves = std::find(expected.begin(), expected.end(), true) == expected.end();
    const auto look_until = none_moves ? std::min(until, deadline_in(1.0)) : until;
    std::vector<bool> since(all.size(), false);
    while (Clock::now() < look_until) {
        pause_for(0.05);
        Image img = s.shot();
        if (img.empty())
            return {};
        const auto now = changed(prev, img);
        bool stray = false, all_moved = true;
        for (size_t m = 0; m < all.size(); ++m) {
            since[m] = since[m] || now[m];
            stray = stray || (since[m] && !expected[m]);
            all_moved = all_moved && (since[m] || !expected[m]);
        }
        if (stray || (all_moved && !none_moves))
            return since;
    }
    return since;
}

// ---------------------------------------------------------------------------
// Whole pictures

// Everything where it belongs, in its colours.
inline void expect_scene(const Image& img, const View& v)
{
    ASSERT_EQ(img.w, v.w);
    ASSERT_EQ(img.h, v.h);
    expect_background(img);
    expect_table(img, v);
    expect_sphere(img, v);
    expect_octahedron(img, v);
    expect_small_cube(img, v);
    expect_pools(img, v);
}

// The scene drawn without the sphere's model: no sphere anywhere on its
// path, and nothing moving there; the rest as usual.
inline void expect_scene_but_sphere(Session& s, const View& v)
{
    const Mover sphere = movers()[1];
    auto [lo, hi] = screen_box(v, sphere.lo, sphere.hi, 2);
    Image first = s.shot();
    ASSERT_EQ(first.w, v.w);
    ASSERT_EQ(first.h, v.h);
    EXPECT_EQ(which_move(s, v, {true, false, true}), std::vector<bool>({true, false, true}))
        << "cube, sphere, octahedron: only the sphere's place should stand still";
    int red = 0;
    for (int y = lo.y; y <= hi.y; ++y)
        for (int x = lo.x; x <= hi.x; ++x)
            red += first.inside(x, y) && is_red_plastic(first.at(x, y));
    EXPECT_EQ(red, 0) << "red plastic drawn without the sphere's model";
    expect_background(first);
    expect_table(first, v);
    expect_octahedron(first, v);
    expect_small_cube(first, v);
    expect_pools(first, v);
}

// ---------------------------------------------------------------------------
// Running a copy of the project

// Copies what the program reads next to a copy of its binary, so that files
// can go missing or be spoilt without touching the project.
inline fs::path copy_tree(const fs::path& root)
{
    const fs::path src = GLOWFIELD_SOURCE_DIR;
    fs::create_directories(root / "build");
    fs::copy_file(program_path(), root / "build" / program_name());
    fs::copy_file(src / "phong.vert", root / "phong.vert");
    fs::copy_file(src / "phong.frag", root / "phong.frag");
    fs::create_directories(root / "lab");
    fs::copy_file(src / "lab" / "markers.vert", root / "lab" / "markers.vert");
    fs::copy_file(src / "lab" / "markers.frag", root / "lab" / "markers.frag");
    fs::copy(src / "models", root / "models", fs::copy_options::recursive);
    return root;
}

// What becomes of a model file when the program reads it.
enum class ModelFate { Loaded, Missing, Unreadable };

// What loadOBJ prints for the models, in the program's order, with the
// counts of the committed files; models not named load as usual.
inline std::vector<std::string> model_lines(const std::map<std::string, ModelFate>& fates = {})
{
    std::vector<std::string> lines;
    for (const auto& name : kModels) {
        lines.push_back("Loading OBJ file ../models/" + name + ".obj...");
        const auto f = fates.find(name);
        switch (f == fates.end() ? ModelFate::Loaded : f->second) {
        case ModelFate::Loaded:
            lines.push_back("Model loaded");
            lines.push_back("Vertices read: " + std::to_string(read_model(name).vertices));
            break;
        case ModelFate::Missing:
            lines.push_back("Impossible to open the file ! Are you in the right path ? See Tutorial 1 for details");
            break;
        case ModelFate::Unreadable:
            lines.push_back("File can't be read by our simple parser :-( Try exporting with other options");
            break;
        }
    }
    return lines;
}

// The first two lines name the renderer and a 4.1-or-later core context.
inline void expect_context_lines(const std::vector<std::string>& lines)
{
    ASSERT_GE(lines.size(), 2u);
    const std::string renderer = "Renderer: ", version = "OpenGL version supported ";
    EXPECT_EQ(lines[0].rfind(renderer, 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), renderer.size()) << "no renderer named";
    ASSERT_EQ(lines[1].rfind(version, 0), 0u) << lines[1];
    int major = 0, minor = 0;
    EXPECT_EQ(std::sscanf(lines[1].c_str() + version.size(), "%d.%d", &major, &minor), 2) << lines[1];
    EXPECT_GE(major * 10 + minor, 41) << lines[1];
    EXPECT_NE(lines[1].find("Core Profile"), std::string::npos) << lines[1];
}

// Standard output in full, once the program has ended: the context lines,
// the window line, then the models' lines.
inline void expect_output(const std::string& out, const std::map<std::string, ModelFate>& fates = {})
{
    auto lines = lines_of(out);
    expect_context_lines(lines);
    std::vector<std::string> expected = {"OpenGL window successfully created"};
    for (const auto& line : model_lines(fates))
        expected.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
}

// Esc ends the program, and it exits with 0.
inline void expect_esc_exits(Session& s, double seconds = 5.0)
{
    ASSERT_TRUE(s.key("Escape"));
    auto code = s.wait_exit(seconds);
    ASSERT_TRUE(code) << "still running " << seconds * deadline_scale() << " s after Esc";
    EXPECT_EQ(*code, 0);
}

} // namespace e2e

#endif
