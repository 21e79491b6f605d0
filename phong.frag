#version 330 core
// phong.frag: per-fragment Phong lighting in world space. Every light that
// is switched on adds ambient, diffuse and specular light, reflected by the
// material the draw selects. The two blocks read, byte for byte, the
// LightProperties and MaterialProperties records of lighting.h.

// The kinds of LightType in lighting.h.
const int OFF = 0;
const int DIRECTIONAL = 1;   // from infinitely far, along direction
const int POINT = 2;         // from position, in every direction
const int SPOT = 3;          // from position, in a cone around direction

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

// The projection tells which viewer to light for: a perspective one sees
// each point from the eye, an orthographic one (whose clip w ignores the
// depth, proj_matrix[2][3] == 0) sees every point along the camera's
// backward axis, the third row of cam_matrix.
uniform mat4 proj_matrix;
uniform mat4 cam_matrix;
uniform vec3 EyePosition;
uniform int NumLights;
uniform int LightOn[8];      // 0 off, anything else on
uniform int Material;        // index into Materials

in vec3 Position;
in vec3 Normal;

out vec4 FragColor;

// normalize() of a zero vector is 0/0; a zero vector stays zero instead, and
// then simply catches no diffuse or specular light.
vec3 unit(vec3 v)
{
    float len2 = dot(v, v);
    return len2 > 0.0 ? v * inversesqrt(len2) : vec3(0.0);
}

void main()
{
    vec3 N = unit(Normal);
    vec3 backward = vec3(cam_matrix[0][2], cam_matrix[1][2], cam_matrix[2][2]);
    vec3 V = unit(proj_matrix[2][3] == 0.0 ? backward : EyePosition - Position);

    // Out-of-range indices from the program would read past the blocks.
    int m = clamp(Material, 0, Materials.length() - 1);
    vec3 matAmbient = Materials[m].ambient.rgb;
    vec3 matDiffuse = Materials[m].diffuse.rgb;
    vec3 matSpecular = Materials[m].specular.rgb;
    float shininess = Materials[m].shininess;

    // Mesa's software renderer runs every instruction of this loop for every
    // fragment, on both sides of every branch, and fetches each uniform value
    // lane by lane. So the loop has a fixed bound (it unrolls, and every
    // light field sits at a constant offset), nothing is skipped with
    // continue, and each light's share is chosen with one select at the end.
    vec3 color = vec3(0.0);
    for (int i = 0; i < Lights.length(); i++) {
        // The switch is read at an index that is i wherever it counts
        // (i < NumLights) but not a constant, so that LightOn stays an
        // array of eight in the interface instead of shrinking to the four
        // entries a constant index reaches.
        int type = Lights[i].type;
        int sw = LightOn[min(i, max(NumLights - 1, 0))];
        bool on = i < NumLights && sw != 0 && type >= DIRECTIONAL && type <= SPOT;

        vec3 L = unit(type == DIRECTIONAL ? -Lights[i].direction.xyz
                                          : Lights[i].position.xyz - Position);

        // A spotlight lights only its cone, and only the front half-space
        // counts whatever the cutoff. Its falloff is used for spotlights
        // alone, and only inside the cone, where its base is positive.
        float spotCos = -dot(L, unit(Lights[i].direction.xyz));
        bool lit = type != SPOT || spotCos > max(cos(radians(Lights[i].spotCutoff)), 0.0);
        float strength = type == SPOT ? pow(spotCos, Lights[i].spotExponent) : 1.0;

        // Diffuse and specular light only on the lit side; R = reflect(-L, N),
        // with N.L already at hand. The highlight's pow is used only for a
        // positive base: pow(0, 0) and negative bases are undefined.
        float NdotL = dot(N, L);
        float RdotV = dot(2.0 * NdotL * N - L, V);
        float highlight = NdotL > 0.0 && RdotV > 0.0 ? pow(RdotV, shininess) : 0.0;
        vec3 light = Lights[i].ambient.rgb * matAmbient
                   + Lights[i].diffuse.rgb * matDiffuse * max(NdotL, 0.0)
                   + Lights[i].specular.rgb * matSpecular * highlight;

        // A select, not a product: the pow of an unused base may be NaN.
        color += on && lit ? strength * light : vec3(0.0);
    }

    FragColor = vec4(color, 1.0);
}
