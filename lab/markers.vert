#version 330 core
// SPDX-License-Identifier: MIT
// markers.vert: carries each point of the lights' markers (lab/markers.cpp),
// given in world space, through the camera and the projection of the frame,
// as phong.vert carries the scene's.

uniform mat4 proj_matrix;
uniform mat4 cam_matrix;

in vec3 vPosition;   // world space
in vec3 vColour;     // the marker's light's diffuse colour

out vec3 Colour;

void main()
{
    gl_Position = proj_matrix * (cam_matrix * vec4(vPosition, 1.0));
    Colour = vColour;
}
