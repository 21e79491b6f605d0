// scene_tables.h: the four lights and four materials as a viewer of the
// scene expects them, written down once for the tests that check the bytes
// the program hands to GL (read back from its buffers, or seen in a trace).
#ifndef SCENE_TABLES_H
#define SCENE_TABLES_H

#include <cstring>
#include <vector>

#include "lighting.h"

namespace tables {

struct LightRow {
    GLint type;
    float ambient[4], diffuse[4], specular[4], position[4], direction[4];
    float spotCutoff, spotExponent;
};

// A white point light over the middle, a red, green and blue spot above the
// three objects.
inline const LightRow light_table[] = {
    {POINT, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 5, 0, 1}, {0, 0, 0, 0}, 0, 0},
    {SPOT, {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {-6, 4, 0, 1}, {0, -1, 0, 0}, 20, 20},
    {SPOT, {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 4, 0, 1}, {0, -1, 0, 0}, 20, 20},
    {SPOT, {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {6, 4, 0, 1}, {0, -1, 0, 0}, 20, 20},
};

struct MaterialRow {
    float ambient[4], diffuse[4], specular[4];
    float shininess;
};

// Brass, red plastic, white plastic, wood.
inline const MaterialRow material_table[] = {
    {{0.33f, 0.22f, 0.03f, 1}, {0.78f, 0.57f, 0.11f, 1}, {0.99f, 0.91f, 0.81f, 1}, 27.8f},
    {{0.3f, 0, 0, 1}, {0.6f, 0, 0, 1}, {0.8f, 0.6f, 0.6f, 1}, 32},
    {{0.3f, 0.3f, 0.3f, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.8f, 0.6f, 0.6f, 1}, 32},
    {{0.66f, 0.46f, 0.16f, 1}, {0.66f, 0.46f, 0.16f, 1}, {0.8f, 0.6f, 0.6f, 1}, 32},
};

// The bytes the light buffer must hold: the records zeroed, then filled.
inline std::vector<unsigned char> light_bytes()
{
    std::vector<unsigned char> bytes(sizeof light_table / sizeof light_table[0] * sizeof(LightProperties), 0);
    for (size_t i = 0; i < sizeof light_table / sizeof light_table[0]; i++) {
        const LightRow& row = light_table[i];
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
    std::vector<unsigned char> bytes(sizeof material_table / sizeof material_table[0] * sizeof(MaterialProperties), 0);
    for (size_t j = 0; j < sizeof material_table / sizeof material_table[0]; j++) {
        const MaterialRow& row = material_table[j];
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
