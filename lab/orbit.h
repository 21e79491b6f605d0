// SPDX-License-Identifier: MIT
// lab/orbit.h: looking around the table. A left-button drag, the arrow keys
// and the wheel (or + and -) turn the camera around the table's centre and
// zoom the orthographic view; R returns to the scene's own camera. Until
// the first move the camera is exactly the scene's own: eye, center and up
// of Glowfield.cpp and its projection.
#ifndef LAB_ORBIT_H
#define LAB_ORBIT_H

#include "utils.h"
#include "vmath.h"

// The mouse, in window coordinates as GLFW reports them. Whoever owns the
// mouse first (the panel) hands on only what it leaves alone.
void orbit_mouse_button(GLFWwindow* window, int button, int action);
void orbit_cursor(GLFWwindow* window, double x, double y);
void orbit_scroll(double steps);   // the wheel's y offset: up zooms in

#ifdef __EMSCRIPTEN__
// The page's wheel, read from the canvas's own wheel events and handed to
// `scroll` in notches, up positive, as GLFW's scroll callback gets them on
// the desktop. Emscripten's GLFW passes the DOM's deltas on as they come
// (100 pixels a notch, and down positive) in some releases and as notches
// in others, so the page does not take its scroll callback.
void orbit_page_wheel(GLFWwindow* window, GLFWscrollfun scroll);
#endif

// The keys' steps: degrees around the vertical axis and up or down, and a
// zoom by one step in (+1) or out (-1).
void orbit_turn(GLfloat around, GLfloat up_by);
void orbit_zoom_step(int in);

// Back to the scene's own camera (key R).
void orbit_reset();

// True once the view has been turned or zoomed, until R.
bool orbit_moved();

// The projection of the moved view: the scene's orthographic volume (the
// shorter side 20 units, the longer one widened by xratio or yratio)
// scaled by the zoom, and deep enough for the whole table from any side.
vmath::mat4 orbit_projection(GLfloat xratio, GLfloat yratio);

#endif
