// SPDX-License-Identifier: MIT
// lab/views.h: the term views of the lab (key T): the whole Phong sum, each
// of its three terms alone, and the normal as a colour, set through the
// uniforms TermWeights and ShowNormal of phong.frag.
#ifndef LAB_VIEWS_H
#define LAB_VIEWS_H

#include "utils.h"

// The views in the order T steps through them.
enum TermView { WholeSum, AmbientOnly, DiffuseOnly, SpecularOnly, NormalColour, NumTermViews };

TermView views_current();

// The view's name, as the window title and the panel show it: "the whole
// sum", "ambient only", "diffuse only", "specular only", "the normal".
const char* views_name(TermView view);

// Sets the current view's uniforms in `program` and leaves it in use. GL
// starts every uniform at 0, which would leave the picture black: call it
// once a program is linked, and again after every relink. Nothing for 0.
void views_apply(GLuint program);

// The next view (after the last, the first again), set in `program` and
// named in the window's title: "Glowfield: specular only"; the whole sum
// is plain "Glowfield", the title the program starts with.
void views_next(GLFWwindow* window, GLuint program);

#endif
