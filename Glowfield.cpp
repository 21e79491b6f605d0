// SPDX-License-Identifier: MIT
// Glowfield.cpp: the scene, its frame loop and its input.
//
// A table of wood with a sliding cube, a bouncing red sphere and a spinning
// white octahedron on it, lit per pixel by a white point light and a red, a
// green and a blue spotlight. The file reads top to bottom: the scene state,
// then set-up (geometry, lights, materials), then one frame, then input, then
// the frame loop (the desktop's own, or the browser's), then main.
//
// Run it from build/: the models and shaders are found at "../models/" and
// "../phong.*" relative to the working directory. In the browser they are
// packed into the page at those same paths, and the browser runs the frames.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "utils.h"
#include "lighting.h"
#include "objloader.h"
#include "vmath.h"
#include "lab/lab.h"
#include "lab/markers.h"
#include "lab/orbit.h"
#include "lab/scene.h"
#include "lab/views.h"

using namespace vmath;

// ---------------------------------------------------------------- objects

enum VAO_IDs { Cube, Sphere, Octahedron, Circle, Cylinder, NumVAOs };
enum ObjBuffer_IDs { PosBuffer, NormBuffer, NumObjBuffers };

GLuint VAOs[NumVAOs];
GLuint ObjBuffers[NumVAOs][NumObjBuffers];
GLint numVertices[NumVAOs];          // three per triangle; 0 if the model was not read
GLint posCoords = 4;                 // x, y, z, w per position
GLint normCoords = 3;                // x, y, z per normal

const char* objFiles[NumVAOs] = {
    "../models/cube.obj",
    "../models/sphere.obj",
    "../models/octahedron.obj",
    "../models/half_circle.obj",
    "../models/cylinder.obj",
};

// ---------------------------------------------------------------- lights and materials

enum LightBuffer_IDs { LightBuffer, NumLightBuffers };
enum MaterialBuffer_IDs { MaterialBuffer, NumMaterialBuffers };

std::vector<LightProperties> Lights;        // in the shader's light order
std::vector<MaterialProperties> Materials;  // in MaterialNames order (lighting.h)
GLuint numLights = 0;
GLint lightOn[kMaxLights] = {0};  // by light index: 1 on, 0 off; key i switches entry i

// Both placements of the cube (the slab and the small cube) are wood.
GLint MaterialIdx[NumVAOs] = {Wood, RedPlastic, WhitePlastic, Wood, Wood};

GLuint LightBuffers[NumLightBuffers];
GLuint MaterialBuffers[NumMaterialBuffers];

// ---------------------------------------------------------------- shader program

const char* vertex_shader = "../phong.vert";
const char* frag_shader = "../phong.frag";
GLuint program = 0;

// Looked up whenever a program is built and never checked: a name the
// program lacks stays -1 (or GL_INVALID_INDEX) and GL ignores or rejects
// its uses.
GLuint vPos = 0, vNorm = 0;
GLuint camera_mat_loc = 0, model_mat_loc = 0, proj_mat_loc = 0, norm_mat_loc = 0;
GLuint material_loc = 0, num_lights_loc = 0, eye_loc = 0, light_on_loc = 0;
GLuint lights_block_idx = 0, materials_block_idx = 0;

// ---------------------------------------------------------------- camera and matrices

vec3 eye = vec3(1.0f, 1.0f, 1.0f);
vec3 center = vec3(0.0f, 0.0f, 0.0f);
vec3 up = vec3(0.0f, 1.0f, 0.0f);
vec3 axis = vec3(0.0f, 1.0f, 0.0f);   // every placement turns about the vertical
GLfloat cube_angle = 0.0f;            // the slabs' turn; nothing changes it

// Rewritten every frame; zero (static storage) until the first one.
mat4 proj_matrix;
mat4 camera_matrix;
mat4 model_matrix;
mat4 normal_matrix;

GLint ww = 0, hh = 0;                 // framebuffer size in pixels

// ---------------------------------------------------------------- animation

GLdouble elTime = 0.0;                // clock at the previous frame

vec3 cube_pos = vec3(-6.0f, 0.5f, 0.0f);   // slides along z in [cube_z_lo, cube_z_hi]
const GLfloat cube_z_lo = -1.5f, cube_z_hi = 0.5f;
GLboolean cube_slide = GL_TRUE;
GLfloat cube_dir = 1.0f;
GLfloat cube_slps = 3.0f;                  // units per second

vec3 sphere_pos = vec3(0.0f, 1.0f, -0.5f); // bounces along y in [sphere_y_lo, sphere_y_hi]
const GLfloat sphere_y_lo = 1.0f, sphere_y_hi = 2.5f;
GLboolean sphere_bounce = GL_TRUE;
GLfloat sphere_dir = 1.0f;
GLfloat sphere_bps = 3.0f;                 // units per second

vec3 pyr_pos = vec3(6.0f, 1.0f, -0.5f);    // spins about the vertical
GLboolean pyr_spin = GL_TRUE;
GLfloat pyr_ang = 0.0f;
GLfloat pyr_dps = 360.0f;                  // degrees per second

// ================================================================ set-up

void load_object(GLuint obj);

void build_geometry()
{
    glGenVertexArrays(NumVAOs, VAOs);

    load_object(Cube);
    load_object(Sphere);
    load_object(Octahedron);
    load_object(Circle);
    load_object(Cylinder);
}

// Reads one model into its vertex array's position and normal buffers. A
// model that fails to load leaves empty buffers and draws as nothing; the
// reader has already said why.
void load_object(GLuint obj)
{
    std::vector<vec4> vertices;
    std::vector<vec2> uvCoords;   // read, never uploaded
    std::vector<vec3> normals;

    loadOBJ(objFiles[obj], vertices, uvCoords, normals);
    numVertices[obj] = (GLint)vertices.size();

    glGenBuffers(NumObjBuffers, ObjBuffers[obj]);
    glBindVertexArray(VAOs[obj]);

    glBindBuffer(GL_ARRAY_BUFFER, ObjBuffers[obj][PosBuffer]);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)posCoords * numVertices[obj] * sizeof(GLfloat),
                 vertices.data(), GL_STATIC_DRAW);

    glBindBuffer(GL_ARRAY_BUFFER, ObjBuffers[obj][NormBuffer]);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)normCoords * numVertices[obj] * sizeof(GLfloat),
                 normals.data(), GL_STATIC_DRAW);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The attribute locations are only known once the program is linked, after
// the geometry was built, so each draw records them in the vertex array anew.
void draw_object(GLuint obj)
{
    glBindVertexArray(VAOs[obj]);

    glBindBuffer(GL_ARRAY_BUFFER, ObjBuffers[obj][PosBuffer]);
    glVertexAttribPointer(vPos, posCoords, GL_FLOAT, GL_FALSE, 0, (void*)0);
    glEnableVertexAttribArray(vPos);

    glBindBuffer(GL_ARRAY_BUFFER, ObjBuffers[obj][NormBuffer]);
    glVertexAttribPointer(vNorm, normCoords, GL_FLOAT, GL_FALSE, 0, (void*)0);
    glEnableVertexAttribArray(vNorm);

    glDrawArrays(GL_TRIANGLES, 0, numVertices[obj]);
}

void build_lights()
{
    // The rows of scene_lights (lighting.h), in their order: that order
    // fixes each light's index in the shader, in lightOn and on the keys.
    for (const LightRow& row : scene_lights)
        Lights.push_back(row.light);

    numLights = (GLuint)Lights.size();
    for (GLuint i = 0; i < numLights; i++)
        lightOn[i] = 1;

    glGenBuffers(NumLightBuffers, LightBuffers);
    glBindBuffer(GL_UNIFORM_BUFFER, LightBuffers[LightBuffer]);
    glBufferData(GL_UNIFORM_BUFFER, Lights.size() * sizeof(LightProperties), Lights.data(),
                 GL_STATIC_DRAW);
}

void build_materials()
{
    // The rows of scene_materials (lighting.h): indices 0, 1, ... are the
    // MaterialNames values the shader receives.
    for (const MaterialProperties& material : scene_materials)
        Materials.push_back(material);

    glGenBuffers(NumMaterialBuffers, MaterialBuffers);
    glBindBuffer(GL_UNIFORM_BUFFER, MaterialBuffers[MaterialBuffer]);
    glBufferData(GL_UNIFORM_BUFFER, Materials.size() * sizeof(MaterialProperties),
                 Materials.data(), GL_STATIC_DRAW);
}

void build_keys();

// Builds the shader pair into a new program and returns it, or 0 with
// `problems` saying why, one line per failing stage or link, each also on
// standard error: the file and line the driver blames.
GLuint build_program(std::vector<std::string>& problems)
{
    ShaderInfo shaders[3];
    memset(shaders, 0, sizeof(shaders));
    shaders[0].type = GL_VERTEX_SHADER;
    shaders[0].filename = vertex_shader;
    shaders[1].type = GL_FRAGMENT_SHADER;
    shaders[1].filename = frag_shader;
    shaders[2].type = GL_NONE;
    shaders[2].filename = NULL;
    GLuint built = LoadShaders(shaders);
    problems.clear();
    if (built == 0) {
        problems = ShaderProblems(shaders);
        if (problems.empty())
            problems.push_back(std::string(vertex_shader) + " + " + frag_shader +
                               ": the shader program could not be built");
        for (const std::string& problem : problems)
            fprintf(stderr, "%s\n", problem.c_str());
    }
    return built;
}

// The names of the program's interface, looked up in the program.
void look_up_names()
{
    vPos = glGetAttribLocation(program, "vPosition");
    vNorm = glGetAttribLocation(program, "vNormal");
    camera_mat_loc = glGetUniformLocation(program, "cam_matrix");
    model_mat_loc = glGetUniformLocation(program, "model_matrix");
    proj_mat_loc = glGetUniformLocation(program, "proj_matrix");
    norm_mat_loc = glGetUniformLocation(program, "norm_matrix");
    lights_block_idx = glGetUniformBlockIndex(program, "LightBuffer");
    materials_block_idx = glGetUniformBlockIndex(program, "MaterialBuffer");
    material_loc = glGetUniformLocation(program, "Material");
    num_lights_loc = glGetUniformLocation(program, "NumLights");
    eye_loc = glGetUniformLocation(program, "EyePosition");
    light_on_loc = glGetUniformLocation(program, "LightOn");
}

// Everything the frame needs, once the window and its context exist.
void init()
{
    // Geometry, lights, materials and the keys that switch the lights;
    // none of them needs the program.
    build_geometry();
    build_lights();
    build_materials();
    build_keys();

    // The shader program and its interface. A failure is not fatal: the
    // scene draws without a usable program, and standard error has said
    // why.
    std::vector<std::string> problems;
    program = build_program(problems);
    look_up_names();

    // Fixed state: GL's defaults cull back faces wound clockwise on screen.
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.4f, 0.4f, 0.4f, 1.0f);
}

// ================================================================ one frame

void render_scene();

void display()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A minimised window reports a zero side: there is nothing to see, and
    // the aspect ratio below would divide by zero.
    if (ww > 0 && hh > 0) {
        // The shorter side spans 20 units; the longer one widens with it.
        GLfloat xratio = 1.0f;
        GLfloat yratio = 1.0f;
        if (ww <= hh)
            yratio = (GLfloat)hh / (GLfloat)ww;
        else
            xratio = (GLfloat)ww / (GLfloat)hh;

        proj_matrix = ortho(-10.0f * xratio, 10.0f * xratio, -10.0f * yratio, 10.0f * yratio,
                            -10.0f, 10.0f);
        // Once the view has been turned or zoomed (the lab's orbit), the
        // eye has moved and the volume follows the zoom.
        if (orbit_moved())
            proj_matrix = orbit_projection(xratio, yratio);
        camera_matrix = lookat(eye, center, up);

        render_scene();
        // The lights' markers, then the lab's panel and messages, over the
        // scene, when they are shown.
        markers_draw();
        draw_lab();
    }

    glFlush();
}

// Uploads one placement's model and normal matrices and material, and draws it.
static void draw_placement(GLuint obj, const mat4& trans_matrix, const mat4& rot_matrix,
                           const mat4& scale_matrix)
{
    // Scaled first, then turned, then moved.
    model_matrix = trans_matrix * rot_matrix * scale_matrix;
    normal_matrix = model_matrix.inverse().transpose();

    glUniformMatrix4fv(model_mat_loc, 1, GL_FALSE, model_matrix);
    glUniformMatrix4fv(norm_mat_loc, 1, GL_FALSE, normal_matrix);
    glUniform1i(material_loc, MaterialIdx[obj]);
    draw_object(obj);
}

void render_scene()
{
    glUseProgram(program);

    glUniformMatrix4fv(proj_mat_loc, 1, GL_FALSE, proj_matrix);
    glUniformMatrix4fv(camera_mat_loc, 1, GL_FALSE, camera_matrix);

    glUniformBlockBinding(program, lights_block_idx, 0);
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, LightBuffers[LightBuffer], 0,
                      Lights.size() * sizeof(LightProperties));
    glUniformBlockBinding(program, materials_block_idx, 1);
    glBindBufferRange(GL_UNIFORM_BUFFER, 1, MaterialBuffers[MaterialBuffer], 0,
                      Materials.size() * sizeof(MaterialProperties));

    // Switching a light off changes only its switch; its record stays bound.
    glUniform3fv(eye_loc, 1, eye);
    glUniform1i(num_lights_loc, numLights);
    glUniform1iv(light_on_loc, numLights, lightOn);

    // The table: a flat slab of the cube, a half disc over its rounded end,
    // and a flat slab of the cylinder that makes that end round.
    draw_placement(Cube, translate(0.0f, -0.5f, 0.0f), rotate(cube_angle, normalize(axis)),
                   scale(8.0f, 0.5f, 4.0f));
    draw_placement(Circle, translate(0.0f, 0.01f, 4.0f), rotate(180.0f, vec3(0.0f, 1.0f, 0.0f)),
                   scale(5.6f, 1.0f, 4.0f));
    draw_placement(Cylinder, translate(0.0f, -0.5f, 4.0f), rotate(cube_angle, normalize(axis)),
                   scale(8.0f, 0.5f, 6.0f));

    // The three moving objects, one under each spotlight.
    draw_placement(Cube, translate(cube_pos), rotate(0.0f, normalize(axis)),
                   scale(0.5f, 0.5f, 0.5f));
    draw_placement(Sphere, translate(sphere_pos), rotate(0.0f, normalize(axis)),
                   scale(1.0f, 1.0f, 1.0f));
    draw_placement(Octahedron, translate(pyr_pos), rotate(pyr_ang, normalize(axis)),
                   scale(1.0f, 1.0f, 1.0f));
}

// Moves `at` for dT seconds at `rate` between lo and hi, reflected at both
// bounds as often as that time takes (a triangle wave), and leaves `dir` as
// the direction it then has. However long a frame took (the first one, a
// stall in a debugger, a slow driver) the object stays on its stroke.
static void bounce(GLfloat& at, GLfloat& dir, GLfloat rate, GLdouble dT, GLfloat lo, GLfloat hi)
{
    if (!(dT > 0.0))   // no time passed, or the clock failed (NaN)
        return;
    // The phase along one round trip: from 0 to span on the way up, from
    // span to 2 span on the way down. Worked in double, so that even a
    // day-long step keeps the fraction of a stroke that matters.
    const GLdouble span = (GLdouble)hi - lo, period = 2.0 * span;
    const GLdouble from_lo = fmin(fmax((GLdouble)at, (GLdouble)lo), (GLdouble)hi) - lo;
    GLdouble phase = dir > 0.0f ? from_lo : period - from_lo;
    phase = fmod(phase + (GLdouble)rate * dT, period);
    if (phase < span) {
        at = (GLfloat)(lo + phase);
        dir = 1.0f;
    } else {
        at = (GLfloat)(lo + (period - phase));
        dir = -1.0f;
    }
}

// Advances the three animations by dT seconds.
void animate(GLdouble dT)
{
    if (cube_slide)
        bounce(cube_pos[2], cube_dir, cube_slps, dT, cube_z_lo, cube_z_hi);

    if (sphere_bounce)
        bounce(sphere_pos[1], sphere_dir, sphere_bps, dT, sphere_y_lo, sphere_y_hi);

    if (pyr_spin) {
        pyr_ang += pyr_dps * dT;
        if (pyr_ang > 360.0f)
            pyr_ang -= 360.0f;
    }
}

// ================================================================ input

// What a key does.
enum KeyEffect {
    CloseWindow, SwitchSlide, SwitchBounce, SwitchSpin, SwitchLight,
    // The lab's: its panel, markers, term views, and looking around.
    SwitchPanel, SwitchMarkers, NextView, ResetView, TurnLeft, TurnRight, TurnUp, TurnDown, ZoomIn, ZoomOut
};

// One key of the program: its GLFW key code, the label on the key, what it
// does in words (the page shows these) and in code.
struct KeyRow
{
    int key;
    std::string label;
    std::string effect;
    KeyEffect does;
    GLuint light;        // the light that a SwitchLight key switches
};

// Every key the program knows, in the order key_callback tries them; any
// other key does nothing. Built by build_keys from the animation switches
// and the light table: key 0 + i switches light i.
std::vector<KeyRow> keys;

#ifdef __EMSCRIPTEN__
static const char kEscEffect[] = "end the demo, as it closes the desktop program's window"
                                 " (reload the page to start again)";
#else
static const char kEscEffect[] = "close the window";
#endif

void build_keys()
{
    keys = {
        {GLFW_KEY_ESCAPE, "Esc", kEscEffect, CloseWindow, 0},
        {GLFW_KEY_V, "V", "start or stop the cube sliding", SwitchSlide, 0},
        {GLFW_KEY_B, "B", "start or stop the sphere bouncing", SwitchBounce, 0},
        {GLFW_KEY_N, "N", "start or stop the octahedron spinning", SwitchSpin, 0},
    };
    for (GLuint i = 0; i < numLights && i < (GLuint)kMaxLights; i++)
        keys.push_back({GLFW_KEY_0 + (int)i, std::to_string(i),
                        std::string("switch the ") + scene_lights[i].name + " on or off", SwitchLight, i});
    std::vector<KeyRow> lab = {
        {GLFW_KEY_F1, "F1", "open or close the lighting lab's panel", SwitchPanel, 0},
        {GLFW_KEY_L, "L", "show or hide where each light is, in its colour", SwitchMarkers, 0},
        {GLFW_KEY_T, "T", "show the whole sum, the ambient, diffuse or specular term alone, or the normal,"
                          " one after another", NextView, 0},
        {GLFW_KEY_R, "R", "look from the scene's own camera again", ResetView, 0},
        {GLFW_KEY_LEFT, "Left", "turn the table to the left", TurnLeft, 0},
        {GLFW_KEY_RIGHT, "Right", "turn the table to the right", TurnRight, 0},
        {GLFW_KEY_UP, "Up", "look from higher up", TurnUp, 0},
        {GLFW_KEY_DOWN, "Down", "look from lower down", TurnDown, 0},
        {GLFW_KEY_EQUAL, "+", "zoom in", ZoomIn, 0},
        {GLFW_KEY_MINUS, "-", "zoom out", ZoomOut, 0},
    };
    keys.insert(keys.end(), lab.begin(), lab.end());
}

void key_callback(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    // While a field of the lab's panel is being typed in, the keys are its.
    if (lab_takes_key(window, key, scancode, action, mods))
        return;
    for (const KeyRow& row : keys) {
        if (row.key != key)
            continue;
        // Esc counts on press, repeat and release alike. The switches flip
        // once per press: holding a key sends repeats, which must not
        // flicker them.
        if (row.does == CloseWindow) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
            continue;
        }
        // The view's steps repeat while their key is held.
        const GLfloat turn = 15.0f, tilt = 10.0f;   // degrees a step
        if (action == GLFW_PRESS || action == GLFW_REPEAT) {
            switch (row.does) {
            case TurnLeft: orbit_turn(turn, 0.0f); break;
            case TurnRight: orbit_turn(-turn, 0.0f); break;
            case TurnUp: orbit_turn(0.0f, tilt); break;
            case TurnDown: orbit_turn(0.0f, -tilt); break;
            case ZoomIn: orbit_zoom_step(1); break;
            case ZoomOut: orbit_zoom_step(-1); break;
            default: break;
            }
        }
        if (action != GLFW_PRESS)
            continue;
        switch (row.does) {
        case SwitchSlide:
            cube_slide = !cube_slide;
            break;
        case SwitchBounce:
            sphere_bounce = !sphere_bounce;
            break;
        case SwitchSpin:
            pyr_spin = !pyr_spin;
            break;
        case SwitchLight:
            lightOn[row.light] = lightOn[row.light] == 0 ? 1 : 0;
            break;
        case SwitchPanel:
            switch_panel();
            break;
        case SwitchMarkers:
            markers_toggle();
            break;
        case NextView:
            views_next(window);
            break;
        case ResetView:
            orbit_reset();
            break;
        default:   // CloseWindow above, the view's steps above
            break;
        }
    }
}

// The mouse looks around (the lab's orbit): a left-button drag turns the
// view, the wheel zooms it; over the lab's panel, the mouse is the panel's.
// A release always ends a drag, though it comes over the panel.
void mouse_callback(GLFWwindow* window, int button, int action, int mods)
{
    if (lab_takes_mouse_button(window, button, action, mods) && action != GLFW_RELEASE)
        return;
    orbit_mouse_button(window, button, action);
}

void cursor_callback(GLFWwindow* window, double x, double y)
{
    orbit_cursor(window, x, y);
}

void scroll_callback(GLFWwindow* window, double xoffset, double yoffset)
{
    if (lab_takes_scroll(window, xoffset, yoffset))
        return;
    orbit_scroll(yoffset);
}

// ---------------------------------------------------------------- window size

// A window can outgrow what the context can draw (its largest viewport and
// renderbuffer): size limits are only hints to a window manager, and without
// one nothing enforces them. A driver may fail on such a window whatever is
// drawn in it (llvmpipe crashes at 32767x32767), so the program draws within
// the limits and turns the window back to them, as a window manager would.
// A window within them is drawn whole, as always.

// The largest width and height that the context can draw.
void drawable_limits(GLint& width, GLint& height)
{
    GLint viewport[2] = {0, 0}, renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    width = std::min(viewport[0], renderbuffer);
    height = std::min(viewport[1], renderbuffer);
}

// Turns a window that has outgrown the limits back within them. It runs
// before every frame too: the driver sizes the frame to the window as it is
// when drawing starts, which can be before the resize event arrives.
void keep_drawable(GLFWwindow* window)
{
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    GLint most_w, most_h;
    drawable_limits(most_w, most_h);
    if (most_w <= 0 || most_h <= 0 || (width <= most_w && height <= most_h))
        return;
    // The window's size is in screen units, pixels only without a scale
    // factor (Retina and the like).
    int screen_w = 0, screen_h = 0;
    glfwGetWindowSize(window, &screen_w, &screen_h);
    glfwSetWindowSize(window, (int)((long long)screen_w * std::min(width, most_w) / width),
                      (int)((long long)screen_h * std::min(height, most_h) / height));
}

// The projection follows in the next frame, from ww and hh.
void framebuffer_size_callback(GLFWwindow* window, int width, int height)
{
    GLint most_w, most_h;
    drawable_limits(most_w, most_h);
    if (most_w > 0 && most_h > 0) {
        width = std::min(width, most_w);
        height = std::min(height, most_h);
    }
    glViewport(0, 0, width, height);
    ww = width;
    hh = height;
    keep_drawable(window);
}

// ================================================================ the loop

// One turn of the loop: draw, handle events, move by the time that passed,
// present.
void frame(GLFWwindow* window)
{
    keep_drawable(window);
    display();
    glfwPollEvents();

    GLdouble curTime = glfwGetTime();
    GLdouble dT = curTime - elTime;
    animate(dT);
    elTime = curTime;
    // A shader file saved meanwhile rebuilds the program (looked at a few
    // times a second, not every frame).
    watch_shaders(curTime);

    glfwSwapBuffers(window);
}

#ifdef __EMSCRIPTEN__
// The page's view of the key table. At start-up the program hands the page
// every row of `keys` through Module.showKey(key, label, effect, light):
// the GLFW key code, the label on the key, what it does, and for a light's
// key the light's name (empty otherwise). The page builds its help from
// these rows and nothing else. A page that offers keys of its own (buttons,
// say) presses them with Module._glowfield_key(key, action), GLFW_PRESS 1
// and GLFW_RELEASE 0, which goes through key_callback as the keyboard does,
// until the demo has ended (Module.onExit).
#ifdef EM_JS_DEPS
EM_JS_DEPS(glowfield_page, "$UTF8ToString");
#endif
EM_JS(void, page_show_key, (int key, const char* label, const char* effect, const char* light), {
    if (Module.showKey)
        Module.showKey(key, UTF8ToString(label), UTF8ToString(effect), UTF8ToString(light));
});

static void show_keys_on_page()
{
    for (const KeyRow& row : keys)
        page_show_key(row.key, row.label.c_str(), row.effect.c_str(),
                      row.does == SwitchLight ? scene_lights[row.light].name : "");
}

extern "C" EMSCRIPTEN_KEEPALIVE void glowfield_key(int key, int action)
{
    // Once the demo has ended there is no window left to close.
    if (GLFWwindow* window = glfwGetCurrentContext())
        key_callback(window, key, 0, action, 0);
}

// A page must hand control back to the browser between frames, so the
// browser calls the frame on every animation frame (paced by the display)
// instead of a loop that never returns. Esc ends the demo as on the desktop.
static void browser_frame(void* arg)
{
    GLFWwindow* window = static_cast<GLFWwindow*>(arg);
    if (glfwWindowShouldClose(window)) {
        // With the loop gone nothing keeps the program alive: it exits with
        // status 0 once this call returns, and the page hears of it.
        emscripten_cancel_main_loop();
        take_down_lab();
        glfwTerminate();
        return;
    }
    frame(window);
}
#endif

// Runs frames until the window is asked to close.
void run(GLFWwindow* window)
{
#ifdef __EMSCRIPTEN__
    show_keys_on_page();
    // Does not return: main's stack is unwound and the browser calls on.
    emscripten_set_main_loop_arg(browser_frame, window, 0, true);
#else
    while (!glfwWindowShouldClose(window))
        frame(window);
#endif
}

// ================================================================ main

int main(int /*argc*/, char** /*argv*/)
{
    // Window and context.
    GLFWwindow* window = CreateWindow("Glowfield");
    if (!window) {
        fprintf(stderr, "ERROR: could not open window with GLFW3\n");
        glfwTerminate();
        return 1;
    }
    printf("OpenGL window successfully created\n");

    glfwGetFramebufferSize(window, &ww, &hh);
    glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);
    glfwSetKeyCallback(window, key_callback);
    glfwSetMouseButtonCallback(window, mouse_callback);
    glfwSetCursorPosCallback(window, cursor_callback);
#ifdef __EMSCRIPTEN__
    orbit_page_wheel(window, scroll_callback);
#else
    glfwSetScrollCallback(window, scroll_callback);
#endif

    init();
    // The lighting lab, which edits the lights and materials and rebuilds
    // the program; nothing of it shows until it is asked for.
    set_up_lab(window);

    elTime = glfwGetTime();
    run(window);

    take_down_lab();
    glfwTerminate();
    return 0;
}
