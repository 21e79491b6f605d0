// SPDX-License-Identifier: MIT
// The window and context creation and the shader program loader, against a
// real GL context (Mesa under the test command's X display).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl_window.h"
#include "scratch_dir.h"
#include "utils.h"

namespace {

const std::string kVert = GLOWFIELD_SOURCE_DIR "/phong.vert";
const std::string kFrag = GLOWFIELD_SOURCE_DIR "/phong.frag";

std::string Fixture(const char* name)
{
    return std::string(GLOWFIELD_TESTS_DIR "/shaders/") + name;
}

// What the code under test writes to standard output, caught at the file
// descriptor so that printf's buffer counts as well.
std::string CaptureStdout(const std::function<void()>& run)
{
    fflush(stdout);
    FILE* sink = tmpfile();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(sink), STDOUT_FILENO);
    run();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    std::string text;
    rewind(sink);
    for (int c; (c = fgetc(sink)) != EOF;)
        text += static_cast<char>(c);
    fclose(sink);
    return text;
}

std::string GLString(GLenum name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}

// ------------------------------------------------------------ CreateWindow

TEST(CreateWindow, GivesACurrent41CoreContextAndNamesIt)
{
    ASSERT_TRUE(glfwInit()) << NoDisplayMessage();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = nullptr;
    std::string printed = CaptureStdout([&] { window = CreateWindow("Glowfield"); });
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(glfwGetCurrentContext(), window);
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    GLint major = 0, minor = 0, profile = 0, flags = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_GE(major * 10 + minor, 41);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT);
    // GLEW has loaded the entry points beyond GL 1.1.
    EXPECT_NE(glCreateProgram, nullptr);

    EXPECT_EQ(printed, "Renderer: " + GLString(GL_RENDERER) + "\n" +
                       "OpenGL version supported " + GLString(GL_VERSION) + "\n");
    glfwTerminate();
}

// The failures run in a process of their own: GLFW, once started, stays so.
// Each child reports through its exit status and standard error.

void CreateWindowWithoutADisplay()
{
    unsetenv("DISPLAY");
    GLFWwindow* window = nullptr;
    std::string printed = CaptureStdout([&] { window = CreateWindow("Glowfield"); });
    _exit(window == nullptr && printed.empty() ? 0 : 1);
}

TEST(CreateWindowDeathTest, WithoutADisplayReturnsNullAfterTheMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CreateWindowWithoutADisplay(), ::testing::ExitedWithCode(0),
                ::testing::Eq(std::string("ERROR: could not start GLFW3\n")));
}

std::string glfw_errors;

void RecordGlfwError(int code, const char*)
{
    glfw_errors += "glfw error " + std::to_string(code) + "\n";
}

// Mesa then offers nothing above 3.3: the first request must fail, and the
// version hints must not carry over into the later ones.
void CreateWindowOnA33Driver()
{
    setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
    glfwSetErrorCallback(RecordGlfwError);
    GLFWwindow* window = nullptr;
    std::string printed = CaptureStdout([&] { window = CreateWindow("Glowfield"); });
    fprintf(stderr, "%s%s", glfw_errors.c_str(), printed.c_str());
    if (window == nullptr)
        _exit(1);
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    fprintf(stderr, "context %d.%d\n", major, minor);
    _exit(glfwGetCurrentContext() == window ? 0 : 2);
}

TEST(CreateWindowDeathTest, FallsBackWhenTheDriverLacks41)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CreateWindowOnA33Driver(), ::testing::ExitedWithCode(0),
                ::testing::MatchesRegex("glfw error " + std::to_string(GLFW_VERSION_UNAVAILABLE) + "\n"
                                        "(glfw error [0-9]+\n)*"
                                        "Renderer: [^\n]+\n"
                                        "OpenGL version supported 3\\.3[^\n]*\n"
                                        "context 3\\.3\n"));
}

// ------------------------------------------------------------- LoadShaders

// What GL holds as a stage's source at the moment it compiles it, and its
// verdict: caught by wrapping GLEW's entry point, so it is seen even for
// stages that the loader deletes straight after.
struct Compiled
{
    GLint type;
    std::string source;
    GLint sourceLength; // GL counts the terminating NUL
    GLint status;
};

std::vector<Compiled> compiled;
PFNGLCOMPILESHADERPROC real_compile_shader;

void GLAPIENTRY SpyCompileShader(GLuint shader)
{
    real_compile_shader(shader);
    Compiled c;
    glGetShaderiv(shader, GL_SHADER_TYPE, &c.type);
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &c.sourceLength);
    std::vector<GLchar> text(c.sourceLength + 1, 0);
    GLsizei written = 0;
    glGetShaderSource(shader, c.sourceLength + 1, &written, text.data());
    c.source.assign(text.data(), written);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &c.status);
    compiled.push_back(c);
}

class LoadShadersTest : public GLWindowTest
{
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        compiled.clear();
        real_compile_shader = __glewCompileShader;
        __glewCompileShader = SpyCompileShader;
    }

    void TearDown() override
    {
        __glewCompileShader = real_compile_shader;
        GLWindowTest::TearDown();
    }

    // Shader and program objects that exist in this test's fresh context; a
    // deleted shader still attached to a live program counts.
    static int LiveObjects()
    {
        int live = 0;
        for (GLuint name = 1; name <= 256; name++)
            live += glIsProgram(name) || glIsShader(name);
        return live;
    }
};

TEST_F(LoadShadersTest, LinksTheRealPairAndReleasesTheShaderNames)
{
    ShaderInfo shaders[] = {
        {GL_VERTEX_SHADER, kVert.c_str(), 0},
        {GL_FRAGMENT_SHADER, kFrag.c_str(), 0},
        {GL_NONE, nullptr, 0},
    };
    GLuint program = LoadShaders(shaders);
    ASSERT_NE(program, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    for (const ShaderInfo& entry : shaders)
        EXPECT_EQ(entry.shader, 0u);

    // Both stages stay attached, already flagged for deletion: they go when
    // the program goes.
    GLuint attached[4];
    GLsizei count = 0;
    glGetAttachedShaders(program, 4, &count, attached);
    ASSERT_EQ(count, 2);
    std::set<GLint> types;
    for (GLsizei i = 0; i < count; i++) {
        GLint type = 0, flagged = GL_FALSE;
        glGetShaderiv(attached[i], GL_SHADER_TYPE, &type);
        glGetShaderiv(attached[i], GL_DELETE_STATUS, &flagged);
        types.insert(type);
        EXPECT_TRUE(flagged);
    }
    EXPECT_EQ(types, (std::set<GLint>{GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}));

    // Compiled in list order, each from its whole file.
    ASSERT_EQ(compiled.size(), 2u);
    EXPECT_EQ(compiled[0].type, GL_VERTEX_SHADER);
    EXPECT_EQ(compiled[0].source, ReadFileBytes(kVert));
    EXPECT_EQ(compiled[1].type, GL_FRAGMENT_SHADER);
    EXPECT_EQ(compiled[1].source, ReadFileBytes(kFrag));

    glDeleteProgram(program);
    EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(LoadShadersTest, NullListCreatesNothing)
{
    EXPECT_EQ(LoadShaders(nullptr), 0u);
    EXPECT_EQ(LiveObjects(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LoadShadersTest, ListWithOnlyTheEndEntryGetsGLsVerdictOnAnEmptyProgram)
{
    ShaderInfo shaders[] = {{GL_NONE, nullptr, 0}};
    GLuint program = LoadShaders(shaders);
    int live = LiveObjects();

    GLuint reference = glCreateProgram();
    glLinkProgram(reference);
    GLint reference_linked = GL_FALSE;
    glGetProgramiv(reference, GL_LINK_STATUS, &reference_linked);

    if (reference_linked) {
        ASSERT_NE(program, 0u);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_TRUE(linked);
        EXPECT_EQ(live, 1);
    } else {
        EXPECT_EQ(program, 0u);
        EXPECT_EQ(live, 0) << "the unlinked program was not deleted";
    }
    EXPECT_TRUE(compiled.empty());
}

// Every failure returns 0 and leaves nothing behind: no shader, no program,
// no shader name in the list.
struct Stage
{
    GLenum type;
    std::string file; // a path, or "<pipe>" or "<2 GiB>", made up by the test
};

struct FailureCase
{
    const char* name;
    std::vector<Stage> stages;
    size_t compiles; // how many stages reach the compiler before it fails
    GLenum error;    // the GL error the failure raises, if any
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

const GLenum kNotAStage = 0x1234;

const FailureCase kFailures[] = {
    {"FirstFileMissing", {{GL_VERTEX_SHADER, Fixture("missing.vert")}, {GL_FRAGMENT_SHADER, kFrag}}, 0, GL_NO_ERROR},
    {"SecondFileMissing", {{GL_VERTEX_SHADER, kVert}, {GL_FRAGMENT_SHADER, Fixture("missing.frag")}}, 1, GL_NO_ERROR},
    // The stage after the broken one is never reached.
    {"StageDoesNotCompile",
     {{GL_VERTEX_SHADER, kVert}, {GL_FRAGMENT_SHADER, Fixture("broken.frag")}, {GL_GEOMETRY_SHADER, kVert}},
     2,
     GL_NO_ERROR},
    {"PairDoesNotLink", {{GL_VERTEX_SHADER, Fixture("unresolved.vert")}, {GL_FRAGMENT_SHADER, kFrag}}, 2, GL_NO_ERROR},
    {"UnknownStageType", {{GL_VERTEX_SHADER, kVert}, {kNotAStage, kFrag}}, 1, GL_INVALID_ENUM},
    // Cannot be sized: treated as unreadable rather than read blindly.
    {"UnsizableStream", {{GL_VERTEX_SHADER, kVert}, {GL_FRAGMENT_SHADER, "<pipe>"}}, 1, GL_NO_ERROR},
    // Too large for GL's signed 32-bit lengths: refused before any read.
    {"SizeBeyond32Bits", {{GL_VERTEX_SHADER, "<2 GiB>"}}, 0, GL_NO_ERROR},
};

class LoadShadersFailure : public LoadShadersTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(LoadShadersFailure, ReturnsZeroAndReleasesEverything)
{
    const FailureCase& c = GetParam();

    // A pipe whose writer stays open, so that opening it does not block.
    int pipe_ends[2] = {-1, -1};
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_EQ(write(pipe_ends[1], "void main() {}\n", 15), 15);
    const std::string pipe_path = "/proc/self/fd/" + std::to_string(pipe_ends[0]);

    // A sparse file of 2^31 bytes: one byte more than a GLint can count.
    const ScratchDir scratch("glowfield-utils");
    ASSERT_FALSE(scratch.path().empty()) << "no scratch folder in the temporary folder";
    const std::string huge_path = scratch / "huge.vert";
    int huge = open(huge_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(huge, 0);
    ASSERT_EQ(ftruncate(huge, off_t(1) << 31), 0);
    close(huge);

    std::vector<std::string> paths;
    for (const Stage& stage : c.stages)
        paths.push_back(stage.file == "<pipe>"    ? pipe_path
                        : stage.file == "<2 GiB>" ? huge_path
                                                  : stage.file);
    std::vector<ShaderInfo> shaders;
    for (size_t i = 0; i < paths.size(); i++)
        shaders.push_back({c.stages[i].type, paths[i].c_str(), 0});
    shaders.push_back({GL_NONE, nullptr, 0});

    EXPECT_EQ(LoadShaders(shaders.data()), 0u);
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (const ShaderInfo& entry : shaders)
        EXPECT_EQ(entry.shader, 0u);
    EXPECT_EQ(compiled.size(), c.compiles);
    EXPECT_EQ(LiveObjects(), 0);

    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadShadersFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Each file reaches GL exactly as it is on disk, one NUL-terminated string;
// GL alone decides whether it compiles.
struct SourceCase
{
    const char* name;
    std::string file;
    bool shortRead; // the file claims more bytes than it yields
};

const SourceCase kSources[] = {
    {"EmptyFile", Fixture("empty.vert"), false},
    {"CrLfLineEnds", Fixture("crlf.vert"), false},
    // sysfs claims a whole page for every file and yields a few bytes: what
    // the read gave is handed on.
    {"ShortRead", "/sys/devices/system/cpu/online", true},
};

void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadShadersSource : public LoadShadersTest, public ::testing::WithParamInterface<SourceCase>
{
};

TEST(ShaderFixtures, CrLfFileKeptItsLineEnds)
{
    EXPECT_NE(ReadFileBytes(Fixture("crlf.vert")).find("\r\n"), std::string::npos);
}

TEST_P(LoadShadersSource, ReachesGLByteForByte)
{
    const SourceCase& c = GetParam();
    const std::string bytes = ReadFileBytes(c.file);
    struct stat st;
    ASSERT_EQ(stat(c.file.c_str(), &st), 0) << c.file;
    if (c.shortRead && st.st_size <= off_t(bytes.size()))
        GTEST_SKIP() << c.file << " does not claim more than it holds here";

    ShaderInfo shaders[] = {{GL_VERTEX_SHADER, c.file.c_str(), 0}, {GL_NONE, nullptr, 0}};
    GLuint program = LoadShaders(shaders);

    ASSERT_EQ(compiled.size(), 1u);
    EXPECT_EQ(compiled[0].source, bytes);
    EXPECT_EQ(compiled[0].sourceLength, GLint(bytes.size() + 1));
    EXPECT_EQ(program != 0, compiled[0].status == GL_TRUE);
    EXPECT_EQ(shaders[0].shader, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadShadersSource, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

// ---------------------------------------------------------- ShaderProblems

// A pattern that matches `text` as it stands.
std::string Literally(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

struct ProblemCase
{
    const char* name;
    std::vector<std::string> files; // vertex stage, then fragment stage
    std::vector<std::string> lines; // the lines it must give, as patterns
};

void PrintTo(const ProblemCase& c, std::ostream* os)
{
    *os << c.name;
}

const ProblemCase kProblems[] = {
    {"EveryStageBuilds", {kVert, kFrag}, {}},
    // Line 5 names nothing: the driver blames that line of that file.
    {"AStageDoesNotCompile",
     {kVert, Fixture("es_error.frag")},
     {"^" + Literally(Fixture("es_error.frag")) + ":5: .*no_such_name.*$"}},
    // The missing semicolon of line 7 shows at line 7 or at the brace after it.
    {"AMissingSemicolon", {kVert, Fixture("broken.frag")}, {"^" + Literally(Fixture("broken.frag")) + ":[78]: .+$"}},
    {"AFileIsMissing",
     {Fixture("missing.vert"), kFrag},
     {"^" + Literally(Fixture("missing.vert")) + ": cannot be read: .+$"}},
    // Each stage that fails has its line; the link is not tried then.
    {"BothStagesFail",
     {Fixture("missing.vert"), Fixture("es_error.frag")},
     {"^" + Literally(Fixture("missing.vert")) + ": cannot be read: .+$",
      "^" + Literally(Fixture("es_error.frag")) + ":5: .+$"}},
    {"ThePairDoesNotLink",
     {Fixture("unresolved.vert"), kFrag},
     {"^" + Literally(Fixture("unresolved.vert") + " + " + kFrag) + ": .+$"}},
};

class ShaderProblemsCase : public LoadShadersTest, public ::testing::WithParamInterface<ProblemCase>
{
};

TEST_P(ShaderProblemsCase, NamesEachFailingFileWithTheDriversLine)
{
    const ProblemCase& c = GetParam();
    ShaderInfo shaders[] = {
        {GL_VERTEX_SHADER, c.files[0].c_str(), 0},
        {GL_FRAGMENT_SHADER, c.files[1].c_str(), 0},
        {GL_NONE, nullptr, 0},
    };
    // The loader's verdict agrees, and the loader itself stays silent.
    GLuint program = 0;
    EXPECT_EQ(CaptureStdout([&] { program = LoadShaders(shaders); }), "");
    EXPECT_EQ(program == 0, !c.lines.empty());
    glDeleteProgram(program);

    std::vector<std::string> problems;
    EXPECT_EQ(CaptureStdout([&] { problems = ShaderProblems(shaders); }), "");
    ASSERT_EQ(problems.size(), c.lines.size()) << (problems.empty() ? "" : problems[0]);
    for (size_t i = 0; i < problems.size(); i++)
        EXPECT_TRUE(std::regex_match(problems[i], std::regex(c.lines[i]))) << problems[i];
    EXPECT_EQ(LiveObjects(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderProblemsCase, ::testing::ValuesIn(kProblems),
                         [](const ::testing::TestParamInfo<ProblemCase>& info) { return info.param.name; });

// ------------------------------------------------------- LoadShaders on ES

// The browser's WebGL 2 is OpenGL ES 3.0; Mesa offers the same kind of
// context on the desktop, so the loader's ES path runs here as it runs there.
class LoadShadersOnEsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(glfwInit()) << "no X display: run the tests through scripts/test.sh";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        window = glfwCreateWindow(64, 64, "Glowfield on ES", nullptr, nullptr);
        ASSERT_NE(window, nullptr) << "the driver offers no OpenGL ES 3.0 context";
        glfwMakeContextCurrent(window);
        glewExperimental = GL_TRUE;
        glewInit();
        ASSERT_EQ(GLString(GL_VERSION).rfind("OpenGL ES 3.", 0), 0u) << GLString(GL_VERSION);
        compiled.clear();
        real_compile_shader = __glewCompileShader;
        __glewCompileShader = SpyCompileShader;
    }

    void TearDown() override
    {
        if (real_compile_shader)
            __glewCompileShader = real_compile_shader;
        glfwTerminate();
    }

    GLFWwindow* window = nullptr;
};

const char kEsHeader[] = "#version 300 es\nprecision highp float;\nprecision highp int;\n#line 2\n";

// The file without its first line, line end included.
std::string AfterFirstLine(const std::string& text)
{
    return text.substr(text.find('\n') + 1);
}

TEST_F(LoadShadersOnEsTest, TheRealPairLinksUnderTheEsVersionLineAndTheLoaderStaysSilent)
{
    ShaderInfo shaders[] = {
        {GL_VERTEX_SHADER, kVert.c_str(), 0},
        {GL_FRAGMENT_SHADER, kFrag.c_str(), 0},
        {GL_NONE, nullptr, 0},
    };
    GLuint program = 0;
    EXPECT_EQ(CaptureStdout([&] { program = LoadShaders(shaders); }), "");
    ASSERT_NE(program, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (const ShaderInfo& entry : shaders)
        EXPECT_EQ(entry.shader, 0u);

    ASSERT_EQ(compiled.size(), 2u);
    EXPECT_EQ(ReadFileBytes(kVert).rfind("#version 330 core\n", 0), 0u);
    EXPECT_EQ(compiled[0].source, kEsHeader + AfterFirstLine(ReadFileBytes(kVert)));
    EXPECT_EQ(compiled[1].source, kEsHeader + AfterFirstLine(ReadFileBytes(kFrag)));

    // The names the program looks up are all there.
    EXPECT_NE(glGetAttribLocation(program, "vPosition"), -1);
    EXPECT_NE(glGetUniformBlockIndex(program, "LightBuffer"), GL_INVALID_INDEX);
    EXPECT_NE(glGetUniformBlockIndex(program, "MaterialBuffer"), GL_INVALID_INDEX);
    EXPECT_NE(glGetUniformLocation(program, "LightOn"), -1);
    glDeleteProgram(program);
}

// A CR-LF first line is swapped as well, and the compiler's messages still
// count the file's lines.
TEST_F(LoadShadersOnEsTest, AnErrorIsBlamedOnItsLineOfTheFile)
{
    const std::string file = Fixture("es_error.frag");
    ShaderInfo shaders[] = {{GL_FRAGMENT_SHADER, file.c_str(), 0}, {GL_NONE, nullptr, 0}};
    EXPECT_EQ(LoadShaders(shaders), 0u);
    ASSERT_EQ(compiled.size(), 1u);
    EXPECT_EQ(compiled[0].source, kEsHeader + AfterFirstLine(ReadFileBytes(file)));
    EXPECT_EQ(compiled[0].status, GL_FALSE);

    // Compile it again, as the loader handed it on, to read the log.
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* text = compiled[0].source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    real_compile_shader(shader);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::max(length, 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, &log[0]);
    glDeleteShader(shader);
    EXPECT_NE(log.find("0:5"), std::string::npos) << log;
    EXPECT_EQ(log.find("0:7"), std::string::npos) << log;

    // The diagnosis compiles it the same way and names that line too.
    const std::vector<std::string> problems = ShaderProblems(shaders);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind(file + ":5: ", 0), 0u) << problems[0];
}

// Only the desktop line is swapped: a stage that names another version
// reaches GL as it is, and GL decides (whether a desktop version compiles
// there is the driver's matter, and Mesa's shader cache may even pass a text
// it once compiled on a desktop context).
TEST_F(LoadShadersOnEsTest, AnyOtherFirstLineIsLeftAlone)
{
    struct Case
    {
        std::string file;
        bool written_for_es; // then it compiles as it stands
    } cases[] = {{Fixture("es_own.vert"), true}, {Fixture("crlf.vert"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        compiled.clear();
        ShaderInfo shaders[] = {{GL_VERTEX_SHADER, c.file.c_str(), 0}, {GL_NONE, nullptr, 0}};
        glDeleteProgram(LoadShaders(shaders));
        ASSERT_EQ(compiled.size(), 1u);
        EXPECT_EQ(compiled[0].source, ReadFileBytes(c.file));
        if (c.written_for_es) {
            EXPECT_EQ(compiled[0].status, GL_TRUE);
        }
    }
}

} // namespace
