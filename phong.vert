#version 330 core
// SPDX-License-Identifier: MIT
// phong.vert: carries each vertex through the camera and the projection to
// the screen, and hands phong.frag what it needs to light each fragment:
// the normal, the way to the viewer and the way to each light, all in
// world space, and the draw's material. The vectors vary linearly across a
// triangle, so interpolating them is exact; phong.frag normalises them.

// The scene's lights and materials: as many as the rows of scene_lights
// and scene_materials in lighting.h.
const int LightCount = 4;
const int MaterialCount = 4;

// The kinds of LightType in lighting.h.
const int OFF = 0;
const int DIRECTIONAL = 1;   // from infinitely far, along direction
const int POINT = 2;         // from position, in every direction
const int SPOT = 3;          // from position, in a cone around direction

// The two blocks read, byte for byte, the LightProperties and
// MaterialProperties records of lighting.h (phong.frag declares the light
// block alike).
struct LightProperties {
    int type;
    vec4 ambient;
    vec4 diffuse;
    vec4 specular;
    vec4 position;
    vec4 direction;
    float spotCutoff;        // half-angle of the cone, in degrees
    float spotExponent;      // falloff: cos(angle off the axis)^spotExponent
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

uniform mat4 proj_matrix;
uniform mat4 cam_matrix;
uniform mat4 model_matrix;
uniform mat4 norm_matrix;    // transpose of the inverse of model_matrix
uniform vec3 EyePosition;
uniform int Material;        // index into Materials

// What the picture shows (the lab's key T steps through them, in the order
// of TermView in lab/views.h): the whole sum, where GL starts it, one of its
// three terms alone, or the normal (phong.frag).
const int WHOLE_SUM = 0;
const int AMBIENT_ONLY = 1;
const int DIFFUSE_ONLY = 2;
const int SPECULAR_ONLY = 3;
uniform int TermView;

in vec4 vPosition;
in vec3 vNormal;

// World space, unnormalised.
out vec3 Normal;
out vec3 ToViewer;                // towards the viewer
out vec4 ToLights[LightCount];    // xyz towards the light; w that vector's
                                  // length along a spotlight's axis

// The draw's material, the same at every vertex.
flat out vec3 MaterialAmbient;
flat out vec3 MaterialDiffuse;
flat out vec3 MaterialSpecular;
flat out float MaterialShininess;

// normalize() of a zero vector is 0/0; a zero vector stays zero instead.
vec3 unit(vec3 v)
{
    float len2 = dot(v, v);
    return len2 > 0.0 ? v * inversesqrt(len2) : vec3(0.0);
}

void main()
{
    // Mesh positions are points (w = 1) and model matrices are affine, so
    // the world position needs no division.
    vec4 world = model_matrix * vPosition;
    Normal = (norm_matrix * vec4(vNormal, 0.0)).xyz;
    gl_Position = proj_matrix * (cam_matrix * world);

    // A perspective camera sees each point from the eye; an orthographic
    // one (whose projection leaves w alone: proj_matrix[2][3] == 0) sees
    // every point along its backward axis, the third row of cam_matrix.
    vec3 backward = vec3(cam_matrix[0][2], cam_matrix[1][2], cam_matrix[2][2]);
    ToViewer = proj_matrix[2][3] == 0.0 ? backward : EyePosition - world.xyz;

    // An index from outside the table would read past the block.
    MaterialProperties material = Materials[clamp(Material, 0, MaterialCount - 1)];
    // A term alone: the material reflects the light of that term only.
    // Weighed here, once a vertex, and not in phong.frag's sum, where it
    // would cost every fragment.
    vec3 weight = TermView == WHOLE_SUM ? vec3(1.0)
        : vec3(TermView == AMBIENT_ONLY, TermView == DIFFUSE_ONLY, TermView == SPECULAR_ONLY);
    MaterialAmbient = weight.x * material.ambient.rgb;
    MaterialDiffuse = weight.y * material.diffuse.rgb;
    MaterialSpecular = weight.z * material.specular.rgb;
    MaterialShininess = material.shininess;

    for (int i = 0; i < LightCount; i++) {
        // A directional light shines along its direction from afar; the
        // others from their position.
        vec3 toLight = Lights[i].type == DIRECTIONAL ? -Lights[i].direction.xyz
                                                     : Lights[i].position.xyz - world.xyz;
        // How far the point lies along a spotlight's axis: divided by the
        // distance in phong.frag, the cosine of its angle off the axis.
        float alongAxis = Lights[i].type == SPOT ? -dot(toLight, unit(Lights[i].direction.xyz)) : 0.0;
        ToLights[i] = vec4(toLight, alongAxis);
    }
}
