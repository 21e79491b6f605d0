// SPDX-License-Identifier: MIT
// lab/views.cpp: the term views (key T) and the uniforms that show them.
#include "lab/views.h"

#include <string>

namespace {

struct ViewRow
{
    const char* name;
    GLfloat ambient, diffuse, specular; // TermWeights
    GLint normal;                       // ShowNormal
};

// One row per TermView, in its order.
const ViewRow kViews[NumTermViews] = {
    {"the whole sum", 1.0f, 1.0f, 1.0f, 0},
    {"ambient only", 1.0f, 0.0f, 0.0f, 0},
    {"diffuse only", 0.0f, 1.0f, 0.0f, 0},
    {"specular only", 0.0f, 0.0f, 1.0f, 0},
    {"the normal", 1.0f, 1.0f, 1.0f, 1},
};

TermView current = WholeSum;

} // namespace

TermView views_current()
{
    return current;
}

const char* views_name(TermView view)
{
    return view >= 0 && view < NumTermViews ? kViews[view].name : "";
}

void views_apply(GLuint program)
{
    if (program == 0)
        return;
    // Looked up here, on a change only: the frame itself sets nothing.
    const ViewRow& row = kViews[current];
    glUseProgram(program);
    glUniform3f(glGetUniformLocation(program, "TermWeights"), row.ambient, row.diffuse, row.specular);
    glUniform1i(glGetUniformLocation(program, "ShowNormal"), row.normal);
}

void views_next(GLFWwindow* window, GLuint program)
{
    current = (TermView)((current + 1) % NumTermViews);
    views_apply(program);
    const std::string title =
        current == WholeSum ? std::string("Glowfield") : std::string("Glowfield: ") + kViews[current].name;
    glfwSetWindowTitle(window, title.c_str());
}
