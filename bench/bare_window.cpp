// SPDX-License-Identifier: MIT
// bare_window: the least a GLFW + GLEW program does before its first frame,
// the yardstick of the start-up benchmark. It opens a 640x480 window with a
// 4.1 core forward-compatible context, loads the GL entry points, clears,
// swaps once and quits.
#include <stdio.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

int main()
{
    if (!glfwInit())
        return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GL_TRUE);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(640, 480, "bare_window", NULL, NULL);
    if (!window) {
        fprintf(stderr, "bare_window: no 4.1 core window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        fprintf(stderr, "bare_window: GLEW did not start\n");
        glfwTerminate();
        return 1;
    }

    glClearColor(0.4f, 0.4f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers(window);

    glfwTerminate();
    return 0;
}
