#version 330 core
// SPDX-License-Identifier: MIT
// constant.frag: one flat colour per fragment; see constant.vert.

flat in vec4 Colour;

out vec4 FragColor;

void main()
{
    FragColor = Colour;
}
