// SPDX-License-Identifier: MIT
// shader_interface: builds a shader pair with the program's own loader and
// tells which of the twelve names that Glowfield looks up the linked program
// keeps active. The frame-rate benchmark uses it to show that its
// constant-colour pair offers the same interface as phong.vert/phong.frag,
// so that the program makes the same GL calls with either.
//
//   shader_interface VERT FRAG
//
// Prints "N/12" and any name that is missing; exits 1 when the pair does not
// build at all.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "utils.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s VERT FRAG\n", argv[0]);
        return 2;
    }
    // CreateWindow reports the renderer on standard output; keep that off
    // the answer.
    FILE* answer = fdopen(dup(fileno(stdout)), "w");
    if (!answer || !freopen("/dev/null", "w", stdout))
        return 1;

    GLFWwindow* window = CreateWindow("shader_interface");
    if (!window) {
        fprintf(stderr, "shader_interface: no window\n");
        glfwTerminate();
        return 1;
    }
    ShaderInfo shaders[] = {
        {GL_VERTEX_SHADER, argv[1], 0},
        {GL_FRAGMENT_SHADER, argv[2], 0},
        {GL_NONE, NULL, 0},
    };
    GLuint program = LoadShaders(shaders);
    if (!program) {
        fprintf(stderr, "shader_interface: %s + %s do not build\n", argv[1], argv[2]);
        glfwTerminate();
        return 1;
    }

    static const char* const attributes[] = {"vPosition", "vNormal"};
    static const char* const uniforms[] = {"cam_matrix", "model_matrix", "proj_matrix",
                                           "norm_matrix", "Material", "NumLights",
                                           "EyePosition", "LightOn"};
    static const char* const blocks[] = {"LightBuffer", "MaterialBuffer"};

    int active = 0;
    char missing[512] = "";
    auto note = [&](bool ok, const char* name) {
        if (ok) {
            active++;
        } else {
            strncat(missing, " ", sizeof missing - strlen(missing) - 1);
            strncat(missing, name, sizeof missing - strlen(missing) - 1);
        }
    };
    for (const char* name : attributes)
        note(glGetAttribLocation(program, name) >= 0, name);
    for (const char* name : uniforms)
        note(glGetUniformLocation(program, name) >= 0, name);
    for (const char* name : blocks)
        note(glGetUniformBlockIndex(program, name) != GL_INVALID_INDEX, name);

    fprintf(answer, "%d/12", active);
    if (missing[0])
        fprintf(answer, " missing:%s", missing);
    fprintf(answer, "\n");
    fclose(answer);
    glfwTerminate();
    return 0;
}
