// SPDX-License-Identifier: MIT
// lab/panel.cpp: the lighting lab's panel. Each control stands next to the
// value it changes: the records of Lights and Materials (in lighting.h's
// row order, titled with the rows' names, within lighting.h's ranges), the
// light switches of the number keys, and the animations' switches and
// speeds of V, B and N.
#include "lab/panel.h"

#include <cstddef>
#include <vector>

#include "imgui.h"

#include "lab/lab.h"
#include "lab/scene.h"
#include "lab/views.h"

namespace {

// Not `open`: the page's C library declares one.
bool is_open = false;

// What the scene starts with, besides the tables: Reset returns to it.
struct Start
{
    GLboolean cube_slide, sphere_bounce, pyr_spin;
    GLfloat cube_slps, sphere_bps, pyr_dps;
};
Start start;

std::vector<void (*)()> sections, resets;

// The frame time, averaged over the last frames the panel was drawn in.
const int kFrames = 60;
double frame_at[kFrames];
int frames = 0;

// Writes one record into its buffer: the bytes of that record alone.
void write_light(size_t i)
{
    glBindBuffer(GL_UNIFORM_BUFFER, LightBuffers[0]);
    glBufferSubData(GL_UNIFORM_BUFFER, (GLintptr)(i * sizeof(LightProperties)), sizeof(LightProperties), &Lights[i]);
}

void write_material(size_t i)
{
    glBindBuffer(GL_UNIFORM_BUFFER, MaterialBuffers[0]);
    glBufferSubData(GL_UNIFORM_BUFFER, (GLintptr)(i * sizeof(MaterialProperties)), sizeof(MaterialProperties),
                    &Materials[i]);
}

// A GLboolean switch as a check box.
bool switch_box(const char* section, const char* label, GLboolean& value)
{
    bool on = value != GL_FALSE;
    note_frame(section, label);
    if (!ImGui::Checkbox(label, &on))
        return false;
    value = on ? GL_TRUE : GL_FALSE;
    return true;
}

// One light's section: true when its record changed.
bool light_controls(const char* name, LightProperties& light, GLint& on)
{
    bool changed = false;
    bool lit = on != 0;
    note_frame(name, "on");
    if (ImGui::Checkbox("on", &lit))
        on = lit ? 1 : 0;
    note_frame(name, "kind");
    changed |= ImGui::Combo("kind", &light.type, light_type_names, IM_ARRAYSIZE(light_type_names));
    note_frame(name, "ambient");
    changed |= ImGui::ColorEdit3("ambient", &light.ambient[0]);
    note_frame(name, "diffuse");
    changed |= ImGui::ColorEdit3("diffuse", &light.diffuse[0]);
    note_frame(name, "specular");
    changed |= ImGui::ColorEdit3("specular", &light.specular[0]);
    note_frame(name, "position");
    changed |= ImGui::DragFloat3("position", &light.position[0], 0.05f, -kPositionMax, kPositionMax, "%.2f");
    note_frame(name, "direction");
    changed |= ImGui::SliderFloat3("direction", &light.direction[0], -kDirectionMax, kDirectionMax, "%.2f");
    note_frame(name, "cone half-angle");
    changed |= ImGui::SliderFloat("cone half-angle", &light.spotCutoff, 0.0f, kSpotCutoffMax, "%.1f degrees");
    note_frame(name, "falloff exponent");
    changed |= ImGui::SliderFloat("falloff exponent", &light.spotExponent, 0.0f, kExponentMax, "%.1f");
    return changed;
}

bool material_controls(const char* name, MaterialProperties& material)
{
    bool changed = false;
    note_frame(name, "ambient");
    changed |= ImGui::ColorEdit3("ambient", &material.ambient[0]);
    note_frame(name, "diffuse");
    changed |= ImGui::ColorEdit3("diffuse", &material.diffuse[0]);
    note_frame(name, "specular");
    changed |= ImGui::ColorEdit3("specular", &material.specular[0]);
    note_frame(name, "shininess");
    changed |= ImGui::SliderFloat("shininess", &material.shininess, 0.0f, kExponentMax, "%.1f");
    return changed;
}

// One animation: its switch (the key's) and its speed, up to three times
// the scene's own.
void animation_controls(const char* label, GLboolean& running, const char* speed_label, GLfloat& speed,
                        GLfloat own_speed, const char* format)
{
    switch_box("animations", label, running);
    note_frame("animations", speed_label);
    ImGui::SliderFloat(speed_label, &speed, 0.0f, 3.0f * own_speed, format);
}

} // namespace

void set_up_panel()
{
    start = {cube_slide, sphere_bounce, pyr_spin, cube_slps, sphere_bps, pyr_dps};
}

bool panel_open()
{
    return is_open;
}

void switch_panel()
{
    is_open = !is_open;
}

void start_panel_clock()
{
    frames = 0;
}

void reset_scene()
{
    for (size_t i = 0; i < Lights.size() && i < (size_t)kSceneLightCount; i++)
        Lights[i] = scene_lights[i].light;
    for (size_t i = 0; i < Materials.size() && i < (size_t)NumMaterials; i++)
        Materials[i] = scene_materials[i];
    glBindBuffer(GL_UNIFORM_BUFFER, LightBuffers[0]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, Lights.size() * sizeof(LightProperties), Lights.data());
    glBindBuffer(GL_UNIFORM_BUFFER, MaterialBuffers[0]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, Materials.size() * sizeof(MaterialProperties), Materials.data());
    for (GLuint i = 0; i < numLights; i++)
        lightOn[i] = 1;
    cube_slide = start.cube_slide;
    sphere_bounce = start.sphere_bounce;
    pyr_spin = start.pyr_spin;
    cube_slps = start.cube_slps;
    sphere_bps = start.sphere_bps;
    pyr_dps = start.pyr_dps;
    for (void (*reset)() : resets)
        reset();
}

void add_panel_section(void (*draw)())
{
    sections.push_back(draw);
}

void add_to_reset(void (*reset)())
{
    resets.push_back(reset);
}

void draw_panel()
{
    const ImGuiIO& io = ImGui::GetIO();
    // At the right edge, as tall as the window, the first time it opens.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 8.0f, 8.0f), ImGuiCond_FirstUseEver, ImVec2(1.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(330.0f, io.DisplaySize.y - 16.0f), ImGuiCond_FirstUseEver);
    ImGui::Begin("Lighting lab (F1)");
    note_window("panel");

    // The frame time over the frames this panel has seen, up to the last 60.
    frame_at[frames % kFrames] = ImGui::GetTime();
    frames++;
    if (frames >= 2) {
        const int span = frames < kFrames ? frames - 1 : kFrames - 1;
        const double seconds = (frame_at[(frames - 1) % kFrames] - frame_at[(frames - 1 - span) % kFrames]) / span;
        ImGui::Text("%.2f ms a frame, %.1f frames a second", 1000.0 * seconds, seconds > 0.0 ? 1.0 / seconds : 0.0);
    } else {
        ImGui::Text("measuring the frame time...");
    }
    note_item("panel", "frame time");
    ImGui::Text("View (T): %s", views_name(views_current()));
    note_item("panel", "view");

    if (ImGui::Button("Reset"))
        reset_scene();
    note_item("panel", "Reset");

    ImGui::PushItemWidth(-120.0f);   // room for the labels on the right
    for (size_t i = 0; i < Lights.size() && i < (size_t)kSceneLightCount; i++) {
        const char* name = scene_lights[i].name;
        ImGui::PushID((int)i);
        const bool shown = ImGui::CollapsingHeader(name);
        note_item(name, "header");
        if (shown && light_controls(name, Lights[i], lightOn[i]))
            write_light(i);
        ImGui::PopID();
    }
    for (size_t i = 0; i < Materials.size() && i < (size_t)NumMaterials; i++) {
        const char* name = material_names[i];
        ImGui::PushID(kMaxLights + (int)i);
        const bool shown = ImGui::CollapsingHeader(name);
        note_item(name, "header");
        if (shown && material_controls(name, Materials[i]))
            write_material(i);
        ImGui::PopID();
    }
    const bool animations = ImGui::CollapsingHeader("animations");
    note_item("animations", "header");
    if (animations) {
        animation_controls("cube slides (V)", cube_slide, "cube's speed", cube_slps, start.cube_slps,
                           "%.2f units a second");
        animation_controls("sphere bounces (B)", sphere_bounce, "sphere's speed", sphere_bps, start.sphere_bps,
                           "%.2f units a second");
        animation_controls("octahedron spins (N)", pyr_spin, "octahedron's speed", pyr_dps, start.pyr_dps,
                           "%.0f degrees a second");
    }
    for (void (*draw)() : sections)
        draw();
    ImGui::PopItemWidth();
    ImGui::End();
}
