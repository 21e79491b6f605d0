// SPDX-License-Identifier: MIT
// e2e_trace.cpp: what the real binary asks of GL, seen from outside. One
// scenario records a few frames with apitrace and reads the dump: the
// shader interface looked up in its order, the two uniform buffers filled
// with the tables' bytes, and every frame binding them and drawing the six
// placements. The other runs the program with Mesa's debug output on, which
// prints every GL error the program causes.
#include <cctype>
#include <regex>

#include "e2e_scene.h"
#include "scene_tables.h"

using namespace e2e;

namespace {

// One line of `apitrace dump`: "12345 glName(arg = value, ...) = result".
struct Call
{
    std::string name, args, result;
};

// Read by hand, not with std::regex: its matcher recurses once per
// character, and a shader's source in one line runs it out of stack (under
// AddressSanitizer's larger frames at once). The arguments end at the last
// ")" that is followed by nothing or by " = result".
std::optional<Call> parse_call(const std::string& l)
{
    auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t i = 0;
    while (i < l.size() && std::isdigit(static_cast<unsigned char>(l[i])))
        ++i;
    if (i == 0 || i >= l.size() || l[i] != ' ')
        return std::nullopt;
    const size_t name_at = ++i;
    while (i < l.size() && is_word(l[i]))
        ++i;
    if (i == name_at || i >= l.size() || l[i] != '(')
        return std::nullopt;
    const size_t args_at = i + 1;
    for (size_t close = l.rfind(')'); close != std::string::npos && close >= args_at; close = l.rfind(')', close - 1)) {
        const std::string rest = l.substr(close + 1);
        if (rest.empty() || rest.rfind(" = ", 0) == 0)
            return Call{l.substr(name_at, args_at - 1 - name_at), l.substr(args_at, close - args_at),
                        rest.empty() ? std::string() : rest.substr(3)};
    }
    return std::nullopt;
}

std::vector<Call> parse_dump(const std::string& text)
{
    std::vector<Call> calls;
    for (const auto& l : lines_of(text))
        if (auto c = parse_call(l))
            calls.push_back(*c);
    return calls;
}

// The value of one named argument, as apitrace prints it.
std::string arg(const Call& c, const std::string& name)
{
    std::smatch m;
    const std::regex re("(?:^|, )" + name + " = (\"[^\"]*\"|[^,]*)");
    return std::regex_search(c.args, m, re) ? m[1].str() : std::string();
}

std::string unquote(const std::string& s)
{
    return s.size() >= 2 && s.front() == '"' ? s.substr(1, s.size() - 2) : s;
}

bool is_lookup(const Call& c)
{
    return c.name == "glGetAttribLocation" || c.name == "glGetUniformLocation" || c.name == "glGetUniformBlockIndex";
}

// Records the program for a few frames, then Esc; returns the dump, with the
// buffer uploads written as blob files into `dir`.
std::string trace_run(Session& s)
{
    const fs::path trace = s.dir() / "glowfield.trace";
    EXPECT_TRUE(s.start_x());
    EXPECT_TRUE(s.start_command({"apitrace", "trace", "--output", trace.string(), GLOWFIELD_BINARY_DIR "/Glowfield"}));
    EXPECT_TRUE(s.find_window(30.0));
    // Several whole frames, however long each takes: the spinning
    // octahedron's picture changes with every one.
    const Mover octahedron = movers()[2];
    const View v = view_for(640, 480);
    auto [lo, hi] = screen_box(v, octahedron.lo, octahedron.hi, 2);
    Image prev = s.shot();
    for (int changes = 0; changes < 4;) {
        Image img = s.shot_until([&](const Image& i) { return !i.same_in(prev, lo, hi); }, 30.0);
        if (img.empty() || img.same_in(prev, lo, hi)) {
            ADD_FAILURE() << "the picture stopped changing after " << changes << " frames";
            break;
        }
        prev = img;
        ++changes;
    }
    EXPECT_TRUE(s.key("Escape"));
    auto code = s.wait_exit(15.0);
    EXPECT_TRUE(code) << "still running 15 s after Esc";
    EXPECT_EQ(code.value_or(-1), 0);

    Result dump = run({"sh", "-c", "cd \"$0\" && exec apitrace dump --blobs --color=never \"$1\"", s.dir().string(),
                       trace.string()},
                      Env{}, 120.0);
    EXPECT_TRUE(dump.ok()) << dump.err;
    return dump.out;
}

} // namespace

TEST(E2eTrace, LooksUpUploadsBindsAndDrawsAsTheSceneSays)
{
    Session s;
    const std::vector<Call> calls = parse_dump(trace_run(s));
    ASSERT_FALSE(calls.empty()) << "nothing traced";

    // The twelve names of the shader pair, each looked up once, in this order.
    const std::vector<std::pair<std::string, std::string>> lookups = {
        {"glGetAttribLocation", "vPosition"},     {"glGetAttribLocation", "vNormal"},
        {"glGetUniformLocation", "cam_matrix"},   {"glGetUniformLocation", "model_matrix"},
        {"glGetUniformLocation", "proj_matrix"},  {"glGetUniformLocation", "norm_matrix"},
        {"glGetUniformBlockIndex", "LightBuffer"}, {"glGetUniformBlockIndex", "MaterialBuffer"},
        {"glGetUniformLocation", "Material"},     {"glGetUniformLocation", "NumLights"},
        {"glGetUniformLocation", "EyePosition"},  {"glGetUniformLocation", "LightOn"},
    };
    std::vector<std::pair<std::string, std::string>> seen;
    for (const Call& c : calls)
        if (is_lookup(c))
            seen.push_back({c.name, unquote(arg(c, c.name == "glGetUniformBlockIndex" ? "uniformBlockName" : "name"))});
    EXPECT_EQ(seen, lookups);

    // Two uniform-buffer uploads, the lights' and the materials', holding
    // exactly the bytes of their tables (fillers zero).
    std::vector<const Call*> uploads;
    for (const Call& c : calls)
        if (c.name == "glBufferData" && arg(c, "target") == "GL_UNIFORM_BUFFER")
            uploads.push_back(&c);
    ASSERT_EQ(uploads.size(), 2u);
    const std::vector<unsigned char> want[2] = {tables::light_bytes(), tables::material_bytes()};
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i == 0 ? "light buffer" : "material buffer");
        EXPECT_EQ(arg(*uploads[i], "size"), std::to_string(want[i].size()));
        std::smatch m;
        const std::string data = arg(*uploads[i], "data");
        ASSERT_TRUE(std::regex_match(data, m, std::regex(R"re(blob\("([^"]+)"\))re"))) << data;
        const std::string bytes = read_file(s.dir() / m[1].str());
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.end()), want[i]);
    }

    // Every whole frame binds the blocks to points 0 and 1 with the buffers'
    // full ranges, and draws the six placements with the models' vertex
    // counts, in the table's order. A frame starts with its clear of colour
    // and depth (something before the first frame clears the colour alone).
    // The buffer swap is no mark: GLFW 3.4 calls glXSwapBuffers through
    // libGLX, where the tracer does not see it.
    const std::vector<std::string> placed = {"cube", "half_circle", "cylinder", "cube", "sphere", "octahedron"};
    std::vector<std::string> draws_want;
    for (const auto& name : placed)
        draws_want.push_back("GL_TRIANGLES 0 " + std::to_string(read_model(name).vertices));
    const std::vector<std::string> bindings_want = {"0", "0 0 " + std::to_string(want[0].size()), "1",
                                                    "1 0 " + std::to_string(want[1].size())};

    int frames = 0;
    bool in_frame = false;
    std::vector<std::string> draws, bindings;
    for (const Call& c : calls) {
        if (c.name == "glClear" && arg(c, "mask").find("GL_DEPTH_BUFFER_BIT") != std::string::npos) {
            if (in_frame) {
                // One broken frame says it all.
                SCOPED_TRACE("frame " + std::to_string(frames + 1));
                ASSERT_EQ(draws, draws_want);
                ASSERT_EQ(bindings, bindings_want);
                ++frames;
            }
            in_frame = true;
            draws.clear();
            bindings.clear();
        } else if (c.name == "glDrawArrays") {
            draws.push_back(arg(c, "mode") + " " + arg(c, "first") + " " + arg(c, "count"));
        } else if (c.name == "glUniformBlockBinding") {
            bindings.push_back(arg(c, "uniformBlockBinding"));
        } else if (c.name == "glBindBufferRange" && arg(c, "target") == "GL_UNIFORM_BUFFER") {
            bindings.push_back(arg(c, "index") + " " + arg(c, "offset") + " " + arg(c, "size"));
        }
    }
    EXPECT_GE(frames, 3) << "too few whole frames traced";
}

TEST(E2eTrace, ANormalRunMakesNoGLError)
{
    Session s;
    ASSERT_TRUE(s.start_x());
    ASSERT_TRUE(s.start_program(GLOWFIELD_BINARY_DIR "/Glowfield", GLOWFIELD_BINARY_DIR,
                                Env{{{"MESA_DEBUG", "1"}}, {}}));
    ASSERT_TRUE(s.find_window());
    // A little of everything a person does: switches, a resize, time.
    for (const char* key : {"1", "1", "v", "b", "n", "0", "0", "n", "b", "v"})
        ASSERT_TRUE(s.key(key));
    ASSERT_TRUE(run({"xdotool", "windowsize", s.window(), "800", "600"}, s.x_env()).ok());
    // Until a frame of the new size is shown, its far corner in the clear colour.
    Image img = s.shot_until([](const Image& i) { return i.w == 800 && i.h == 600 && i.at(796, 596) == kClearColour; },
                             30.0);
    EXPECT_EQ(img.w, 800);
    ASSERT_TRUE(s.key("Escape"));
    auto code = s.wait_exit(5.0);
    ASSERT_TRUE(code) << "still running 5 s after Esc";
    EXPECT_EQ(*code, 0);
    // Mesa writes "Mesa: User error: GL_INVALID_..." for each; the program
    // itself writes nothing to standard error when all goes well.
    EXPECT_EQ(s.err(), "");
}
