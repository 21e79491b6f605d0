#version 330 core
// SPDX-License-Identifier: MIT
// constant.vert, with constant.frag: the cheapest shading that still offers
// the interface of phong.vert/phong.frag, the baseline of the frame-rate
// benchmark. Every name Glowfield looks up stays active (the program makes
// the same GL calls as with the Phong pair), and the scene keeps its
// geometry; each fragment only copies one flat colour.

uniform mat4 proj_matrix;
uniform mat4 cam_matrix;
uniform mat4 model_matrix;
uniform mat4 norm_matrix;

in vec4 vPosition;
in vec3 vNormal;

// The blocks as the Phong pair declares them, so that their sizes match the
// ranges the program binds: the rows of scene_lights and scene_materials in
// lighting.h.
const int LightCount = 4;
const int MaterialCount = 4;

struct LightProperties {
    int type;
    vec4 ambient;
    vec4 diffuse;
    vec4 specular;
    vec4 position;
    vec4 direction;
    float spotCutoff;
    float spotExponent;
};

struct MaterialProperties {
    vec4 ambient;
    vec4 diffuse;
    vec4 specular;
    float shininess;
};

layout(std140) uniform LightBuffer {
    LightProperties Lights[LightCount];
};

layout(std140) uniform MaterialBuffer {
    MaterialProperties Materials[MaterialCount];
};

uniform vec3 EyePosition;
uniform int NumLights;
uniform int LightOn[8];
uniform int Material;

flat out vec4 Colour;

void main()
{
    gl_Position = proj_matrix * (cam_matrix * (model_matrix * vPosition));

    // A multiplication by zero would be folded away and take its names with
    // it. A comparison with a value no scene sends cannot be, and costs a
    // few operations per vertex, nothing per fragment.
    float probe = (norm_matrix * vec4(vNormal, 0.0)).x + EyePosition.x
                + float(NumLights + Material) + Lights[0].ambient.x + Materials[0].diffuse.x;
    for (int i = 0; i < LightCount; i++)
        probe += float(LightOn[i]);
    Colour = probe == -12345.0 ? vec4(1.0, 0.0, 1.0, 1.0) : vec4(0.8, 0.8, 0.8, 1.0);
}
