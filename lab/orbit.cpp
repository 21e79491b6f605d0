// SPDX-License-Identifier: MIT
// lab/orbit.cpp: the camera on a sphere around the table's centre. It moves
// the scene's eye (lab/scene.h), so that the frame's camera matrix and the
// shaders' EyePosition follow it, and remembers where the eye stood.
#include "lab/orbit.h"

#include <algorithm>
#include <cmath>

#include "lab/scene.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

using namespace vmath;

namespace {

// Never under the table and never quite overhead, where "up" would no
// longer say which way the picture stands.
const GLfloat kLowest = 5.0f, kHighest = 89.0f;   // elevation, degrees
// A drag across the window's width turns the view half way round.
const GLfloat kDegreesPerWidth = 180.0f;
// One wheel notch, and one + or - press, scale the view by these.
const GLfloat kWheelStep = 1.1f, kKeyStep = 1.25f;
const GLfloat kMostIn = 0.25f, kMostOut = 4.0f;   // the zoom's limits

bool moved = false;
vec3 own_eye;                  // the scene's eye, kept at the first move
GLfloat distance = 1.0f;       // from center, that of the scene's eye
GLfloat azimuth = 0.0f;        // degrees around the vertical, from +z towards +x
GLfloat elevation = 0.0f;      // degrees above the table's plane
GLfloat zoom = 1.0f;           // the view volume's size over the scene's own

bool dragging = false;
bool seen_cursor = false;            // last_x, last_y hold the pointer's place
double last_x = 0.0, last_y = 0.0;

GLfloat degrees(GLfloat radians) { return radians * 180.0f / 3.14159265358979f; }
GLfloat radians(GLfloat degrees) { return degrees * 3.14159265358979f / 180.0f; }

// The first move starts from the scene's eye as it stands.
void start_moving()
{
    if (moved)
        return;
    own_eye = eye;
    const vec3 from = eye - center;
    distance = length(from);
    azimuth = degrees(atan2f(from[0], from[2]));
    elevation = degrees(asinf(distance > 0.0f ? from[1] / distance : 0.0f));
    zoom = 1.0f;
    moved = true;
}

// The eye on its sphere, at the angles and distance of the orbit.
void place_eye()
{
    elevation = std::min(std::max(elevation, kLowest), kHighest);
    azimuth = fmodf(azimuth, 360.0f);
    const GLfloat a = radians(azimuth), e = radians(elevation);
    eye = center + vec3(cosf(e) * sinf(a), sinf(e), cosf(e) * cosf(a)) * distance;
}

} // namespace

void orbit_mouse_button(GLFWwindow* window, int button, int action)
{
    if (button != GLFW_MOUSE_BUTTON_LEFT)
        return;
    dragging = action == GLFW_PRESS;
    // Where the pointer is now may lie ahead of the events still queued
    // (a fast hand): the drag starts where the last event left it.
    if (dragging && !seen_cursor) {
        glfwGetCursorPos(window, &last_x, &last_y);
        seen_cursor = true;
    }
}

void orbit_cursor(GLFWwindow* window, double x, double y)
{
    const double dx = x - last_x, dy = y - last_y;
    last_x = x;
    last_y = y;
    seen_cursor = true;
    if (!dragging || (dx == 0.0 && dy == 0.0))
        return;
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    if (width <= 0)
        return;
    // The table follows the hand: a drag to the right turns it to the
    // right, a drag down tips its near edge down, showing more of its top.
    const GLfloat rate = kDegreesPerWidth / (GLfloat)width;
    orbit_turn(-(GLfloat)dx * rate, (GLfloat)dy * rate);
}

void orbit_scroll(double steps)
{
    if (steps == 0.0)
        return;
    start_moving();
    zoom = std::min(std::max(zoom * powf(kWheelStep, (GLfloat)-steps), kMostIn), kMostOut);
}

void orbit_turn(GLfloat around, GLfloat up_by)
{
    start_moving();
    azimuth += around;
    elevation += up_by;
    place_eye();
}

void orbit_zoom_step(int in)
{
    start_moving();
    zoom = std::min(std::max(in > 0 ? zoom / kKeyStep : zoom * kKeyStep, kMostIn), kMostOut);
}

void orbit_reset()
{
    if (moved)
        eye = own_eye;
    moved = false;
    zoom = 1.0f;
}

bool orbit_moved()
{
    return moved;
}

mat4 orbit_projection(GLfloat xratio, GLfloat yratio)
{
    // The table reaches 10 units from its centre; the eye stands close to
    // that centre, so the volume reaches 20 units before and behind it.
    const GLfloat x = 10.0f * zoom * xratio, y = 10.0f * zoom * yratio;
    return ortho(-x, x, -y, y, -20.0f, 20.0f);
}

#ifdef __EMSCRIPTEN__
namespace {

GLFWwindow* wheel_window = nullptr;
GLFWscrollfun wheel_scroll = nullptr;

EM_BOOL page_wheel(int, const EmscriptenWheelEvent* e, void*)
{
    // A notch as the browser's own wheel reading counts one: 100 pixels, 3
    // lines, or an 80th of a page.
    const double per_notch = e->deltaMode == DOM_DELTA_PIXEL ? 100.0 : e->deltaMode == DOM_DELTA_LINE ? 3.0 : 1.0 / 80.0;
    if (wheel_scroll != nullptr)
        wheel_scroll(wheel_window, -e->deltaX / per_notch, -e->deltaY / per_notch);
    return EM_TRUE;   // the page does not scroll under the picture
}

} // namespace

void orbit_page_wheel(GLFWwindow* window, GLFWscrollfun scroll)
{
    wheel_window = window;
    wheel_scroll = scroll;
    emscripten_set_wheel_callback("#canvas", nullptr, EM_TRUE, page_wheel);
}
#endif
