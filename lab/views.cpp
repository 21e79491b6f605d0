// SPDX-License-Identifier: MIT
// lab/views.cpp: the term views (key T) and the uniform that shows them.
#include "lab/views.h"

#include <string>

#include "lab/reload.h"
#include "lab/scene.h"

namespace {

// One name per TermView, in its order.
const char* const kNames[NumTermViews] = {"the whole sum", "ambient only", "diffuse only", "specular only",
                                          "the normal"};

TermView current = WholeSum;
bool following = false;   // a rebuilt program gets the view too

// Looked up here, on a change only: the frame itself sets nothing.
void apply()
{
    if (program == 0)
        return;
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "TermView"), current);
}

} // namespace

TermView views_current()
{
    return current;
}

const char* views_name(TermView view)
{
    return view >= 0 && view < NumTermViews ? kNames[view] : "";
}

void views_show(GLFWwindow* window, TermView view)
{
    if (view < 0 || view >= NumTermViews)
        return;
    current = view;
    if (!following) {
        on_new_program(apply);
        following = true;
    }
    apply();
    const std::string title =
        current == WholeSum ? std::string("Glowfield") : std::string("Glowfield: ") + kNames[current];
    glfwSetWindowTitle(window, title.c_str());
}

void views_next(GLFWwindow* window)
{
    views_show(window, (TermView)((current + 1) % NumTermViews));
}
