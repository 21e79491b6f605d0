// SPDX-License-Identifier: MIT
// lab/lab.h: the lighting lab as Glowfield.cpp sees it. Its set-up, the
// input it takes, its turn after the scene, and its end. While its panel is
// closed and no shader message shows, it draws nothing and makes no GL call.
#ifndef LAB_LAB_H
#define LAB_LAB_H

struct GLFWwindow;

// Once the buffers and the program exist.
void set_up_lab(GLFWwindow* window);

// Each is handed the event first and says whether it is the lab's: a key
// while a field of the panel is typed in, a button or the wheel over the
// panel.
bool lab_takes_key(GLFWwindow* window, int key, int scancode, int action, int mods);
bool lab_takes_mouse_button(GLFWwindow* window, int button, int action, int mods);
bool lab_takes_scroll(GLFWwindow* window, double xoffset, double yoffset);

// F1: opens the panel, or closes it.
void switch_panel();

// Rebuilds the program when a shader file has changed; looks at the files
// only when `now` (seconds, the frame clock) has passed the next look.
void watch_shaders(double now);

// The panel and the shader messages, over the scene just drawn.
void draw_lab();

// Before the window and its context go.
void take_down_lab();

// ---------------------------------------------------------------- within the lab

// Dear ImGui is running (its context and back ends made).
bool lab_has_imgui();

// Where a control of the panel stands, for tests that drive it with the
// mouse: with GLOWFIELD_LAB_PLACES naming a file, the lab writes there
// "NAME<tab>LEFT<tab>TOP<tab>RIGHT<tab>BOTTOM" lines in window pixels, one
// per control it drew in the last frame (none while it shows nothing).
// note_frame: the frame of the control about to be drawn (its label left
// out); note_item: the item just drawn; note_window: the window being
// drawn, as "NAME/window" (the size it had in the last frame). Besides the
// controls: "panel/typing" while a field is typed in (the keys are then
// ImGui's), and "shader problems/LINE" for each line of the shader message.
void note_frame(const char* section, const char* name);
void note_item(const char* section, const char* name);
void note_window(const char* name);

#endif
