// SPDX-License-Identifier: MIT
// lab/lab.cpp: the lighting lab's frame: Dear ImGui with its GLFW and
// OpenGL 3 back ends, made when the lab first has something to show, and
// run only in the frames where it has (the panel is open, or a shader
// message is up). The input that reaches ImGui, and the places of the
// controls for the tests.
#include "lab/lab.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "imgui.h"
#include "imgui_impl_glfw.h"
#include "imgui_impl_opengl3.h"

#include "lab/panel.h"
#include "lab/reload.h"

namespace {

GLFWwindow* lab_window = nullptr;
bool imgui_made = false;
bool shown_last_frame = false;

// A key pressed and released between two of ImGui's frames would never be
// seen down by a back end that reads key states (Debian 12's 1.86): the
// release waits until a frame has begun with the key down. Keys pressed
// since the last frame began, and the releases held back.
struct HeldKey
{
    int key, scancode, mods;
};
std::vector<int> pressed_since_frame;
std::vector<HeldKey> held_releases;

void let_go_held_keys()
{
    for (const HeldKey& k : held_releases)
        ImGui_ImplGlfw_KeyCallback(lab_window, k.key, k.scancode, GLFW_RELEASE, k.mods);
    held_releases.clear();
}

// The places of the last frame's controls, and what the file holds.
const char* places_file = nullptr;
std::string places, places_written;

// Whether the lab has anything to show this frame.
bool showing()
{
    return panel_open() || !shader_problems().empty();
}

void make_imgui()
{
    if (imgui_made)
        return;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Nothing of the panel is kept between runs: no imgui.ini in build/.
    io.IniFilename = nullptr;
    ImGui::StyleColorsDark();
    // The program's own callbacks hand ImGui the events (lab_takes_*), so
    // that it sees them only while the lab shows.
    ImGui_ImplGlfw_InitForOpenGL(lab_window, false);
#ifdef __EMSCRIPTEN__
    ImGui_ImplOpenGL3_Init(nullptr);   // the back end's own choice for WebGL
#else
    ImGui_ImplOpenGL3_Init("#version 150");   // a core context of 3.2 or later
#endif
    imgui_made = true;
}

// ImGui hears of a release whenever it runs, so that no button or key stays
// down in it while it sleeps; presses, wheels and characters only while the
// lab shows.
bool hears(int action)
{
    return imgui_made && (shown_last_frame || action == GLFW_RELEASE);
}

void char_callback(GLFWwindow* window, unsigned int c)
{
    if (imgui_made && shown_last_frame)
        ImGui_ImplGlfw_CharCallback(window, c);
}

void write_places()
{
    if (places_file == nullptr || places == places_written)
        return;
    // Whole or not at all: written aside, then put in place.
    const std::string aside = std::string(places_file) + ".new";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << places;
    }
    std::error_code error;
    std::filesystem::rename(aside, places_file, error);
    if (!error)
        places_written = places;
}

void note(const char* section, const char* name, ImVec2 lo, ImVec2 hi)
{
    if (places_file == nullptr)
        return;
    char line[64];
    std::snprintf(line, sizeof line, "\t%d\t%d\t%d\t%d\n", (int)lo.x, (int)lo.y, (int)hi.x, (int)hi.y);
    // A name is one field of one line, whatever a driver's message holds.
    std::string named = std::string(section) + "/" + name;
    for (char& c : named)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    places += named + line;
}

} // namespace

void set_up_lab(GLFWwindow* window)
{
    lab_window = window;
    const char* file = std::getenv("GLOWFIELD_LAB_PLACES");
    places_file = file != nullptr && *file != '\0' ? file : nullptr;
    // For scripts/panel_cost.sh, which counts frames with the panel open
    // and cannot press F1.
    const char* panel = std::getenv("GLOWFIELD_LAB_PANEL");
    if (panel != nullptr && std::string(panel) == "open")
        switch_panel();
    glfwSetCharCallback(window, char_callback);
    set_up_panel();
    set_up_reload();
}

bool lab_has_imgui()
{
    return imgui_made;
}

bool lab_takes_key(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    if (!hears(action))
        return false;
    const auto pressed = std::find(pressed_since_frame.begin(), pressed_since_frame.end(), key);
    if (action == GLFW_RELEASE && pressed != pressed_since_frame.end())
        held_releases.push_back({key, scancode, mods});
    else
        ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
    if (action == GLFW_PRESS && pressed == pressed_since_frame.end())
        pressed_since_frame.push_back(key);
    return shown_last_frame && ImGui::GetIO().WantCaptureKeyboard;
}

bool lab_takes_mouse_button(GLFWwindow* window, int button, int action, int mods)
{
    if (!hears(action))
        return false;
    ImGui_ImplGlfw_MouseButtonCallback(window, button, action, mods);
    // A release ends whatever its press began, the orbit's drag too: a press
    // that reached the scene before ImGui saw the pointer over the panel
    // would otherwise leave the view turning with every move.
    return action != GLFW_RELEASE && shown_last_frame && ImGui::GetIO().WantCaptureMouse;
}

bool lab_takes_scroll(GLFWwindow* window, double xoffset, double yoffset)
{
    if (!(imgui_made && shown_last_frame))
        return false;
    ImGui_ImplGlfw_ScrollCallback(window, xoffset, yoffset);
    return ImGui::GetIO().WantCaptureMouse;
}

void draw_lab()
{
    if (!showing()) {
        // Closed: no ImGui frame, no GL call.
        if (shown_last_frame) {
            places.clear();
            write_places();
        }
        shown_last_frame = false;
        if (imgui_made)
            let_go_held_keys();
        pressed_since_frame.clear();
        return;
    }
    make_imgui();
    if (!shown_last_frame)
        start_panel_clock();
    shown_last_frame = true;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    // This frame has seen every key pressed so far down.
    pressed_since_frame.clear();
    places.clear();

    if (panel_open())
        draw_panel();
    draw_shader_problems();
    // A field being typed in takes the keys from now on: a test waits for
    // this before it types, or its digits would reach the light switches.
    if (ImGui::GetIO().WantTextInput)
        note("panel", "typing", ImVec2(0.0f, 0.0f), ImVec2(0.0f, 0.0f));

    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    let_go_held_keys();
    write_places();
}

void take_down_lab()
{
    if (!imgui_made)
        return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    imgui_made = false;
}

void note_frame(const char* section, const char* name)
{
    const ImVec2 at = ImGui::GetCursorScreenPos();
    note(section, name, at, ImVec2(at.x + ImGui::CalcItemWidth(), at.y + ImGui::GetFrameHeight()));
}

void note_item(const char* section, const char* name)
{
    note(section, name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void note_window(const char* name)
{
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    note(name, "window", at, ImVec2(at.x + size.x, at.y + size.y));
}
