// SPDX-License-Identifier: MIT
// lighting.h: the light and material records shared with the shaders, their
// builders, and the scene's lights and materials.
//
// Both records are copied byte for byte into uniform buffers that phong.frag
// reads as std140 blocks, so their layout is a file format: every gap the
// std140 rules leave is an explicit filler, and the asserts below pin each
// field to its byte offset. make_light and make_material zero a record in
// full before filling it, so that the fillers reach the GPU as 0.
#ifndef LIGHTING_H
#define LIGHTING_H

#include <stddef.h>
#include <string.h>

#include <type_traits>

#include <GL/glew.h>

#include "vmath.h"

// Light kinds, stored in LightProperties::type as a plain GLint.
enum LightType { OFF = 0, DIRECTIONAL = 1, POINT = 2, SPOT = 3 };

// What people call each LightType, in its order (the lighting lab's panel
// offers these).
inline const char* const light_type_names[] = {"off", "directional", "point", "spot"};
static_assert(sizeof light_type_names / sizeof light_type_names[0] == SPOT + 1, "one name for each LightType");

struct LightProperties
{
    GLint type;           // a LightType value
    GLfloat pad1[3];      // std140 puts the next vec4 at 16
    vmath::vec4 ambient;  // RGBA
    vmath::vec4 diffuse;  // RGBA
    vmath::vec4 specular; // RGBA
    vmath::vec4 position; // a point, w = 1
    vmath::vec4 direction; // the spot axis (a direction, w = 0); for a
                           // DIRECTIONAL light, where the light travels to
    GLfloat spotCutoff;   // half-angle of the spot cone, in degrees
    GLfloat spotExponent; // falloff towards the cone's edge: cos^exponent
    GLfloat pad2[2];      // std140 rounds a struct up to 16 bytes
};

struct MaterialProperties
{
    vmath::vec4 ambient;  // reflectance, RGBA
    vmath::vec4 diffuse;  // reflectance, RGBA
    vmath::vec4 specular; // reflectance, RGBA
    GLfloat shininess;    // specular exponent
    GLfloat pad[3];       // std140 rounds a struct up to 16 bytes
};

static_assert(std::is_standard_layout<LightProperties>::value, "offsetof needs a standard-layout record");
static_assert(std::is_standard_layout<MaterialProperties>::value, "offsetof needs a standard-layout record");

static_assert(sizeof(LightProperties) == 112, "LightProperties must match the std140 light record");
static_assert(offsetof(LightProperties, type) == 0, "LightProperties::type");
static_assert(offsetof(LightProperties, pad1) == 4, "LightProperties::pad1");
static_assert(offsetof(LightProperties, ambient) == 16, "LightProperties::ambient");
static_assert(offsetof(LightProperties, diffuse) == 32, "LightProperties::diffuse");
static_assert(offsetof(LightProperties, specular) == 48, "LightProperties::specular");
static_assert(offsetof(LightProperties, position) == 64, "LightProperties::position");
static_assert(offsetof(LightProperties, direction) == 80, "LightProperties::direction");
static_assert(offsetof(LightProperties, spotCutoff) == 96, "LightProperties::spotCutoff");
static_assert(offsetof(LightProperties, spotExponent) == 100, "LightProperties::spotExponent");
static_assert(offsetof(LightProperties, pad2) == 104, "LightProperties::pad2");

static_assert(sizeof(MaterialProperties) == 64, "MaterialProperties must match the std140 material record");
static_assert(offsetof(MaterialProperties, ambient) == 0, "MaterialProperties::ambient");
static_assert(offsetof(MaterialProperties, diffuse) == 16, "MaterialProperties::diffuse");
static_assert(offsetof(MaterialProperties, specular) == 32, "MaterialProperties::specular");
static_assert(offsetof(MaterialProperties, shininess) == 48, "MaterialProperties::shininess");
static_assert(offsetof(MaterialProperties, pad) == 52, "MaterialProperties::pad");

// Records go to the GPU byte for byte, fillers included, so each one is
// zeroed in full before it is filled.
inline LightProperties make_light(GLint type, vmath::vec4 ambient, vmath::vec4 diffuse,
                                  vmath::vec4 specular, vmath::vec4 position,
                                  vmath::vec4 direction, GLfloat spotCutoff,
                                  GLfloat spotExponent)
{
    LightProperties light;
    memset(static_cast<void*>(&light), 0, sizeof(light));
    light.type = type;
    light.ambient = ambient;
    light.diffuse = diffuse;
    light.specular = specular;
    light.position = position;
    light.direction = direction;
    light.spotCutoff = spotCutoff;
    light.spotExponent = spotExponent;
    return light;
}

inline MaterialProperties make_material(vmath::vec4 ambient, vmath::vec4 diffuse,
                                        vmath::vec4 specular, GLfloat shininess)
{
    MaterialProperties material;
    memset(static_cast<void*>(&material), 0, sizeof(material));
    material.ambient = ambient;
    material.diffuse = diffuse;
    material.specular = specular;
    material.shininess = shininess;
    return material;
}

// The values a record's fields may take (the lighting lab's panel offers
// these ranges): a cone's half-angle from 0 to 90 degrees, where it opens
// into a half-space; falloff and shininess exponents from 0 to 128, the
// ranges OpenGL's fixed-function lights had; positions within the view
// volume, -10 to 10 on every axis; a direction's components from -1 to 1
// (the shaders normalise it); colours from 0 to 1.
const GLfloat kSpotCutoffMax = 90.0f;
const GLfloat kExponentMax = 128.0f;
const GLfloat kPositionMax = 10.0f;
const GLfloat kDirectionMax = 1.0f;

// The most lights the scene may have: the size of lightOn and of the
// shaders' LightOn, and the number keys 0 to 7.
const int kMaxLights = 8;

// One light of the scene: what the keys' help calls it, and its record.
struct LightRow
{
    const char* name;
    LightProperties light;
};

// The scene's lights, one row each. A row's place is the light's index
// everywhere: in the light buffer, in lightOn, and on the number keys (row i
// is switched by key i). Add a row here to add a light; the shader pair's
// light count (Lights[...] in phong.vert and phong.frag) must then follow.
//   name, then make_light(type, ambient, diffuse, specular, position,
//   direction, spotCutoff in degrees, spotExponent)
inline const LightRow scene_lights[] = {
    // A white light over the middle of the table...
    {"white point light", make_light(POINT,
        vmath::vec4(0.0f, 0.0f, 0.0f, 1.0f), vmath::vec4(1.0f, 1.0f, 1.0f, 1.0f), vmath::vec4(1.0f, 1.0f, 1.0f, 1.0f),
        vmath::vec4(0.0f, 5.0f, 0.0f, 1.0f), vmath::vec4(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, 0.0f)},
    // ...and one coloured spotlight straight above each object (x = -6, 0, 6).
    {"red spotlight", make_light(SPOT,
        vmath::vec4(0.0f, 0.0f, 0.0f, 1.0f), vmath::vec4(1.0f, 0.0f, 0.0f, 1.0f), vmath::vec4(1.0f, 0.0f, 0.0f, 1.0f),
        vmath::vec4(-6.0f, 4.0f, 0.0f, 1.0f), vmath::vec4(0.0f, -1.0f, 0.0f, 0.0f), 20.0f, 20.0f)},
    {"green spotlight", make_light(SPOT,
        vmath::vec4(0.0f, 0.0f, 0.0f, 1.0f), vmath::vec4(0.0f, 1.0f, 0.0f, 1.0f), vmath::vec4(0.0f, 1.0f, 0.0f, 1.0f),
        vmath::vec4(0.0f, 4.0f, 0.0f, 1.0f), vmath::vec4(0.0f, -1.0f, 0.0f, 0.0f), 20.0f, 20.0f)},
    {"blue spotlight", make_light(SPOT,
        vmath::vec4(0.0f, 0.0f, 0.0f, 1.0f), vmath::vec4(0.0f, 0.0f, 1.0f, 1.0f), vmath::vec4(0.0f, 0.0f, 1.0f, 1.0f),
        vmath::vec4(6.0f, 4.0f, 0.0f, 1.0f), vmath::vec4(0.0f, -1.0f, 0.0f, 0.0f), 20.0f, 20.0f)},
};

const int kSceneLightCount = (int)(sizeof scene_lights / sizeof scene_lights[0]);
static_assert(kSceneLightCount >= 1 && kSceneLightCount <= kMaxLights,
              "the scene has one to eight lights: lightOn and the number keys go no further");

// The scene's materials, one row each, in the order of their names: a
// name's value is the row's index in the material buffer, the index the
// shader receives. Add a name and a row to add a material; the shader
// pair's material count (Materials[...] in phong.frag) must then follow.
enum MaterialNames { Brass, RedPlastic, WhitePlastic, Wood, NumMaterials };

// What people call each of the MaterialNames (the lighting lab's panel
// titles its sections with these).
inline const char* const material_names[] = {"brass", "red plastic", "white plastic", "wood"};
static_assert(sizeof material_names / sizeof material_names[0] == NumMaterials,
              "one name in material_names for each of the MaterialNames");

//   make_material(ambient, diffuse, specular, shininess)
inline const MaterialProperties scene_materials[] = {
    // Brass
    make_material(vmath::vec4(0.33f, 0.22f, 0.03f, 1.0f), vmath::vec4(0.78f, 0.57f, 0.11f, 1.0f),
                  vmath::vec4(0.99f, 0.91f, 0.81f, 1.0f), 27.8f),
    // RedPlastic
    make_material(vmath::vec4(0.3f, 0.0f, 0.0f, 1.0f), vmath::vec4(0.6f, 0.0f, 0.0f, 1.0f),
                  vmath::vec4(0.8f, 0.6f, 0.6f, 1.0f), 32.0f),
    // WhitePlastic
    make_material(vmath::vec4(0.3f, 0.3f, 0.3f, 1.0f), vmath::vec4(0.6f, 0.6f, 0.6f, 1.0f),
                  vmath::vec4(0.8f, 0.6f, 0.6f, 1.0f), 32.0f),
    // Wood
    make_material(vmath::vec4(0.66f, 0.46f, 0.16f, 1.0f), vmath::vec4(0.66f, 0.46f, 0.16f, 1.0f),
                  vmath::vec4(0.8f, 0.6f, 0.6f, 1.0f), 32.0f),
};

static_assert(sizeof scene_materials / sizeof scene_materials[0] == NumMaterials,
              "one row of scene_materials for each of the MaterialNames");

#endif
