// SPDX-License-Identifier: MIT
// e2e_markers.h: where the lab's light markers (key L) must stand and in what
// colour, from the lights' table, for the scenarios of the desktop, wine and
// the browsers alike.
#ifndef E2E_MARKERS_H
#define E2E_MARKERS_H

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

} // namespace e2e

#endif
