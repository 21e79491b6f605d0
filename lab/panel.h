// SPDX-License-Identifier: MIT
// lab/panel.h: the lighting lab's panel (F1): a section per light and per
// material of lighting.h's tables, the animations, Reset, and the frame's
// time. An edit writes the one record it changed into its buffer, there and
// then; without edits the buffers are never written.
#ifndef LAB_PANEL_H
#define LAB_PANEL_H

// Takes note of the switches and speeds the scene starts with, which Reset
// returns to.
void set_up_panel();

bool panel_open();

// Dear ImGui's frame is under way: the panel's window and its controls.
void draw_panel();

// Starts the frame time afresh (the panel was not drawn in the last frame).
void start_panel_clock();

// The lights, materials, switches and speeds of the tables, and whatever the
// other parts of the lab have added to Reset.
void reset_scene();

// The other parts of the lab add to the panel here: a section of their own,
// drawn after the scene's, and what Reset must also put back. Each takes a
// plain function, called with ImGui's frame under way (draw) or on Reset.
void add_panel_section(void (*draw)());
void add_to_reset(void (*reset)());

#endif
