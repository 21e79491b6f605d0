// SPDX-License-Identifier: MIT
// scene_tables.h: the bytes the program must hand to GL for its light and
// material tables (read back from its buffers, or seen in a trace), built
// field by field from the rows of scene_lights and scene_materials
// (lighting.h); and the four lights and four materials that the demo is
// described with, which those tables must begin with whatever rows follow.
#ifndef SCENE_TABLES_H
#define SCENE_TABLES_H

#include <cstring>
#include <vector>

#include "lighting.h"

namespace tables {

struct DemoLight {
    GLint type;
    float ambient[4], diffuse[4], specular[4], position[4], direction[4];
    float spotCutoff, spotExponent;
};

// A white point light over the middle, a red, green and blue spot above the
// three objects.
inline const DemoLight demo_lights[] = {
    {POINT, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 5, 0, 1}, {0, 0, 0, 0}, 0, 0},
    {SPOT, {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {-6, 4, 0, 1}, {0, -1, 0, 0}, 20, 20},
    {SPOT, {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 4, 0, 1}, {0, -1, 0, 0}, 20, 20},
    {SPOT, {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {6, 4, 0, 1}, {0, -1, 0, 0}, 20, 20},
};

struct DemoMaterial {
    float ambient[4], diffuse[4], specular[4];
    float shininess;
};

// Brass, red plastic, white plastic, wood.
inline const DemoMaterial demo_materials[] = {
    {{0.33f, 0.22f, 0.03f, 1}, {0.78f, 0.57f, 0.11f, 1}, {0.99f, 0.91f, 0.81f, 1}, 27.8f},
    {{0.3f, 0, 0, 1}, {0.6f, 0, 0, 1}, {0.8f, 0.6f, 0.6f, 1}, 32},
    {{0.3f, 0.3f, 0.3f, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.8f, 0.6f, 0.6f, 1}, 32},
    {{0.66f, 0.46f, 0.16f, 1}, {0.66f, 0.46f, 0.16f, 1}, {0.8f, 0.6f, 0.6f, 1}, 32},
};

// A row of the program's table as the plain numbers of a demo row.
inline DemoLight row_of(const LightProperties& light)
{
    DemoLight row;
    row.type = light.type;
    for (int k = 0; k < 4; k++) {
        row.ambient[k] = light.ambient[k];
        row.diffuse[k] = light.diffuse[k];
        row.specular[k] = light.specular[k];
        row.position[k] = light.position[k];
        row.direction[k] = light.direction[k];
    }
    row.spotCutoff = light.spotCutoff;
    row.spotExponent = light.spotExponent;
    return row;
}

inline DemoMaterial row_of(const MaterialProperties& material)
{
    DemoMaterial row;
    for (int k = 0; k < 4; k++) {
        row.ambient[k] = material.ambient[k];
        row.diffuse[k] = material.diffuse[k];
        row.specular[k] = material.specular[k];
    }
    row.shininess = material.shininess;
    return row;
}

// The bytes the light buffer must hold: one record per row of
// scene_lights, zeroed, then filled field by field at its offset.
inline std::vector<unsigned char> light_bytes()
{
    std::vector<unsigned char> bytes(sizeof scene_lights / sizeof scene_lights[0] * sizeof(LightProperties), 0);
    for (size_t i = 0; i < sizeof scene_lights / sizeof scene_lights[0]; i++) {
        const DemoLight row = row_of(scene_lights[i].light);
        unsigned char* base = bytes.data() + i * sizeof(LightProperties);
        std::memcpy(base + offsetof(LightProperties, type), &row.type, 4);
        std::memcpy(base + offsetof(LightProperties, ambient), row.ambient, 16);
        std::memcpy(base + offsetof(LightProperties, diffuse), row.diffuse, 16);
        std::memcpy(base + offsetof(LightProperties, specular), row.specular, 16);
        std::memcpy(base + offsetof(LightProperties, position), row.position, 16);
        std::memcpy(base + offsetof(LightProperties, direction), row.direction, 16);
        std::memcpy(base + offsetof(LightProperties, spotCutoff), &row.spotCutoff, 4);
        std::memcpy(base + offsetof(LightProperties, spotExponent), &row.spotExponent, 4);
    }
    return bytes;
}

inline std::vector<unsigned char> material_bytes()
{
    std::vector<unsigned char> bytes(sizeof scene_materials / sizeof scene_materials[0] * sizeof(MaterialProperties), 0);
    for (size_t j = 0; j < sizeof scene_materials / sizeof scene_materials[0]; j++) {
        const DemoMaterial row = row_of(scene_materials[j]);
        unsigned char* base = bytes.data() + j * sizeof(MaterialProperties);
        std::memcpy(base + offsetof(MaterialProperties, ambient), row.ambient, 16);
        std::memcpy(base + offsetof(MaterialProperties, diffuse), row.diffuse, 16);
        std::memcpy(base + offsetof(MaterialProperties, specular), row.specular, 16);
        std::memcpy(base + offsetof(MaterialProperties, shininess), &row.shininess, 4);
    }
    return bytes;
}

} // namespace tables

#endif
