// SPDX-License-Identifier: MIT
// lab/reload.cpp: the shader pair rebuilt while the program runs, and its
// problems shown over the scene.
#include "lab/reload.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "imgui.h"

#include "lab/lab.h"
#include "lab/scene.h"

namespace fs = std::filesystem;

namespace {

#ifndef __EMSCRIPTEN__
// How often the desktop looks at the shader files, in seconds: a save
// shows within a second, and no frame pays for a look.
const double kLookEvery = 0.25;
double next_look = 0.0;
#endif

// A file as a look sees it; a missing one is a state of its own, so that
// its return is a change too.
struct Stamp
{
    bool there = false;
    fs::file_time_type time{};
    std::uintmax_t size = 0;

    bool operator==(const Stamp& o) const { return there == o.there && time == o.time && size == o.size; }
};

Stamp stamp_of(const char* path)
{
    Stamp s;
    std::error_code error;
    s.time = fs::last_write_time(path, error);
    if (error)
        return Stamp();
    s.size = fs::file_size(path, error);
    if (error)
        return Stamp();
    s.there = true;
    return s;
}

Stamp stamps[2];
std::vector<std::string> problems;
std::vector<void (*)()> appliers;

} // namespace

void set_up_reload()
{
    stamps[0] = stamp_of(vertex_shader);
    stamps[1] = stamp_of(frag_shader);
}

void watch_shaders(double now)
{
#ifdef __EMSCRIPTEN__
    // The page rebuilds when its text changes, through rebuild_program.
    (void)now;
#else
    if (!(now >= next_look))
        return;
    next_look = now + kLookEvery;
    const Stamp now_vert = stamp_of(vertex_shader), now_frag = stamp_of(frag_shader);
    if (now_vert == stamps[0] && now_frag == stamps[1])
        return;
    stamps[0] = now_vert;
    stamps[1] = now_frag;
    rebuild_program();
#endif
}

bool rebuild_program()
{
    GLuint built = build_program(problems);
    if (built == 0)
        return false;
    glDeleteProgram(program);
    program = built;
    look_up_names();
    for (void (*apply)() : appliers)
        apply();
    return true;
}

const std::vector<std::string>& shader_problems()
{
    return problems;
}

void on_new_program(void (*apply)())
{
    appliers.push_back(apply);
}

void draw_shader_problems()
{
    if (problems.empty())
        return;
    const ImGuiIO& io = ImGui::GetIO();
    // At the bottom left, under everything the panel might cover, as wide as
    // the window allows.
    ImGui::SetNextWindowPos(ImVec2(8.0f, io.DisplaySize.y - 8.0f), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(io.DisplaySize.x - 16.0f, io.DisplaySize.y - 16.0f));
    ImGui::Begin("The shaders do not build", nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoMove);
    ImGui::PushTextWrapPos(io.DisplaySize.x - 40.0f);
    for (const std::string& problem : problems) {
        ImGui::TextUnformatted(problem.c_str());
        note_item("shader problems", problem.c_str());
    }
    ImGui::TextDisabled("The last pair that built draws meanwhile; the next save tries again.");
    ImGui::PopTextWrapPos();
    note_window("shader problems");
    ImGui::End();
}

#ifdef __EMSCRIPTEN__
// The page's shader editor: two text areas that hold the pair's text, a
// rebuild that goes through rebuild_program as a desktop save does, and the
// problems shown below them (as well as over the scene).
#include <fstream>
#include <sstream>

#include <emscripten.h>

namespace {

EM_JS(void, page_show_shader, (int stage, const char* path, const char* text), {
    if (Module.showShader)
        Module.showShader(stage, UTF8ToString(path), UTF8ToString(text));
});

EM_JS(void, page_show_problems, (int built, const char* text), {
    if (Module.showShaderProblems)
        Module.showShaderProblems(built, UTF8ToString(text));
});

} // namespace

// Hands the page each stage's file (0 the vertex, 1 the fragment stage):
// where the program reads it, which is where the page writes its text
// before a rebuild, and the text it holds now.
extern "C" EMSCRIPTEN_KEEPALIVE void glowfield_show_shaders()
{
    const char* const paths[] = {vertex_shader, frag_shader};
    for (int stage = 0; stage < 2; ++stage) {
        std::ifstream in(paths[stage], std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        page_show_shader(stage, paths[stage], text.str().c_str());
    }
}

// The page's Rebuild, once it has written the text areas into the files:
// 1 when the pair built and took over, 0 when the last good one draws on.
// Either way the page hears the problems, one line each (none when built).
extern "C" EMSCRIPTEN_KEEPALIVE int glowfield_rebuild()
{
    const bool built = rebuild_program();
    std::string text;
    for (const std::string& problem : shader_problems())
        text += problem + "\n";
    page_show_problems(built ? 1 : 0, text.c_str());
    return built ? 1 : 0;
}
#endif
