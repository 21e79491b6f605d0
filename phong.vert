#version 330 core
// phong.vert: carries each vertex through the camera and the projection to
// the screen, and prepares the per-fragment lighting of phong.frag. What
// depends only on the uniforms is worked out here once and handed on flat;
// what depends on the position in an affine way (a world-space difference,
// a distance along an axis) is worked out here and interpolated, which is
// exact. phong.frag then repeats neither for every fragment.

// The kinds of LightType in lighting.h.
const int OFF = 0;
const int DIRECTIONAL = 1;   // from infinitely far, along direction
const int POINT = 2;         // from position, in every direction
const int SPOT = 3;          // from position, in a cone around direction

// The two blocks read, byte for byte, the LightProperties and
// MaterialProperties records of lighting.h.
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
    LightProperties Lights[4];
};

layout(std140) uniform MaterialBuffer {
    MaterialProperties Materials[4];
};

uniform mat4 proj_matrix;
uniform mat4 cam_matrix;
uniform mat4 model_matrix;
uniform mat4 norm_matrix;    // transpose of the inverse of model_matrix
uniform vec3 EyePosition;
uniform int NumLights;
uniform int LightOn[8];      // 0 off, anything else on
uniform int Material;        // index into Materials

in vec4 vPosition;
in vec3 vNormal;

// World space, unnormalised: phong.frag normalises after interpolation.
out vec3 Normal;
out vec3 ToViewer;           // towards the viewer
out vec4 ToLights[4];        // xyz towards the light; w the same vector's
                             // length along the spot axis (0 for no spot)

// The same for every vertex of a draw. A fragment takes a light's share
// where the cosine of its angle off the spot axis exceeds the light's
// cutoff: cosines lie in [-1, 1], so -2 lets a light without a cone shine
// everywhere and 2 keeps a light that adds nothing out.
// Float arrays, not vec4s: they pack beside the vec3s in WebGL 2's 15 vectors.
flat out float Cutoffs[4];
flat out float Falloffs[4];  // spot exponents; 0 for no falloff at all
flat out vec3 MatAmbient;
flat out vec3 Diffuses[4];   // each light's diffuse times the material's
flat out vec3 Speculars[4];  // each light's specular times the material's
flat out float Shininess;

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

    // The projection tells which viewer to light for: a perspective one sees
    // each point from the eye, an orthographic one (whose clip w ignores the
    // depth, proj_matrix[2][3] == 0) sees every point along the camera's
    // backward axis, the third row of cam_matrix.
    vec3 backward = vec3(cam_matrix[0][2], cam_matrix[1][2], cam_matrix[2][2]);
    ToViewer = proj_matrix[2][3] == 0.0 ? backward : EyePosition - world.xyz;

    // Out-of-range indices from the program would read past the blocks.
    int m = clamp(Material, 0, Materials.length() - 1);
    MatAmbient = Materials[m].ambient.rgb;
    Shininess = Materials[m].shininess;

    for (int i = 0; i < Lights.length(); i++) {
        // The switch is read at an index that is i wherever it counts
        // (i < NumLights) but not a constant, so that LightOn stays an
        // array of eight in the interface instead of shrinking to the four
        // entries a constant index reaches.
        int type = Lights[i].type;
        int sw = LightOn[min(i, max(NumLights - 1, 0))];
        bool on = i < NumLights && sw != 0 && type >= DIRECTIONAL && type <= SPOT;
        bool spot = type == SPOT;

        // A spotlight lights only its cone, and only the front half-space
        // counts whatever the cutoff.
        vec3 toLight = type == DIRECTIONAL ? -Lights[i].direction.xyz
                                           : Lights[i].position.xyz - world.xyz;
        ToLights[i] = vec4(toLight, spot ? -dot(toLight, unit(Lights[i].direction.xyz)) : 0.0);
        Cutoffs[i] = !on ? 2.0 : spot ? max(cos(radians(Lights[i].spotCutoff)), 0.0) : -2.0;
        Falloffs[i] = spot ? Lights[i].spotExponent : 0.0;

        Diffuses[i] = Lights[i].diffuse.rgb * Materials[m].diffuse.rgb;
        Speculars[i] = Lights[i].specular.rgb * Materials[m].specular.rgb;
    }
}
