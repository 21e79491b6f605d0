#version 410 core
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
    vec3 V = unit(EyePosition - Position);

    // Out-of-range indices from the program would read past the blocks.
    int m = clamp(Material, 0, Materials.length() - 1);
    vec3 matAmbient = Materials[m].ambient.rgb;
    vec3 matDiffuse = Materials[m].diffuse.rgb;
    vec3 matSpecular = Materials[m].specular.rgb;
    float shininess = Materials[m].shininess;

    vec3 color = vec3(0.0);
    int count = min(NumLights, Lights.length());
    for (int i = 0; i < count; i++) {
        int type = Lights[i].type;
        if (LightOn[i] == 0 || type < DIRECTIONAL || type > SPOT)
            continue;

        vec3 L = unit(type == DIRECTIONAL ? -Lights[i].direction.xyz
                                          : Lights[i].position.xyz - Position);

        // A spotlight lights only its cone; test that cheaply before the
        // falloff's pow. Only the front half-space counts, whatever the
        // cutoff, so pow never sees a base <= 0.
        float strength = 1.0;
        if (type == SPOT) {
            float spotCos = dot(-L, unit(Lights[i].direction.xyz));
            if (spotCos <= max(cos(radians(Lights[i].spotCutoff)), 0.0))
                continue;
            strength = pow(spotCos, Lights[i].spotExponent);
        }

        vec3 light = Lights[i].ambient.rgb * matAmbient;
        float NdotL = dot(N, L);
        if (NdotL > 0.0) {
            light += Lights[i].diffuse.rgb * matDiffuse * NdotL;
            // R = reflect(-L, N), with N.L already at hand.
            float RdotV = dot(2.0 * NdotL * N - L, V);
            if (RdotV > 0.0)
                light += Lights[i].specular.rgb * matSpecular * pow(RdotV, shininess);
        }
        color += strength * light;
    }

    FragColor = vec4(color, 1.0);
}
