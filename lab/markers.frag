#version 330 core
// SPDX-License-Identifier: MIT
// markers.frag: a marker's line in its light's colour, unlit: the marker
// shows where the light is, not how it lights.

in vec3 Colour;

out vec4 FragColor;

void main()
{
    FragColor = vec4(Colour, 1.0);
}
