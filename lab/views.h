// SPDX-License-Identifier: MIT
// lab/views.h: the term views of the lab (key T): the whole Phong sum, each
// of its three terms alone, and the normal as a colour, chosen by the
// uniform TermView of phong.frag.
#ifndef LAB_VIEWS_H
#define LAB_VIEWS_H

#include "utils.h"

// The views in the order T steps through them; each one's value is what
// phong.frag's TermView takes for it. GL starts every uniform at 0, the
// whole sum, so a program that nobody set shows the scene as it always did.
enum TermView { WholeSum, AmbientOnly, DiffuseOnly, SpecularOnly, NormalColour, NumTermViews };

TermView views_current();

// The view's name, as the window title and the panel show it: "the whole
// sum", "ambient only", "diffuse only", "specular only", "the normal".
const char* views_name(TermView view);

// Shows `view`: sets it in the scene's program, and in every program
// rebuilt after it, and names it in the window's title: "Glowfield:
// specular only"; the whole sum is plain "Glowfield", the title the program
// starts with.
void views_show(GLFWwindow* window, TermView view);

// The next view (after the last, the first again), shown as above.
void views_next(GLFWwindow* window);

#endif
