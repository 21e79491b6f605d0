// SPDX-License-Identifier: MIT
// lab/markers.cpp: the lights' markers, their lines and their drawing.
#include "lab/markers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

#include "lab/scene.h"
#include "vmath.h"

using namespace vmath;

namespace {

const GLfloat kTableTop = 0.0f;     // the height of the table's top
const GLfloat kCross = 0.3f;        // half an arm of a light's cross
const GLfloat kAxis = 2.0f;         // a spotlight's axis that misses the table
const GLfloat kFarthest = 40.0f;    // no ring or axis drawn further from its light
const int kRingSteps = 48;
const GLfloat kArrow = 4.0f, kBarb = 0.6f;
const vec3 kArrowHead = vec3(0.0f, 1.0f, 0.0f);   // over the table's centre

struct Lines
{
    std::vector<MarkerPoint>& points;
    vec3 colour;

    void add(vec3 a, vec3 b)
    {
        points.push_back({a[0], a[1], a[2], colour[0], colour[1], colour[2]});
        points.push_back({b[0], b[1], b[2], colour[0], colour[1], colour[2]});
    }
};

vec3 xyz(const vec4& v)
{
    return vec3(v[0], v[1], v[2]);
}

// A unit vector across `axis` (a unit vector), and one across both.
void across(vec3 axis, vec3& u, vec3& v)
{
    const vec3 helper = std::fabs(axis[1]) < 0.9f ? vec3(0.0f, 1.0f, 0.0f) : vec3(1.0f, 0.0f, 0.0f);
    u = normalize(cross(axis, helper));
    v = cross(axis, u);
}

// Where the ray from `from` along `dir` meets the table's plane, within
// reach; false when it never does (level, upwards, or from below).
bool on_table(vec3 from, vec3 dir, vec3& hit)
{
    if (!(from[1] > kTableTop) || !(dir[1] < 0.0f))
        return false;
    const GLfloat t = (kTableTop - from[1]) / dir[1];
    if (!(t <= kFarthest))
        return false;
    hit = from + dir * t;
    hit[1] = kTableTop;
    return true;
}

void cross_at(Lines& lines, vec3 p)
{
    lines.add(p - vec3(kCross, 0.0f, 0.0f), p + vec3(kCross, 0.0f, 0.0f));
    lines.add(p - vec3(0.0f, kCross, 0.0f), p + vec3(0.0f, kCross, 0.0f));
    lines.add(p - vec3(0.0f, 0.0f, kCross), p + vec3(0.0f, 0.0f, kCross));
}

// The axis down to the table (or a short stretch of it), and the ring of
// the cone's edge on the table: each edge ray that meets the table gives a
// point, and neighbouring points join. A cone that opens past the level
// (a wide or tilted one) meets the table in an open curve, drawn as far as
// it reaches; its half-angle counts up to 90 degrees, as in phong.frag.
void spot(Lines& lines, vec3 p, vec3 axis, GLfloat cutoff)
{
    vec3 end(0.0f);
    if (!on_table(p, axis, end))
        end = p + axis * kAxis;
    lines.add(p, end);

    const GLfloat half = std::min(std::max(cutoff, 0.0f), 90.0f) * 3.14159265358979f / 180.0f;
    if (!(half > 0.0f))
        return;
    vec3 u(0.0f), v(0.0f);
    across(axis, u, v);
    vec3 prev(0.0f);
    bool had_prev = false;
    for (int k = 0; k <= kRingSteps; ++k) {
        const GLfloat phi = 2.0f * 3.14159265358979f * (GLfloat)(k % kRingSteps) / (GLfloat)kRingSteps;
        const vec3 ray = axis * cosf(half) + (u * cosf(phi) + v * sinf(phi)) * sinf(half);
        vec3 hit(0.0f);
        const bool hits = on_table(p, ray, hit);
        if (hits && had_prev)
            lines.add(prev, hit);
        prev = hit;
        had_prev = hits;
    }
}

// An arrow along the light's direction, its head over the table.
void arrow(Lines& lines, vec3 dir)
{
    const vec3 tail = kArrowHead - dir * kArrow;
    lines.add(tail, kArrowHead);
    vec3 u(0.0f), v(0.0f);
    across(dir, u, v);
    const vec3 back = kArrowHead - dir * kBarb;
    const vec3 sides[] = {u, u * -1.0f, v, v * -1.0f};
    for (const vec3& side : sides)
        lines.add(kArrowHead, back + side * (0.5f * kBarb));
}

// A unit vector along v; false for one too short to have a direction.
bool unit(vec3 v, vec3& out)
{
    const GLfloat len = length(v);
    if (!(len > 1e-6f) || !std::isfinite(len))
        return false;
    out = v / len;
    return true;
}

// ---------------------------------------------------------------- GL

const char* const kVertexShader = "../lab/markers.vert";
const char* const kFragmentShader = "../lab/markers.frag";

bool shown = false;
bool set_up = false;
GLuint marker_program = 0, vao = 0, vbo = 0;
GLint proj_loc = -1, cam_loc = -1;

// The pair, its buffer and vertex array, made when first shown. A pair
// that does not build says why once, and no marker is drawn.
void set_up_markers()
{
    set_up = true;
    ShaderInfo shaders[] = {
        {GL_VERTEX_SHADER, kVertexShader, 0},
        {GL_FRAGMENT_SHADER, kFragmentShader, 0},
        {GL_NONE, NULL, 0},
    };
    marker_program = LoadShaders(shaders);
    if (marker_program == 0) {
        std::vector<std::string> problems = ShaderProblems(shaders);
        if (problems.empty())
            problems.push_back(std::string(kVertexShader) + " + " + kFragmentShader +
                               ": the markers' shader program could not be built");
        for (const std::string& problem : problems)
            fprintf(stderr, "%s\n", problem.c_str());
        return;
    }
    proj_loc = glGetUniformLocation(marker_program, "proj_matrix");
    cam_loc = glGetUniformLocation(marker_program, "cam_matrix");
    const GLint pos_loc = glGetAttribLocation(marker_program, "vPosition");
    const GLint colour_loc = glGetAttribLocation(marker_program, "vColour");

    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    if (pos_loc >= 0) {
        glVertexAttribPointer((GLuint)pos_loc, 3, GL_FLOAT, GL_FALSE, sizeof(MarkerPoint), (void*)0);
        glEnableVertexAttribArray((GLuint)pos_loc);
    }
    if (colour_loc >= 0) {
        glVertexAttribPointer((GLuint)colour_loc, 3, GL_FLOAT, GL_FALSE, sizeof(MarkerPoint),
                              (void*)offsetof(MarkerPoint, r));
        glEnableVertexAttribArray((GLuint)colour_loc);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace

std::vector<MarkerPoint> marker_lines(const LightProperties* lights, const GLint* on, GLuint count)
{
    std::vector<MarkerPoint> points;
    for (GLuint i = 0; i < count; ++i) {
        const LightProperties& light = lights[i];
        if (on[i] == 0 || light.type < DIRECTIONAL || light.type > SPOT)
            continue;
        Lines lines{points, xyz(light.diffuse)};
        const vec3 position = xyz(light.position);
        vec3 dir(0.0f);
        const bool has_dir = unit(xyz(light.direction), dir);
        if (light.type == DIRECTIONAL) {
            if (has_dir)
                arrow(lines, dir);
            continue;
        }
        cross_at(lines, position);
        if (light.type == SPOT && has_dir)
            spot(lines, position, dir, light.spotCutoff);
    }
    return points;
}

void markers_toggle()
{
    shown = !shown;
}

bool markers_shown()
{
    return shown;
}

void markers_draw()
{
    if (!shown)
        return;
    if (!set_up)
        set_up_markers();
    if (marker_program == 0)
        return;

    const std::vector<MarkerPoint> points = marker_lines(Lights.data(), lightOn, numLights);
    glUseProgram(marker_program);
    glUniformMatrix4fv(proj_loc, 1, GL_FALSE, proj_matrix);
    glUniformMatrix4fv(cam_loc, 1, GL_FALSE, camera_matrix);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(points.size() * sizeof(MarkerPoint)), points.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Over the scene, even where a light stands inside something.
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_LINES, 0, (GLsizei)points.size());
    glEnable(GL_DEPTH_TEST);
}
