// SPDX-License-Identifier: MIT
// e2e_looks.h: what the lab's looks must show, from the scene's tables: each
// term view of T, the light markers of L where the projection puts them, in
// their colours, and the orbiting camera that puts them where a picture has
// them; for the scenarios of the desktop, wine and the browsers alike.
#ifndef E2E_LOOKS_H
#define E2E_LOOKS_H

#include "e2e_scene.h"

namespace e2e {

inline Rgb colour_of(const LightProperties& light)
{
    auto level = [](float c) { return static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    return {level(light.diffuse[0]), level(light.diffuse[1]), level(light.diffuse[2])};
}

// A point that a light's marker passes through, and its colour.
struct MarkerPoint
{
    glm::vec3 at;
    Rgb colour;
};

// What the lab promises to draw, from the lights' table: a light's place,
// and for a spotlight points along its axis down to the table and around
// the circle where its cone meets the table top.
inline std::vector<MarkerPoint> marker_points()
{
    const float top = scene().top;
    std::vector<MarkerPoint> points;
    for (const LightRow& row : scene_lights) {
        const LightProperties& light = row.light;
        const Rgb colour = colour_of(light);
        const glm::vec3 p(light.position[0], light.position[1], light.position[2]);
        if (light.type != POINT && light.type != SPOT)
            continue;
        points.push_back({p, colour});
        if (light.type != SPOT)
            continue;
        const glm::vec3 axis = glm::normalize(glm::vec3(light.direction[0], light.direction[1], light.direction[2]));
        const glm::vec3 hit = p + axis * ((top - p.y) / axis.y);
        for (float f : {0.25f, 0.5f, 0.75f})
            points.push_back({glm::mix(p, hit, f), colour});
        // The cones of the table point straight down: their circles are round.
        const float radius = (p.y - top) * std::tan(glm::radians(light.spotCutoff));
        for (int k = 0; k < 8; ++k) {
            const float a = glm::radians(22.5f + 45.0f * k);
            points.push_back({hit + radius * glm::vec3(std::cos(a), 0.0f, std::sin(a)), colour});
        }
    }
    return points;
}

// A light's colour as drawn: a half (an orange's green) may round either way.
inline bool drawn_as(Rgb c, Rgb colour)
{
    return near(c, colour, 1);
}

// The marker's colour within a pixel of where the view puts the point.
inline bool shows(const Image& img, const View& v, const MarkerPoint& m)
{
    const glm::ivec2 at = pixel(v, m.at);
    for (int y = at.y - 1; y <= at.y + 1; ++y)
        for (int x = at.x - 1; x <= at.x + 1; ++x)
            if (img.inside(x, y) && drawn_as(img.at(x, y), m.colour))
                return true;
    return false;
}

inline int shown(const Image& img, const View& v, const std::vector<MarkerPoint>& points)
{
    int n = 0;
    for (const MarkerPoint& m : points)
        n += shows(img, v, m);
    return n;
}

// Ambient only, the lights' ambient colours being black: nothing but black
// and the background, where the markers stand out.
inline bool plain(const Image& img)
{
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            if (img.at(x, y) != Rgb{0, 0, 0} && img.at(x, y) != kBackground)
                return false;
    return !img.empty();
}

// ---------------------------------------------------------------- the orbit

// The scene's own camera: (1, 1, 1) seen from the origin.
inline const float kStartAzimuth = 45.0f;                                  // degrees from +z towards +x
inline const float kStartElevation = glm::degrees(std::asin(1.0f / std::sqrt(3.0f)));

// The view from a camera on the sphere through the scene's eye, turned to
// `azimuth` and `elevation` (degrees), its volume `zoom` times the scene's.
inline View orbit_view(float azimuth, float elevation, float zoom, int w = 640, int h = 480)
{
    const float a = glm::radians(azimuth), e = glm::radians(elevation), d = std::sqrt(3.0f);
    const glm::vec3 eye = d * glm::vec3(std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a));
    const float xr = w > h ? float(w) / float(h) : 1.0f, yr = w > h ? 1.0f : float(h) / float(w);
    const float x = 10.0f * zoom * xr, y = 10.0f * zoom * yr;
    return {w, h, glm::ortho(-x, x, -y, y, -20.0f, 20.0f) * glm::lookAt(eye, glm::vec3(0), glm::vec3(0, 1, 0))};
}

// A camera of orbit_view, and how many marker points it puts where a picture has them.
struct Fit
{
    float azimuth, elevation, zoom;
    int shown;
};

// The camera, among those asked about, that shows the most markers where
// the picture has them.
inline Fit best_fit(const Image& img, const std::vector<MarkerPoint>& points, const std::vector<float>& azimuths,
                    const std::vector<float>& elevations, const std::vector<float>& zooms)
{
    Fit best{0, 0, 0, -1};
    for (float a : azimuths)
        for (float e : elevations)
            for (float z : zooms) {
                const int n = shown(img, orbit_view(a, e, z), points);
                if (n > best.shown)
                    best = {a, e, z, n};
            }
    return best;
}

inline std::vector<float> range(float lo, float hi, float step)
{
    std::vector<float> values;
    for (float v = lo; v <= hi + 1e-4f; v += step)
        values.push_back(v);
    return values;
}

// The term views of one still scene: ambient only is black (the lights'
// ambient colours are); diffuse only keeps the pools; specular only keeps the
// white light's highlight and darkens the table elsewhere; the normal view
// paints the table top's up, (0, 1, 0), as (128, 255, 128). The three terms
// add up to the whole sum at every pixel, within rounding.
inline void expect_term_views(const Image& whole, const Image& ambient, const Image& diffuse, const Image& specular,
                              const Image& normal, const View& v)
{
    const Scene& sc = scene();
    for (const Image* img : {&ambient, &diffuse, &specular, &normal}) {
        ASSERT_EQ(img->w, whole.w);
        ASSERT_EQ(img->h, whole.h);
    }
    EXPECT_TRUE(plain(ambient)) << "ambient only shows more than black: the lights' ambient colours are black";
    expect_background(ambient);

    expect_pools(diffuse, v);
    for (glm::vec2 xz : {glm::vec2(-4, -2), glm::vec2(3, -3), glm::vec2(-3, 2.5f)})
        EXPECT_TRUE(looks(is_wood, "wood", diffuse, v, table_point({xz.x, sc.top, xz.y}), 2)) << "diffuse only";

    const Rgb highlight = specular.mean(table_pixel(v, white_highlight()), 1);
    EXPECT_GE(highlight.r, 60) << "specular only: the white light's highlight is " << highlight;
    for (glm::vec2 xz : {glm::vec2(-4, -2), glm::vec2(3, -3), glm::vec2(-3, 2.5f)}) {
        const Rgb dark = specular.mean(table_pixel(v, {xz.x, sc.top, xz.y}), 1);
        EXPECT_LE(dark.sum(), 6) << "specular only, away from the highlights: " << world({xz.x, sc.top, xz.y})
                                 << " is " << dark;
    }

    auto table_up = [](Rgb c) { return std::abs(c.r - 128) <= 1 && c.g >= 254 && std::abs(c.b - 128) <= 1; };
    for (glm::vec2 xz : {glm::vec2(-4, -2), glm::vec2(3, -3), glm::vec2(-3, 2.5f), glm::vec2(3, 2.5f)})
        EXPECT_TRUE(looks(table_up, "(128, 255, 128)", normal, v, table_point({xz.x, sc.top, xz.y}), 2))
            << "the normal";

    // Pixel by pixel, wherever the scene is drawn (ambient only leaves the
    // background alone).
    int drawn = 0, worst = 0;
    for (int y = 0; y < whole.h; ++y)
        for (int x = 0; x < whole.w; ++x) {
            if (ambient.at(x, y) == kBackground)
                continue;
            ++drawn;
            for (int c = 0; c < 3; ++c) {
                const int sum = ambient.at(x, y)[c] + diffuse.at(x, y)[c] + specular.at(x, y)[c];
                const int got = whole.at(x, y)[c];
                if (got == 255) {
                    ASSERT_GE(sum, 253) << "pixel (" << x << ", " << y << "), channel " << c << ": saturated, terms "
                                        << sum;
                } else {
                    ASSERT_LE(std::abs(sum - got), 2) << "pixel (" << x << ", " << y << "), channel " << c
                                                      << ": the whole sum " << got << ", its terms " << sum;
                    worst = std::max(worst, std::abs(sum - got));
                }
            }
        }
    EXPECT_GT(drawn, whole.w * whole.h / 8) << "too little of the scene drawn";
    ::testing::Test::RecordProperty("largest_rounding", worst);
}

// L's markers over a still picture `before`: every pixel that changed is in
// a light's colour, every point the lights' table puts a marker through shows
// it, and little else is covered.
inline void expect_markers(const Image& before, const Image& with, const View& v)
{
    ASSERT_FALSE(with.empty());
    ASSERT_EQ(with.w, before.w);
    ASSERT_EQ(with.h, before.h);
    std::vector<Rgb> colours;
    for (const LightRow& row : scene_lights)
        colours.push_back(colour_of(row.light));
    int changed = 0;
    for (int y = 0; y < with.h; ++y)
        for (int x = 0; x < with.w; ++x)
            if (with.at(x, y) != before.at(x, y)) {
                ++changed;
                ASSERT_TRUE(std::any_of(colours.begin(), colours.end(),
                                        [&](Rgb c) { return drawn_as(with.at(x, y), c); }))
                    << "pixel (" << x << ", " << y << ") is " << with.at(x, y) << ", no light's colour";
            }
    for (const MarkerPoint& m : marker_points())
        EXPECT_TRUE(note_probe(with, m.at, pixel(v, m.at), shows(with, v, m)))
            << "no marker in " << m.colour << " at " << world(m.at);
    EXPECT_LT(changed, with.w * with.h / 20) << "the markers cover too much";
}

} // namespace e2e

#endif
