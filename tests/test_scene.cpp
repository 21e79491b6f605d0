// SPDX-License-Identifier: MIT
// The scene from the inside: the program's own source compiled into this
// test with its entry point renamed, so that the set-up, the frame, the
// callbacks and the animation step can be called against a real GL context
// (a hidden window on the test display) and their globals read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstring>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#define main glowfield_main
#include "../Glowfield.cpp"
#undef main

#include "gl_window.h"
#include "lab/reload.h"
#include "scene_tables.h"

namespace {

GLFWwindow* window = nullptr;

// An offscreen target, so that reading pixels back never depends on the
// hidden window's own framebuffer.
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
};
Target target;

void make_target(int w, int h)
{
    target.w = w;
    target.h = h;
    glGenFramebuffers(1, &target.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glGenRenderbuffers(1, &target.color);
    glBindRenderbuffer(GL_RENDERBUFFER, target.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.color);
    glGenRenderbuffers(1, &target.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
}

std::vector<unsigned char> read_pixels()
{
    std::vector<unsigned char> px(4 * target.w * target.h);
    glReadPixels(0, 0, target.w, target.h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// Counts the pixels that are not the clear grey (0.4 -> 102).
int drawn_pixels(const std::vector<unsigned char>& px)
{
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i] != 102 || px[i + 1] != 102 || px[i + 2] != 102)
            n++;
    return n;
}

std::vector<unsigned char> buffer_bytes(GLenum target_kind, GLuint buffer)
{
    glBindBuffer(target_kind, buffer);
    GLint size = 0;
    glGetBufferParameteriv(target_kind, GL_BUFFER_SIZE, &size);
    std::vector<unsigned char> bytes(size);
    if (size > 0)
        glGetBufferSubData(target_kind, 0, size, bytes.data());
    return bytes;
}

class Scene : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // glfwInit is idempotent: CreateWindow keeps this hint and the
        // window stays hidden. No assertions here: a failed suite set-up
        // would report its tests as skipped; SetUp fails each one instead.
        if (!glfwInit())
            return;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = CreateWindow("Glowfield");
        if (!window)
            return;
        init();
        make_target(640, 480);
        framebuffer_size_callback(window, 640, 480);
    }

    static void TearDownTestSuite() { glfwTerminate(); }

    // Every test starts from the state that start-up leaves.
    void SetUp() override
    {
        ASSERT_NE(window, nullptr) << "no GL window: " << NoDisplayMessage();
        while (glGetError() != GL_NO_ERROR) {
        }
        cube_slide = sphere_bounce = pyr_spin = GL_TRUE;
        for (GLuint i = 0; i < (GLuint)kMaxLights; i++)
            lightOn[i] = i < numLights ? 1 : 0;
        cube_pos = vec3(-6.0f, 0.5f, 0.0f);
        sphere_pos = vec3(0.0f, 1.0f, -0.5f);
        cube_dir = sphere_dir = 1.0f;
        pyr_ang = 0.0f;
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        framebuffer_size_callback(window, target.w, target.h);
    }
};

// ---------------------------------------------------------------- geometry

TEST_F(Scene, EveryObjectHoldsItsModelInItsBuffers)
{
    for (int obj = 0; obj < NumVAOs; obj++) {
        SCOPED_TRACE(objFiles[obj]);
        std::vector<vec4> v;
        std::vector<vec2> uv;
        std::vector<vec3> n;
        ASSERT_TRUE(loadOBJ(objFiles[obj], v, uv, n));
        ASSERT_GT(v.size(), 0u);
        ASSERT_EQ(v.size() % 3, 0u);

        EXPECT_EQ(numVertices[obj], (GLint)v.size());
        std::vector<unsigned char> pos = buffer_bytes(GL_ARRAY_BUFFER, ObjBuffers[obj][PosBuffer]);
        std::vector<unsigned char> nor = buffer_bytes(GL_ARRAY_BUFFER, ObjBuffers[obj][NormBuffer]);
        const size_t triangles = v.size() / 3;
        ASSERT_EQ(pos.size(), 48 * triangles);
        ASSERT_EQ(nor.size(), 36 * triangles);
        EXPECT_EQ(memcmp(pos.data(), v.data(), pos.size()), 0);
        EXPECT_EQ(memcmp(nor.data(), n.data(), nor.size()), 0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// ---------------------------------------------------------------- lights and materials

// Compares a buffer with the bytes it must hold, record by record, and
// names the first byte that differs in each record.
void expect_records(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want,
                    size_t record_size)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t base = 0; base < want.size(); base += record_size)
        for (size_t i = base; i < base + record_size; i++)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "record " << base / record_size << ", byte " << i - base << ": "
                              << int(got[i]) << " instead of " << int(want[i]);
                break;
            }
}

TEST_F(Scene, LightBufferHoldsEveryLightOfTheTableByteForByte)
{
    EXPECT_EQ(numLights, sizeof scene_lights / sizeof scene_lights[0]);
    for (GLuint i = 0; i < (GLuint)kMaxLights; i++)
        EXPECT_EQ(lightOn[i], i < numLights ? 1 : 0) << "lightOn[" << i << "]";

    std::vector<unsigned char> bytes = buffer_bytes(GL_UNIFORM_BUFFER, LightBuffers[LightBuffer]);
    ASSERT_EQ(bytes.size(), numLights * sizeof(LightProperties));
    EXPECT_EQ(memcmp(bytes.data(), Lights.data(), bytes.size()), 0);
    // Every byte of every record: the kinds, colours, positions, directions
    // and spot parameters, and zero bytes in the fillers and in a point
    // light's spot parameters.
    expect_records(bytes, tables::light_bytes(), sizeof(LightProperties));
}

TEST_F(Scene, MaterialBufferHoldsEveryMaterialOfTheTableByteForByte)
{
    std::vector<unsigned char> bytes =
        buffer_bytes(GL_UNIFORM_BUFFER, MaterialBuffers[MaterialBuffer]);
    ASSERT_EQ(bytes.size(), NumMaterials * sizeof(MaterialProperties));
    EXPECT_EQ(memcmp(bytes.data(), Materials.data(), bytes.size()), 0);
    // Brass still at index 0, then the plastics and wood; fillers zero.
    expect_records(bytes, tables::material_bytes(), sizeof(MaterialProperties));
    const GLint materials[NumVAOs] = {Wood, RedPlastic, WhitePlastic, Wood, Wood};
    for (int obj = 0; obj < NumVAOs; obj++)
        EXPECT_EQ(MaterialIdx[obj], materials[obj]);
}

// Rows may be added, but the demo's own four lights and four materials
// stay the first rows, with their values, in their order.
TEST_F(Scene, TheTablesBeginWithTheDemosLightsAndMaterials)
{
    const size_t lights = sizeof tables::demo_lights / sizeof tables::demo_lights[0];
    const size_t materials = sizeof tables::demo_materials / sizeof tables::demo_materials[0];
    ASSERT_GE(Lights.size(), lights);
    ASSERT_GE(Materials.size(), materials);
    EXPECT_EQ(memcmp(tables::light_bytes().data(), Lights.data(), lights * sizeof(LightProperties)), 0);
    for (size_t i = 0; i < lights; i++) {
        SCOPED_TRACE(testing::Message() << "light " << i << ", the " << scene_lights[i].name);
        const tables::DemoLight want = tables::demo_lights[i], got = tables::row_of(Lights[i]);
        EXPECT_EQ(got.type, want.type);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(got.ambient[k], want.ambient[k]) << "ambient " << k;
            EXPECT_EQ(got.diffuse[k], want.diffuse[k]) << "diffuse " << k;
            EXPECT_EQ(got.specular[k], want.specular[k]) << "specular " << k;
            EXPECT_EQ(got.position[k], want.position[k]) << "position " << k;
            EXPECT_EQ(got.direction[k], want.direction[k]) << "direction " << k;
        }
        EXPECT_EQ(got.spotCutoff, want.spotCutoff);
        EXPECT_EQ(got.spotExponent, want.spotExponent);
    }
    for (size_t j = 0; j < materials; j++) {
        SCOPED_TRACE(testing::Message() << "material " << j);
        const tables::DemoMaterial want = tables::demo_materials[j], got = tables::row_of(Materials[j]);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(got.ambient[k], want.ambient[k]) << "ambient " << k;
            EXPECT_EQ(got.diffuse[k], want.diffuse[k]) << "diffuse " << k;
            EXPECT_EQ(got.specular[k], want.specular[k]) << "specular " << k;
        }
        EXPECT_EQ(got.shininess, want.shininess);
    }
    const char* names[] = {"white point light", "red spotlight", "green spotlight", "blue spotlight"};
    for (size_t i = 0; i < lights; i++)
        EXPECT_STREQ(scene_lights[i].name, names[i]);
}

// ---------------------------------------------------------------- input

struct KeySwitch {
    int key;
    std::string name;
};

// The state a key may flip, as one comparable record: the three animation
// switches, then every entry of lightOn.
std::vector<int> switches()
{
    std::vector<int> s = {cube_slide, sphere_bounce, pyr_spin};
    for (GLint on : lightOn)
        s.push_back(on);
    return s;
}

// The keys that switch something, in the order of switches(): V, B, N,
// then the number key of each light.
std::vector<KeySwitch> switch_keys()
{
    std::vector<KeySwitch> keys = {{GLFW_KEY_V, "V"}, {GLFW_KEY_B, "B"}, {GLFW_KEY_N, "N"}};
    for (GLuint i = 0; i < numLights; i++)
        keys.push_back({GLFW_KEY_0 + (int)i, std::to_string(i)});
    return keys;
}

TEST_F(Scene, EachSwitchKeyFlipsItsOwnSwitchOncePerPress)
{
    const std::vector<KeySwitch> keys = switch_keys();
    const int mods[] = {0, GLFW_MOD_SHIFT, GLFW_MOD_CONTROL, GLFW_MOD_ALT | GLFW_MOD_SHIFT};
    for (size_t k = 0; k < keys.size(); k++) {
        for (int m : mods) {
            SCOPED_TRACE(keys[k].name + " mods " + std::to_string(m));
            std::vector<int> before = switches();
            key_callback(window, keys[k].key, 0, GLFW_PRESS, m);
            std::vector<int> after = switches();
            for (size_t s = 0; s < before.size(); s++) {
                if (s == k)
                    EXPECT_NE(after[s] != 0, before[s] != 0) << "switch " << s;
                else
                    EXPECT_EQ(after[s], before[s]) << "switch " << s;
            }
            // Holding and letting go change nothing more.
            key_callback(window, keys[k].key, 0, GLFW_REPEAT, m);
            key_callback(window, keys[k].key, 0, GLFW_RELEASE, m);
            EXPECT_EQ(switches(), after);
            // A second press flips it back.
            key_callback(window, keys[k].key, 0, GLFW_PRESS, m);
            EXPECT_EQ(switches(), before);
        }
    }
    EXPECT_FALSE(glfwWindowShouldClose(window));
}

TEST_F(Scene, LightKeysToggleBetweenOneAndZero)
{
    const GLuint last = numLights - 1;
    key_callback(window, GLFW_KEY_0 + (int)last, 0, GLFW_PRESS, 0);
    EXPECT_EQ(lightOn[last], 0);
    key_callback(window, GLFW_KEY_0 + (int)last, 0, GLFW_PRESS, 0);
    EXPECT_EQ(lightOn[last], 1);
    // Any non-zero value counts as on.
    lightOn[0] = 7;
    key_callback(window, GLFW_KEY_0, 0, GLFW_PRESS, 0);
    EXPECT_EQ(lightOn[0], 0);
}

TEST_F(Scene, OtherKeysChangeNothing)
{
    // The number keys of lights the scene does not have, then keys that
    // were never switches.
    std::vector<int> keys;
    for (int digit = (int)numLights; digit <= 9; digit++)
        keys.push_back(GLFW_KEY_0 + digit);
    for (int key : {GLFW_KEY_A, GLFW_KEY_SPACE, GLFW_KEY_KP_0, GLFW_KEY_KP_1, GLFW_KEY_F2, GLFW_KEY_ENTER,
                    GLFW_KEY_UNKNOWN})
        keys.push_back(key);
    std::vector<int> before = switches();
    for (int key : keys)
        for (int action : {GLFW_PRESS, GLFW_REPEAT, GLFW_RELEASE})
            key_callback(window, key, 0, action, 0);
    EXPECT_EQ(switches(), before);
    EXPECT_FALSE(glfwWindowShouldClose(window));
}

// The table the page shows: Esc, V, B and N, then one row per light, whose
// effect names that light, then the lighting lab's keys; no key twice.
TEST_F(Scene, KeyTableHasARowForEveryKeyAndNamesEachLight)
{
    std::vector<std::string> want = {"Esc", "V", "B", "N"};
    for (GLuint i = 0; i < numLights; i++)
        want.push_back(std::to_string(i));
    for (const char* lab : {"F1", "L", "T", "R", "Left", "Right", "Up", "Down", "+", "-"})
        want.push_back(lab);
    std::vector<std::string> labels;
    for (const KeyRow& row : keys)
        labels.push_back(row.label);
    EXPECT_EQ(labels, want);

    for (size_t a = 0; a < keys.size(); a++) {
        SCOPED_TRACE(keys[a].label);
        EXPECT_FALSE(keys[a].effect.empty());
        for (size_t b = a + 1; b < keys.size(); b++)
            EXPECT_NE(keys[a].key, keys[b].key) << "also " << keys[b].label;
    }
    for (GLuint i = 0; i < numLights; i++) {
        const KeyRow& row = keys[4 + i];
        EXPECT_EQ(row.key, GLFW_KEY_0 + (int)i);
        EXPECT_EQ(row.light, i);
        EXPECT_NE(row.effect.find(scene_lights[i].name), std::string::npos) << row.effect;
    }
}

// The README's Keys table has a row for each key of the table but the
// lights' (which share one): the lab's rows say what the key table says.
TEST_F(Scene, ReadmeKeysTableHasARowForEveryKey)
{
    std::ifstream in(std::string(GLOWFIELD_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in) << "no README.md";
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("| ", 0) == 0)
            rows.push_back(line);
    const size_t lab_from = 4 + numLights;
    for (size_t k = 0; k < keys.size(); k++) {
        if (keys[k].does == SwitchLight)
            continue;
        SCOPED_TRACE(keys[k].label);
        const std::string start = "| " + keys[k].label + " | ";
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const std::string& r) { return r.rfind(start, 0) == 0; });
        ASSERT_NE(row, rows.end()) << "no row " << start;
        if (k >= lab_from) {
            EXPECT_EQ(*row, start + keys[k].effect + " |");
        }
    }
}

TEST_F(Scene, EscapeClosesOnEveryAction)
{
    for (int action : {GLFW_PRESS, GLFW_REPEAT, GLFW_RELEASE}) {
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        std::vector<int> before = switches();
        key_callback(window, GLFW_KEY_ESCAPE, 0, action, GLFW_MOD_SHIFT);
        EXPECT_TRUE(glfwWindowShouldClose(window)) << "action " << action;
        EXPECT_EQ(switches(), before);
    }
}

TEST_F(Scene, FramebufferSizeSetsViewportAndStoredSize)
{
    framebuffer_size_callback(window, 800, 600);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    EXPECT_EQ(ww, 800);
    EXPECT_EQ(hh, 600);
}

// ---------------------------------------------------------------- animation

// Runs the animation at a steady frame time and records the path.
struct Path {
    float lo = INFINITY, hi = -INFINITY;
    int turns = 0;
};

Path run(float* coordinate, GLfloat* dir, int frames, double dT)
{
    Path p;
    for (int i = 0; i < frames; i++) {
        GLfloat d = *dir;
        animate(dT);
        p.lo = std::min(p.lo, *coordinate);
        p.hi = std::max(p.hi, *coordinate);
        if (*dir != d)
            p.turns++;
    }
    return p;
}

TEST_F(Scene, CubeAndSphereTravelBetweenTheirBounds)
{
    // Ten seconds at 100 frames a second: 3 units per second over a range
    // of 2 (cube) and 1.5 (sphere) units; the turns land on the bounds.
    Path cube = run(&cube_pos[2], &cube_dir, 1000, 0.01);
    EXPECT_GE(cube.lo, cube_z_lo);
    EXPECT_LE(cube.hi, cube_z_hi);
    EXPECT_NEAR(cube.lo, -1.5f, 0.031f);
    EXPECT_NEAR(cube.hi, 0.5f, 0.031f);
    EXPECT_NEAR(cube.turns, 15, 1);

    Path sphere = run(&sphere_pos[1], &sphere_dir, 1000, 0.01);
    EXPECT_GE(sphere.lo, sphere_y_lo);
    EXPECT_LE(sphere.hi, sphere_y_hi);
    EXPECT_NEAR(sphere.lo, 1.0f, 0.031f);
    EXPECT_NEAR(sphere.hi, 2.5f, 0.031f);
    EXPECT_NEAR(sphere.turns, 20, 1);
}

TEST_F(Scene, FirstTurnsComeWhereTheStartPositionsSay)
{
    // The cube starts at z = 0 heading for 0.5: its first turn comes after
    // a sixth of a second, on the bound's near side. The sphere starts on
    // its lower bound, heading up.
    pyr_spin = GL_FALSE;
    int frames = 0;
    while (cube_dir > 0.0f && frames < 1000) {
        animate(0.001);
        frames++;
        if (frames == 1) {
            EXPECT_EQ(sphere_dir, 1.0f);
        }
    }
    EXPECT_NEAR(frames, 167, 1);
    EXPECT_NEAR(cube_pos[2], 0.5f, 0.0031f);
    EXPECT_LE(cube_pos[2], 0.5f);
    EXPECT_GT(sphere_pos[1], 1.0f);
}

// One step of dT from a start on the stroke: where the point that moves at
// 3 units a second and is reflected at both bounds is then, and whither it
// heads. The cube slides in [-1.5, 0.5] (a round trip of 4 units), the
// sphere in [1, 2.5] (3 units).
struct Step {
    const char* what;
    bool sphere;
    float from, dir;
    double dT;
    float to, to_dir;
};

const Step kSteps[] = {
    {"no time", false, 0.0f, 1.0f, 0.0, 0.0f, 1.0f},
    {"no time, heading down", true, 2.0f, -1.0f, 0.0, 2.0f, -1.0f},
    {"a frame", false, 0.0f, 1.0f, 1.0 / 60, 0.05f, 1.0f},
    {"a frame down", false, 0.0f, -1.0f, 1.0 / 60, -0.05f, -1.0f},
    {"a frame up from the lower bound", true, 1.0f, 1.0f, 1.0 / 60, 1.05f, 1.0f},
    {"ends on the upper bound", false, -0.25f, 1.0f, 0.25, 0.5f, -1.0f},
    {"ends on the upper bound", true, 1.0f, 1.0f, 0.5, 2.5f, -1.0f},
    {"ends on the lower bound", true, 2.5f, -1.0f, 0.5, 1.0f, 1.0f},
    {"crosses the upper bound", false, 0.4f, 1.0f, 0.1, 0.3f, -1.0f},
    {"crosses the lower bound", false, -1.4f, -1.0f, 0.1, -1.3f, 1.0f},
    {"crosses the upper bound", true, 2.4f, 1.0f, 0.1, 2.3f, -1.0f},
    {"a long first frame", false, 0.0f, 1.0f, 0.7, -1.1f, -1.0f},
    {"one frame a second", false, 0.0f, 1.0f, 1.0, -1.0f, 1.0f},
    {"many strokes", false, 0.0f, 1.0f, 10.0, -1.0f, -1.0f},
    {"many strokes", true, 1.0f, 1.0f, 10.0, 1.0f, 1.0f},
    {"a five-minute stall", false, 0.0f, 1.0f, 300.0, 0.0f, 1.0f},
    {"a five-minute stall", true, 2.0f, -1.0f, 300.0, 2.0f, -1.0f},
    {"a day", false, -1.0f, -1.0f, 86400.0, -1.0f, -1.0f},
    {"a million seconds", true, 1.5f, 1.0f, 1e6, 1.5f, 1.0f},
};

TEST_F(Scene, EachStepReflectsAtBothBoundsForAnyFrameTime)
{
    pyr_spin = GL_FALSE;
    for (const Step& s : kSteps) {
        SCOPED_TRACE(std::string(s.sphere ? "sphere: " : "cube: ") + s.what);
        cube_slide = !s.sphere;
        sphere_bounce = s.sphere;
        float& at = s.sphere ? sphere_pos[1] : cube_pos[2];
        GLfloat& dir = s.sphere ? sphere_dir : cube_dir;
        at = s.from;
        dir = s.dir;
        animate(s.dT);
        EXPECT_NEAR(at, s.to, 1e-5f);
        EXPECT_EQ(dir, s.to_dir);
        EXPECT_GE(at, s.sphere ? sphere_y_lo : cube_z_lo);
        EXPECT_LE(at, s.sphere ? sphere_y_hi : cube_z_hi);
    }
}

TEST_F(Scene, NoFrameTimeEverTakesAnObjectOffItsStroke)
{
    // Ordinary frames, long ones, stalls and a few that end on a bound, in
    // an order that starts every kind from every kind of place.
    const double steps[] = {1.0 / 60, 0.7, 300.0, 1.0 / 3, 0.5, 1.0 / 144, 4.0 / 3, 1e-9, 86400.0, 0.25, 2.0};
    for (int round = 0; round < 200; round++) {
        double dT = steps[(round * 7) % 11] * (1 + round % 3);
        animate(dT);
        ASSERT_GE(cube_pos[2], cube_z_lo) << "after step " << round << " of " << dT << " s";
        ASSERT_LE(cube_pos[2], cube_z_hi) << "after step " << round << " of " << dT << " s";
        ASSERT_GE(sphere_pos[1], sphere_y_lo) << "after step " << round << " of " << dT << " s";
        ASSERT_LE(sphere_pos[1], sphere_y_hi) << "after step " << round << " of " << dT << " s";
        ASSERT_TRUE(cube_dir == 1.0f || cube_dir == -1.0f);
        ASSERT_TRUE(sphere_dir == 1.0f || sphere_dir == -1.0f);
    }
}

TEST_F(Scene, AfterAStallFramesMoveOnAsUsual)
{
    // Five minutes bring the cube back to where it started, heading the
    // same way; the next frame then takes it 3 dT further.
    animate(300.0);
    EXPECT_NEAR(cube_pos[2], 0.0f, 1e-5f);
    EXPECT_EQ(cube_dir, 1.0f);
    animate(0.01);
    EXPECT_NEAR(cube_pos[2], 0.03f, 1e-5f);
    Path cube = run(&cube_pos[2], &cube_dir, 1000, 0.01);
    EXPECT_GE(cube.lo, cube_z_lo);
    EXPECT_LE(cube.hi, cube_z_hi);
    EXPECT_NEAR(cube.turns, 15, 1);
}

TEST_F(Scene, SpinWrapsOnlyAbove360)
{
    cube_slide = sphere_bounce = GL_FALSE;
    pyr_ang = 360.0f;
    animate(0.0);
    EXPECT_EQ(pyr_ang, 360.0f);
    pyr_ang = 359.5f;
    animate(1.0 / 360.0);  // one degree
    EXPECT_FLOAT_EQ(pyr_ang, 0.5f);
}

TEST_F(Scene, SwitchedOffAnimationsKeepTheirState)
{
    cube_slide = sphere_bounce = pyr_spin = GL_FALSE;
    cube_dir = -1.0f;
    animate(0.5);
    EXPECT_EQ(cube_pos[2], 0.0f);
    EXPECT_EQ(sphere_pos[1], 1.0f);
    EXPECT_EQ(pyr_ang, 0.0f);
    EXPECT_EQ(cube_dir, -1.0f);
    // Switched on again, the slide resumes in the direction it had.
    key_callback(window, GLFW_KEY_V, 0, GLFW_PRESS, 0);
    animate(0.1);
    EXPECT_LT(cube_pos[2], 0.0f);
}

// ---------------------------------------------------------------- one frame

void expect_uniform_matrix(GLint loc, const glm::mat4& want, float tol)
{
    GLfloat got[16];
    glGetUniformfv(program, loc, got);
    const float* w = glm::value_ptr(want);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got[i], w[i], tol) << "entry " << i;
}

TEST_F(Scene, ProjectionWidensAlongTheLongerSide)
{
    struct Case {
        int w, h;
        float half_x, half_y;
    };
    const Case cases[] = {
        {640, 480, 10.0f * 640.0f / 480.0f, 10.0f},
        {480, 640, 10.0f, 10.0f * 640.0f / 480.0f},
        {500, 500, 10.0f, 10.0f},
        {800, 600, 10.0f * 800.0f / 600.0f, 10.0f},
        {1, 1500, 10.0f, 15000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        framebuffer_size_callback(window, c.w, c.h);
        display();
        glm::mat4 proj = glm::ortho(-c.half_x, c.half_x, -c.half_y, c.half_y, -10.0f, 10.0f);
        expect_uniform_matrix(proj_mat_loc, proj, 1e-6f);
        glm::mat4 cam = glm::lookAt(glm::vec3(1, 1, 1), glm::vec3(0), glm::vec3(0, 1, 0));
        expect_uniform_matrix(camera_mat_loc, cam, 1e-6f);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Scene, FrameSendsSwitchesCountAndLastPlacement)
{
    key_callback(window, GLFW_KEY_1, 0, GLFW_PRESS, 0);
    pyr_ang = 30.0f;
    display();

    GLint count = 0;
    glGetUniformiv(program, num_lights_loc, &count);
    EXPECT_EQ(count, (GLint)numLights);
    for (GLuint i = 0; i < numLights; i++) {
        std::string name = "LightOn[" + std::to_string(i) + "]";
        GLint on = -1;
        glGetUniformiv(program, glGetUniformLocation(program, name.c_str()), &on);
        EXPECT_EQ(on, i == 1 ? 0 : 1) << name;
    }

    // The octahedron is drawn last: translated, then turned about y.
    glm::mat4 model = glm::translate(glm::mat4(1), glm::vec3(6, 1, -0.5f)) *
                      glm::rotate(glm::mat4(1), glm::radians(30.0f), glm::vec3(0, 1, 0));
    expect_uniform_matrix(model_mat_loc, model, 1e-5f);
    expect_uniform_matrix(norm_mat_loc, glm::transpose(glm::inverse(model)), 1e-5f);
    GLint material = -1;
    glGetUniformiv(program, material_loc, &material);
    EXPECT_EQ(material, WhitePlastic);

    // Switching a light off leaves its record in the buffer.
    std::vector<unsigned char> bytes = buffer_bytes(GL_UNIFORM_BUFFER, LightBuffers[LightBuffer]);
    ASSERT_EQ(bytes.size(), Lights.size() * sizeof(LightProperties));
    EXPECT_EQ(memcmp(bytes.data(), Lights.data(), bytes.size()), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Scene, FrameBindsBothBlocksToTheirPoints)
{
    display();
    GLint bound = 0, point = -1;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &bound);
    EXPECT_EQ((GLuint)bound, LightBuffers[LightBuffer]);
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &bound);
    EXPECT_EQ((GLuint)bound, MaterialBuffers[MaterialBuffer]);
    GLint64 size = 0;
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 0, &size);
    EXPECT_EQ(size, (GLint64)(Lights.size() * sizeof(LightProperties)));
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 1, &size);
    EXPECT_EQ(size, (GLint64)(Materials.size() * sizeof(MaterialProperties)));
    glGetActiveUniformBlockiv(program, lights_block_idx, GL_UNIFORM_BLOCK_BINDING, &point);
    EXPECT_EQ(point, 0);
    glGetActiveUniformBlockiv(program, materials_block_idx, GL_UNIFORM_BLOCK_BINDING, &point);
    EXPECT_EQ(point, 1);
}

TEST_F(Scene, FrameDrawsTheScene)
{
    display();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    std::vector<unsigned char> px = read_pixels();
    // The table and the objects cover a good part of the picture, and the
    // corners stay background.
    EXPECT_GT(drawn_pixels(px), target.w * target.h / 10);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(px[i], 102);
}

TEST_F(Scene, ZeroSizedFramebufferDrawsOnlyTheClearColour)
{
    const int sizes[][2] = {{0, 0}, {0, 480}, {640, 0}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        framebuffer_size_callback(window, s[0], s[1]);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);   // leave a mark the clear must remove
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.4f, 0.4f, 0.4f, 1.0f);
        display();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
    // Nothing but the clear colour in the whole target, and no projection
    // built from a division by zero.
    EXPECT_EQ(drawn_pixels(read_pixels()), 0);
    GLfloat proj[16];
    glGetUniformfv(program, proj_mat_loc, proj);
    for (float f : proj)
        EXPECT_TRUE(std::isfinite(f));

    // The first frame at a real size again draws normally.
    framebuffer_size_callback(window, target.w, target.h);
    display();
    EXPECT_GT(drawn_pixels(read_pixels()), target.w * target.h / 10);
}


// ---------------------------------------------------------------- the lab's views

// T steps the program's TermView through the views and back to 0, and a
// rebuilt program (a saved shader) shows the view the old one showed.
TEST_F(Scene, TermViewStepsAndFollowsARebuiltProgram)
{
    auto shown = [] {
        GLint view = -1;
        glGetUniformiv(program, glGetUniformLocation(program, "TermView"), &view);
        return view;
    };
    EXPECT_EQ(shown(), WholeSum) << "a program as it was linked";
    for (int view = AmbientOnly; view < NumTermViews; view++) {
        key_callback(window, GLFW_KEY_T, 0, GLFW_PRESS, 0);
        key_callback(window, GLFW_KEY_T, 0, GLFW_RELEASE, 0);
        EXPECT_EQ(views_current(), view);
        EXPECT_EQ(shown(), view);
    }
    // Back to diffuse only, then a new program.
    key_callback(window, GLFW_KEY_T, 0, GLFW_PRESS, 0);
    key_callback(window, GLFW_KEY_T, 0, GLFW_PRESS, 0);
    key_callback(window, GLFW_KEY_T, 0, GLFW_PRESS, 0);
    ASSERT_EQ(views_current(), DiffuseOnly);
    const GLuint old = program;
    ASSERT_TRUE(rebuild_program());
    ASSERT_NE(program, old);
    EXPECT_EQ(shown(), DiffuseOnly) << "the rebuilt program shows another view";
    for (int k = DiffuseOnly; k < NumTermViews; k++)
        key_callback(window, GLFW_KEY_T, 0, GLFW_PRESS, 0);
    EXPECT_EQ(shown(), WholeSum);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The points of the markers' lines in one colour.
std::vector<glm::vec3> points_in(const std::vector<MarkerPoint>& lines, const vec4& colour)
{
    std::vector<glm::vec3> points;
    for (const MarkerPoint& p : lines)
        if (p.r == colour[0] && p.g == colour[1] && p.b == colour[2])
            points.push_back({p.x, p.y, p.z});
    return points;
}

// A spotlight's circle on the table top widens with its cone, around where
// its axis meets the table, however the axis leans; a directional light
// has an arrow along its direction; a light switched off, or of kind OFF,
// has no marker. The lines follow the records as they are.
TEST_F(Scene, MarkersFollowTheLightsRecords)
{
    struct Case
    {
        glm::vec3 position, direction;
        float cutoff;
    };
    const Case cases[] = {
        {{-6, 4, 0}, {0, -1, 0}, 20}, {{-6, 4, 0}, {0, -1, 0}, 40}, {{2, 3, 1}, {0, -1, 0}, 10},
        {{0, 6, 0}, {0.3f, -1, 0.2f}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spot at " << c.position.x << " " << c.position.y << " " << c.position.z
                                        << ", cone " << c.cutoff);
        LightProperties spot = scene_lights[1].light;
        spot.position = vec4(c.position.x, c.position.y, c.position.z, 1);
        spot.direction = vec4(c.direction.x, c.direction.y, c.direction.z, 0);
        spot.spotCutoff = c.cutoff;
        const GLint on = 1;
        const std::vector<glm::vec3> points = points_in(marker_lines(&spot, &on, 1), spot.diffuse);
        ASSERT_FALSE(points.empty());
        // On the table: the circle's points, each on an edge ray of the cone.
        const glm::vec3 axis = glm::normalize(c.direction);
        const glm::vec3 hit = c.position + axis * (-c.position.y / axis.y);
        int on_table = 0;
        float nearest = 1e9f, farthest = 0;
        for (const glm::vec3& p : points) {
            if (std::fabs(p.y) > 1e-4f || glm::distance(p, hit) < 1e-3f)
                continue;
            ++on_table;
            const float angle = glm::degrees(std::acos(glm::dot(glm::normalize(p - c.position), axis)));
            EXPECT_NEAR(angle, c.cutoff, 0.01f) << "a point of the circle off the cone's edge";
            nearest = std::min(nearest, glm::distance(p, hit));
            farthest = std::max(farthest, glm::distance(p, hit));
        }
        EXPECT_GE(on_table, 16) << "no circle on the table";
        if (axis.y == -1.0f) {
            const float radius = c.position.y * std::tan(glm::radians(c.cutoff));
            EXPECT_NEAR(nearest, radius, 1e-3f);
            EXPECT_NEAR(farthest, radius, 1e-3f);
        }
    }

    LightProperties sun = scene_lights[0].light;
    sun.type = DIRECTIONAL;
    sun.direction = vec4(1, -2, 0, 0);
    const GLint on = 1, off = 0;
    const std::vector<glm::vec3> arrow = points_in(marker_lines(&sun, &on, 1), sun.diffuse);
    ASSERT_GE(arrow.size(), 2u);
    const glm::vec3 along = glm::normalize(arrow[1] - arrow[0]);
    EXPECT_NEAR(glm::dot(along, glm::normalize(glm::vec3(1, -2, 0))), 1.0f, 1e-4f) << "the arrow's shaft";

    EXPECT_TRUE(marker_lines(&sun, &off, 1).empty()) << "a light switched off";
    LightProperties none = scene_lights[2].light;
    none.type = OFF;
    EXPECT_TRUE(marker_lines(&none, &on, 1).empty()) << "a light of kind OFF";
}

}  // namespace
