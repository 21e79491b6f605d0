// SPDX-License-Identifier: MIT
// lab/markers.h: where the lights are (key L). For each light that is on, in
// its diffuse colour: a small cross at a point light's or a spotlight's
// position; for a spotlight also its axis and the ring where its cone meets
// the table top; for a directional light an arrow along its direction.
// Drawn as lines by a shader pair of their own, lab/markers.vert and
// lab/markers.frag, from the records in Lights as they are in that frame.
#ifndef LAB_MARKERS_H
#define LAB_MARKERS_H

#include <vector>

#include "lighting.h"
#include "utils.h"

// Shows or hides the markers. Hidden, they cost no GL call at all; their
// pair is built the first time they are shown.
void markers_toggle();
bool markers_shown();

// Draws the markers over the frame's picture with its matrices, when shown.
void markers_draw();

// One end of a marker's line: a world point and its colour.
struct MarkerPoint
{
    GLfloat x, y, z;
    GLfloat r, g, b;
};

// The lines of the markers of `count` lights (on[i] 0 for a light that is
// switched off), two points a line, as markers_draw sends them to GL.
std::vector<MarkerPoint> marker_lines(const LightProperties* lights, const GLint* on, GLuint count);

#endif
