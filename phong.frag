#version 330 core
// phong.frag: per-fragment Phong lighting in world space. Every light that
// is switched on adds ambient, diffuse and specular light, reflected by the
// material the draw selects. phong.vert hands on all that the lights and
// the material contribute alike to every fragment of a draw; only the
// lights' ambient colour is still read here.

// The light block as phong.vert declares it; see there.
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

layout(std140) uniform LightBuffer {
    LightProperties Lights[4];
};

// See phong.vert.
in vec3 Normal;
in vec3 ToViewer;
in vec4 ToLights[4];
flat in float Cutoffs[4];
flat in float Falloffs[4];
flat in vec3 MatAmbient;
flat in vec3 Diffuses[4];
flat in vec3 Speculars[4];
flat in float Shininess;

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
    vec3 V = unit(ToViewer);
    float NdotV = dot(N, V);

    // Mesa's software renderer runs every instruction of this loop for every
    // fragment, on both sides of every branch. So the loop has a fixed bound
    // (it unrolls), nothing is skipped with continue, and each light's share
    // is chosen with one select at the end.
    vec3 color = vec3(0.0);
    for (int i = 0; i < Lights.length(); i++) {
        // One inverse square root gives both L and the cosine of the angle
        // off the spot axis; a zero vector gives zero for both.
        float len2 = dot(ToLights[i].xyz, ToLights[i].xyz);
        float inverseLength = len2 > 0.0 ? inversesqrt(len2) : 0.0;
        vec3 L = ToLights[i].xyz * inverseLength;
        float spotCos = ToLights[i].w * inverseLength;

        // Inside the cone a spotlight's cosine is positive, the base its
        // falloff's pow needs.
        bool lit = spotCos > Cutoffs[i];
        float strength = Falloffs[i] != 0.0 ? pow(spotCos, Falloffs[i]) : 1.0;

        // Diffuse and specular light only on the lit side. R = reflect(-L, N)
        // = 2 (N.L) N - L, so R.V = 2 (N.L)(N.V) - L.V, with N.V shared by
        // every light. The highlight's pow is used only for a positive base:
        // pow(0, 0) and negative bases are undefined.
        float NdotL = dot(N, L);
        float RdotV = 2.0 * NdotL * NdotV - dot(L, V);
        float highlight = NdotL > 0.0 && RdotV > 0.0 ? pow(RdotV, Shininess) : 0.0;
        vec3 light = Lights[i].ambient.rgb * MatAmbient
                   + Diffuses[i] * max(NdotL, 0.0)
                   + Speculars[i] * highlight;

        // A select, not a product: the pow of an unused base may be NaN.
        color += lit ? strength * light : vec3(0.0);
    }

    FragColor = vec4(color, 1.0);
}
