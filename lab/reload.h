// SPDX-License-Identifier: MIT
// lab/reload.h: the shader pair rebuilt while the program runs. The desktop
// rebuilds when a shader file's modification time or size changes (looked
// at a few times a second); the page writes its text into the same files
// (Emscripten's) and calls rebuild_program itself. A pair that does not build
// leaves the last good one drawing, and its problems show over the scene
// until a pair builds.
#ifndef LAB_RELOAD_H
#define LAB_RELOAD_H

#include <string>
#include <vector>

// Takes note of the shader files as they are now.
void set_up_reload();

// Builds ../phong.vert and ../phong.frag into a new program. When they
// build, it takes the old one's place, its names are looked up again and
// the lab's other parts re-apply their uniforms (on_new_program); true then.
// Otherwise the old program stays and the problems go to standard error,
// once, and over the scene.
bool rebuild_program();

// The problems of the last rebuild, one "FILE:LINE: MESSAGE" line per
// failing stage or link; empty since a pair built (or before any rebuild).
const std::vector<std::string>& shader_problems();

// Over the scene, while there are problems (ImGui's frame under way).
void draw_shader_problems();

// What the lab's other parts must set again in a new program.
void on_new_program(void (*apply)());

#endif
