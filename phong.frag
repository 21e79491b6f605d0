#version 330 core
// SPDX-License-Identifier: MIT
// phong.frag: per-fragment Phong lighting in world space. Every light that
// is switched on adds the ambient, diffuse and specular light that the
// draw's material (handed on by phong.vert) reflects; a spotlight only
// inside its cone, fading towards the cone's edge.

// The scene's lights: as many as the rows of scene_lights in lighting.h.
const int LightCount = 4;

// The kinds of LightType in lighting.h.
const int OFF = 0;
const int DIRECTIONAL = 1;
const int POINT = 2;
const int SPOT = 3;

// The light block reads, byte for byte, the LightProperties records of
// lighting.h.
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

layout(std140) uniform LightBuffer {
    LightProperties Lights[LightCount];
};

uniform int NumLights;       // the lights in use, from the first
uniform int LightOn[8];      // 0 off, anything else on

// What the picture shows (the lab's key T, lab/views.h): the lit scene, or
// with this view the normal as a colour. phong.vert keeps only the term of
// the sum that a term view shows.
const int NORMAL_COLOUR = 4;
uniform int TermView;

// From phong.vert.
in vec3 Normal;
in vec3 ToViewer;
in vec4 ToLights[LightCount];
flat in vec3 MaterialAmbient;
flat in vec3 MaterialDiffuse;
flat in vec3 MaterialSpecular;
flat in float MaterialShininess;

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

    vec3 color = vec3(0.0);
    for (int i = 0; i < LightCount; i++) {
        // Lights past the count the program sends, switched off, or of no
        // kind add nothing.
        int type = Lights[i].type;
        bool on = i < NumLights && LightOn[i] != 0 && type >= DIRECTIONAL && type <= SPOT;

        // L, the unit vector towards the light.
        float len2 = dot(ToLights[i].xyz, ToLights[i].xyz);
        float inverseLength = len2 > 0.0 ? inversesqrt(len2) : 0.0;
        vec3 L = ToLights[i].xyz * inverseLength;

        // A spotlight lights only inside its cone (and never behind itself),
        // brightest along its axis: cos(angle off the axis)^spotExponent.
        float strength = 1.0;
        if (type == SPOT) {
            float spotCos = ToLights[i].w * inverseLength;
            float cutoff = max(cos(radians(Lights[i].spotCutoff)), 0.0);
            strength = spotCos > cutoff ? pow(spotCos, Lights[i].spotExponent) : 0.0;
        }

        // Diffuse light: Lambert's cosine N.L. Specular light: the mirror
        // direction R = reflect(-L, N) seen from V, (R.V)^shininess, only on
        // the lit side. R.V = 2 (N.L)(N.V) - L.V; pow of a base that is not
        // positive is undefined, so such a highlight is 0.
        float NdotL = dot(N, L);
        float RdotV = 2.0 * NdotL * NdotV - dot(L, V);
        float highlight = NdotL > 0.0 && RdotV > 0.0 ? pow(RdotV, MaterialShininess) : 0.0;

        vec3 ambient = Lights[i].ambient.rgb * MaterialAmbient;
        vec3 diffuse = (Lights[i].diffuse.rgb * MaterialDiffuse) * max(NdotL, 0.0);
        vec3 specular = (Lights[i].specular.rgb * MaterialSpecular) * highlight;
        if (on)
            color += strength * (ambient + diffuse + specular);
    }

    // The normal as a colour: each axis from -1..1 to 0..1.
    FragColor = TermView == NORMAL_COLOUR ? vec4(0.5 * N + 0.5, 1.0) : vec4(color, 1.0);
}
