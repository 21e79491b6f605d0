// utils.cpp: the window and its GL context, and the shader program loader.
#include "utils.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>

GLFWwindow* CreateWindow(const char* name)
{
    GLFWwindow* window = NULL;

    if (!glfwInit()) {
        fprintf(stderr, "ERROR: could not start GLFW3\n");
        return NULL;
    }

    // The hints go on top of whatever is set already, so a caller may ask
    // for more (a hidden window, say) before calling.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GL_TRUE);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    window = glfwCreateWindow(640, 480, name, NULL, NULL);

    // Fallbacks for drivers without 4.1: reset the hints first so that the
    // version asked for above does not carry over.
    if (!window) {
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GL_TRUE);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window = glfwCreateWindow(640, 480, name, NULL, NULL);
    }
    if (!window) {
        glfwDefaultWindowHints();
        window = glfwCreateWindow(640, 480, name, NULL, NULL);
    }
    if (!window)
        return NULL;

    glfwMakeContextCurrent(window);

    // Core contexts hide the extension string that GLEW looks for unless it
    // is told to load every entry point it knows.
    glewExperimental = GL_TRUE;
    glewInit();

    const GLubyte* renderer = glGetString(GL_RENDERER);
    const GLubyte* version = glGetString(GL_VERSION);
    printf("Renderer: %s\n", renderer);
    printf("OpenGL version supported %s\n", version);

    return window;
}

// The whole file plus a NUL, in a buffer the caller releases with delete[];
// null when the file cannot be opened, cannot be sized (a pipe, a /proc
// file) or is too large for GL's signed lengths. Binary mode, so that GL
// gets the bytes as they are, line ends included.
static const GLchar* ReadShader(const char* filename)
{
    FILE* infile = fopen(filename, "rb");
    if (!infile)
        return NULL;

    long size = -1;
    if (fseek(infile, 0, SEEK_END) == 0)
        size = ftell(infile);
    if (size < 0 || size > INT32_MAX || fseek(infile, 0, SEEK_SET) != 0) {
        fclose(infile);
        return NULL;
    }
    int32_t len = (int32_t)size;

    GLchar* source = new (std::nothrow) GLchar[(size_t)len + 1];
    if (!source) {
        fclose(infile);
        return NULL;
    }
    // A file that yields less than its size (one that shrank meanwhile, or a
    // sysfs file that always claims a page) hands on what it gave.
    size_t got = fread(source, 1, (size_t)len, infile);
    fclose(infile);
    source[got] = 0;

    return source;
}

// Releases the shaders of the entries from first up to (not including) end
// and clears their names. Entries the loader has not reached are left as
// the caller set them.
static void DeleteShaders(ShaderInfo* first, ShaderInfo* end)
{
    for (ShaderInfo* entry = first; entry != end; ++entry) {
        glDeleteShader(entry->shader);
        entry->shader = 0;
    }
}

// The shaders are written for desktop GL 3.3. An OpenGL ES 3.0 context (a
// browser's WebGL 2) takes the same text under its own version line, with
// the default precisions that ES wants declared: int as well as float, or
// the uniform blocks' int members differ in precision between the stages
// and the link fails. The #line keeps the compiler's line numbers those of
// the file.
static const char kDesktopVersion[] = "#version 330 core";
static const char kEsHeader[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "#line 2\n";

static bool IsEsContext()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version && strncmp(version, "OpenGL ES", 9) == 0;
}

// Where the text after a first line of exactly kDesktopVersion begins (its
// line end included in that line), or null when the first line is another.
static const GLchar* AfterDesktopVersion(const GLchar* source)
{
    const size_t n = sizeof(kDesktopVersion) - 1;
    if (strncmp(source, kDesktopVersion, n) != 0)
        return NULL;
    const GLchar* rest = source + n;
    while (*rest == ' ' || *rest == '\t' || *rest == '\r')
        ++rest;
    if (*rest == '\n')
        return rest + 1;
    return *rest == 0 ? rest : NULL;
}

GLuint LoadShaders(ShaderInfo* shaders)
{
    if (shaders == NULL)
        return 0;

    GLuint program = glCreateProgram();
    const bool es = IsEsContext();

    ShaderInfo* entry = shaders;
    for (; entry->type != GL_NONE; ++entry) {
        GLuint shader = glCreateShader(entry->type);
        entry->shader = shader;

        // A stage type the context does not offer yields no shader; give up
        // as for a file that cannot be read.
        const GLchar* source = shader ? ReadShader(entry->filename) : NULL;
        if (source == NULL) {
            DeleteShaders(shaders, entry + 1);
            glDeleteProgram(program);
            return 0;
        }
        const GLchar* rest = es ? AfterDesktopVersion(source) : NULL;
        if (rest) {
            const GLchar* parts[2] = {kEsHeader, rest};
            glShaderSource(shader, 2, parts, NULL);
        } else {
            glShaderSource(shader, 1, &source, NULL);
        }
        delete[] source;

        glCompileShader(shader);
        GLint compiled = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (!compiled) {
            DeleteShaders(shaders, entry + 1);
            glDeleteProgram(program);
            return 0;
        }

        glAttachShader(program, shader);
    }

    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);

    // Attached shaders stay alive inside the program; the names are not
    // needed any more either way.
    DeleteShaders(shaders, entry);

    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}
