// SPDX-License-Identifier: MIT
// utils.cpp: the window and its GL context, the shader program loader, and
// what to say when a shader does not build.
#include "utils.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <regex>
#include <string>
#include <vector>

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

// Creates a shader of `type` and compiles the file's text into it, under
// the ES version line on an ES context. 0 when the context offers no such
// stage or the file cannot be read (nothing is left behind then); otherwise
// the caller reads the compile status and deletes the shader.
static GLuint CompileStage(GLenum type, const char* filename, bool es)
{
    GLuint shader = glCreateShader(type);
    const GLchar* source = shader ? ReadShader(filename) : NULL;
    if (source == NULL) {
        glDeleteShader(shader);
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
    return shader;
}

GLuint LoadShaders(ShaderInfo* shaders)
{
    if (shaders == NULL)
        return 0;

    GLuint program = glCreateProgram();
    const bool es = IsEsContext();

    ShaderInfo* entry = shaders;
    for (; entry->type != GL_NONE; ++entry) {
        // A stage type the context does not offer yields no shader; give up
        // as for a file that cannot be read.
        GLuint shader = CompileStage(entry->type, entry->filename, es);
        entry->shader = shader;
        if (shader == 0) {
            DeleteShaders(shaders, entry + 1);
            glDeleteProgram(program);
            return 0;
        }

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

// ------------------------------------------------------------ diagnosis

static std::string InfoLog(GLuint object, bool is_program)
{
    GLint length = 0;
    if (is_program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return "";
    std::vector<GLchar> log((size_t)length + 1, 0);
    if (is_program)
        glGetProgramInfoLog(object, length, NULL, log.data());
    else
        glGetShaderInfoLog(object, length, NULL, log.data());
    return log.data();
}

// The first error of a compiler's or linker's log as "where: message", the
// driver's line number joined to `where` ("../phong.frag:95: ..."). Drivers
// write a line's place as "0:95(12): error: ..." (Mesa), "ERROR: 0:95: ..."
// (WebGL, Apple) or "0(95) : error C0000: ..." (NVIDIA).
static std::string FirstError(const std::string& where, const std::string& log)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty())
        return where + ": the driver gives no reason";
    std::string first = lines[0];
    for (const std::string& line : lines) {
        if (line.find("error") != std::string::npos || line.find("ERROR") != std::string::npos) {
            first = line;
            break;
        }
    }

    static const std::regex places[] = {
        std::regex(R"(^\s*(?:ERROR:\s*)?\d+:(\d+)(?:\(\d+\))?\s*:\s*(.*)$)"),
        std::regex(R"(^\s*\d+\((\d+)\)\s*:\s*(.*)$)"),
    };
    static const std::regex error_word(R"(^(?:error|ERROR)\s*:\s*)");
    for (const std::regex& place : places) {
        std::smatch m;
        if (std::regex_match(first, m, place))
            return where + ":" + m[1].str() + ": " + std::regex_replace(m[2].str(), error_word, "");
    }
    return where + ": " + std::regex_replace(first, error_word, "");
}

std::vector<std::string> ShaderProblems(const ShaderInfo* shaders)
{
    std::vector<std::string> problems;
    if (shaders == NULL)
        return problems;
    const bool es = IsEsContext();

    std::vector<GLuint> compiled;
    std::string stages;
    bool every_stage = true;
    for (const ShaderInfo* entry = shaders; entry->type != GL_NONE; ++entry) {
        const std::string file = entry->filename ? entry->filename : "(no file)";
        stages += (stages.empty() ? "" : " + ") + file;

        FILE* f = entry->filename ? fopen(entry->filename, "rb") : NULL;
        if (!f) {
            problems.push_back(file + ": cannot be read: " + strerror(entry->filename ? errno : ENOENT));
            every_stage = false;
            continue;
        }
        fclose(f);
        GLuint shader = CompileStage(entry->type, entry->filename, es);
        if (shader == 0) {
            problems.push_back(file + ": cannot be read, or this GL has no such shader stage");
            every_stage = false;
            continue;
        }
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            problems.push_back(FirstError(file, InfoLog(shader, false)));
            glDeleteShader(shader);
            every_stage = false;
            continue;
        }
        compiled.push_back(shader);
    }

    // Whether the stages fit together is only known once each compiles.
    if (every_stage) {
        GLuint program = glCreateProgram();
        for (GLuint shader : compiled)
            glAttachShader(program, shader);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
            problems.push_back(FirstError(stages, InfoLog(program, true)));
        glDeleteProgram(program);
    }
    for (GLuint shader : compiled)
        glDeleteShader(shader);
    return problems;
}
