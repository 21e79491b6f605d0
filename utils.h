// SPDX-License-Identifier: MIT
// utils.h: the window and its GL context, the shader program loader, and
// what to say when a shader does not build.
#ifndef UTILS_H
#define UTILS_H

// GLEW must come before any other GL header; GLFW then sees the GL types and
// users of this header get both.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <string>
#include <vector>

// One shader stage to build. A list of them ends with an entry whose type is
// GL_NONE; the loader reads nothing else of that entry.
struct ShaderInfo
{
    GLenum type;          // GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, ... or GL_NONE
    const char* filename; // path of the stage's source text
    GLuint shader;        // set by the loader; 0 again once it has let go of it
};

// Opens a 640x480 window titled name with the best context on offer: 4.1
// core forward-compatible first, then any core forward-compatible one, then
// whatever the driver gives by default. Leaves the context current and the
// GL entry points loaded, and prints the renderer and the GL version. Null
// when GLFW does not start or no window can be had; GLFW may then still be
// initialised, so the caller terminates it.
GLFWwindow* CreateWindow(const char* name);

// Compiles every stage of the list, links them into one program and returns
// its name, or 0 on any failure. Prints nothing. On an OpenGL ES context
// (WebGL 2) a first line "#version 330 core" is given to the compiler as
// "#version 300 es" with default precisions for float and int. On return every shader field
// the loader touched is 0: the shaders are released (those still attached
// live on inside the program), and a program that failed is deleted too.
GLuint LoadShaders(ShaderInfo* shaders);

// Why the list does not build into a program: builds it once more, as
// LoadShaders does, and gives one line per stage that cannot be read or
// compiled, "FILE:LINE: MESSAGE" with the first error the driver reports
// (its line in the file) or "FILE: MESSAGE"; when every stage compiles but
// the program does not link, one line "FILE + FILE: MESSAGE". Empty when it
// all builds. Prints nothing and leaves no GL object behind; the list's
// shader fields are not touched.
std::vector<std::string> ShaderProblems(const ShaderInfo* shaders);

#endif
