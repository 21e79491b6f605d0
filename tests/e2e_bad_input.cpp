// SPDX-License-Identifier: MIT
// e2e_bad_input.cpp: the real program started from a copy of the project
// whose shaders or models have been spoilt. Whatever is wrong, it prints
// only its usual lines, the reader's one-line reports and, for a shader
// pair that does not build, one line on standard error per failing stage or
// link that names the file and the driver's line; it never crashes, goes on
// drawing what it can, and Esc still ends it with status 0.
#include <random>
#include <regex>

#include "e2e_scene.h"

using namespace e2e;

namespace {

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// `word` replaced wherever it stands as a whole identifier.
std::string rename_identifier(const std::string& text, const std::string& word, const std::string& to)
{
    auto is_ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string out;
    size_t at = 0;
    for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + word.size())) {
        const bool whole = (p == 0 || !is_ident(text[p - 1])) &&
                           (p + word.size() == text.size() || !is_ident(text[p + word.size()]));
        if (!whole)
            continue;
        out += text.substr(at, p - at) + to;
        at = p + word.size();
    }
    return out + text.substr(at);
}

// The line after the first line that starts with `prefix`, or npos.
size_t after_first_line(const std::string& text, const std::string& prefix)
{
    size_t p = text.rfind(prefix, 0) == 0 ? 0 : text.find("\n" + prefix);
    if (p == std::string::npos)
        return p;
    size_t end = text.find('\n', p + 1);
    return end == std::string::npos ? text.size() : end + 1;
}

// What the program should show once it runs.
enum class Picture {
    Scene,          // everything
    SceneButSphere, // everything but the sphere, whose model was not read
    ClearOnly,      // only the clear colour: no shader program, or no models
};

struct BadInput
{
    std::string name;
    std::function<void(const fs::path& root)> spoil;
    std::map<std::string, ModelFate> fates; // the models' reports; unnamed ones load
    Picture picture;
    // What standard error must match in full (a regular expression), given
    // the spoilt tree; nothing at all when not given.
    std::function<std::string(const fs::path& root)> err = nullptr;
};

// The number of the first line of the file that holds `text`, 0 if none.
int line_of(const fs::path& file, const std::string& text)
{
    const std::string all = read_file(file);
    const size_t at = all.find(text);
    return at == std::string::npos ? 0 : 1 + static_cast<int>(std::count(all.begin(), all.begin() + at, '\n'));
}

// One line on standard error: the failing file (or the linked pair) and
// the driver's message, with its line in the file when it gives one.
std::string one_line(const std::string& where)
{
    return "^" + where + ": [^\n]+\n$";
}

// 64 KiB of every byte value in a fixed random order, NULs, CRs and
// high bytes among them, ended by a face statement that holds no numbers;
// whatever the bytes before it make of the reader, that face fails the file.
std::string binary_junk()
{
    std::mt19937 random(7);
    std::string bytes;
    for (int round = 0; round < 256; ++round) {
        std::string all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[b] = static_cast<char>(b);
        std::shuffle(all.begin(), all.end(), random);
        bytes += all;
    }
    return bytes + "\nf \xff\xfe\x01\n";
}

const std::vector<BadInput>& cases()
{
    static const std::vector<BadInput> all = {
        {"EmptyFragmentShader", [](const fs::path& root) { write_file(root / "phong.frag", ""); }, {},
         Picture::ClearOnly, [](const fs::path&) { return one_line(R"(\.\./phong\.frag(:[0-9]+)?)"); }},
        {"VertexShaderDoesNotCompile",
         [](const fs::path& root) {
             const std::string text = read_file(root / "phong.vert");
             write_file(root / "phong.vert", text + "\nthis line is not GLSL\n");
         },
         {}, Picture::ClearOnly,
         [](const fs::path& root) {
             const int line = line_of(root / "phong.vert", "this line is not GLSL");
             return one_line(R"(\.\./phong\.vert:)" + std::to_string(line));
         }},
        {"FragmentShaderMissing", [](const fs::path& root) { ASSERT_TRUE(fs::remove(root / "phong.frag")); }, {},
         Picture::ClearOnly, [](const fs::path&) { return one_line(R"(\.\./phong\.frag: cannot be read)"); }},
        // Both stages compile, but they declare the light block with different
        // light counts.
        {"StagesDisagreeOnTheLightCount",
         [](const fs::path& root) {
             const std::string text = read_file(root / "phong.frag");
             const std::regex count("const int LightCount = ([0-9]+);");
             std::smatch m;
             ASSERT_TRUE(std::regex_search(text, m, count)) << "phong.frag has no light count";
             write_file(root / "phong.frag", std::regex_replace(text, count, "const int LightCount = "
                                                                    + std::to_string(std::stoi(m[1]) + 1) + ";"));
         },
         {}, Picture::ClearOnly,
         [](const fs::path&) { return one_line(R"(\.\./phong\.vert \+ \.\./phong\.frag)"); }},
        // Both stages compile (a stage may lack main), but a program whose
        // fragment stage has no main does not link.
        {"PairDoesNotLink",
         [](const fs::path& root) {
             const std::string text = read_file(root / "phong.frag");
             const std::string renamed = rename_identifier(text, "main", "main_elsewhere");
             ASSERT_NE(renamed, text) << "phong.frag has no main to rename";
             write_file(root / "phong.frag", renamed);
         },
         {}, Picture::ClearOnly,
         [](const fs::path&) { return one_line(R"(\.\./phong\.vert \+ \.\./phong\.frag)"); }},
        // Each missing model waits for a key on standard input, which is at
        // its end, so start-up goes straight on.
        {"ModelsFolderMissing", [](const fs::path& root) { ASSERT_GT(fs::remove_all(root / "models"), 0u); },
         {{"cube", ModelFate::Missing},
          {"sphere", ModelFate::Missing},
          {"octahedron", ModelFate::Missing},
          {"half_circle", ModelFate::Missing},
          {"cylinder", ModelFate::Missing}},
         Picture::ClearOnly},
        // A face without texture indices, after the first good one.
        {"ModelWithABrokenFaceLine",
         [](const fs::path& root) {
             const fs::path path = root / "models" / "sphere.obj";
             std::string text = read_file(path);
             size_t at = after_first_line(text, "f ");
             ASSERT_NE(at, std::string::npos) << "sphere.obj has no face";
             text.insert(at, "f 1//1 2//2 3//3\n");
             write_file(path, text);
         },
         {{"sphere", ModelFate::Unreadable}}, Picture::SceneButSphere},
        {"ModelsWithCrLfLineEnds",
         [](const fs::path& root) {
             for (const auto& name : kModels) {
                 const fs::path path = root / "models" / (name + ".obj");
                 std::string crlf;
                 for (char c : read_file(path))
                     crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                 write_file(path, crlf);
             }
         },
         {}, Picture::Scene},
        // A comment of 100,000 characters as the cube's second line: skipped
        // in pieces, each piece's first word taken as an unknown keyword.
        {"ModelWithAHundredThousandCharacterLine",
         [](const fs::path& root) {
             const fs::path path = root / "models" / "cube.obj";
             std::string text = read_file(path);
             std::string line = "#";
             while (line.size() < 100000)
                 line += " xxxxxxxx";
             line.resize(100000);
             size_t at = text.find('\n');
             ASSERT_NE(at, std::string::npos);
             text.insert(at + 1, line + "\n");
             write_file(path, text);
         },
         {}, Picture::Scene},
        {"BinaryFileInPlaceOfAModel",
         [](const fs::path& root) { write_file(root / "models" / "sphere.obj", binary_junk()); },
         {{"sphere", ModelFate::Unreadable}}, Picture::SceneButSphere},
    };
    return all;
}

void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

class E2eBadInput : public ::testing::TestWithParam<BadInput>
{
};

TEST_P(E2eBadInput, ReportsOnlyWhatItMustAndDrawsWhatItCanAndEscExitsWithZero)
{
    const BadInput& c = GetParam();
    Session s;
    const fs::path root = copy_tree(s.dir() / "tree");
    c.spoil(root);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(s.start_x());
    // GL errors are the expected lot of a program without its shaders, and
    // not the program's to report: Mesa's own report of them stays off.
    ASSERT_TRUE(s.start_program((root / "build" / "Glowfield").string(), (root / "build").string(),
                                Env{{}, {"MESA_DEBUG"}}));
    ASSERT_TRUE(s.find_window()) << "the program should go on past the bad input";

    const View v = view_for(640, 480);
    switch (c.picture) {
    case Picture::Scene:
        expect_scene(s.shot(), v);
        EXPECT_EQ(which_move(s, v, {true, true, true}), std::vector<bool>({true, true, true})) << "the three should move";
        break;
    case Picture::SceneButSphere:
        expect_scene_but_sphere(s, v);
        break;
    case Picture::ClearOnly: {
        // Grey throughout; and once the window is larger, grey throughout
        // again, which only frames drawn at the new size can show (a grown
        // window's new part is never filled by the X server).
        auto all_clear = [](const Image& img) {
            for (int y = 0; y < img.h; ++y)
                for (int x = 0; x < img.w; ++x)
                    if (img.at(x, y) != kClearColour)
                        return false;
            return true;
        };
        Image img = s.shot();
        EXPECT_TRUE(!img.empty() && all_clear(img)) << "more than the clear colour drawn";
        ASSERT_TRUE(s.resize(800, 600));
        img = s.shot_until([&](const Image& i) { return i.w == 800 && i.h == 600 && all_clear(i); });
        EXPECT_EQ(img.w, 800);
        EXPECT_TRUE(!img.empty() && all_clear(img)) << "no frame of only the clear colour at the new size";
        break;
    }
    }

    expect_esc_exits(s);
    expect_output(s.out(), c.fates);
    if (c.err)
        EXPECT_TRUE(std::regex_search(s.err(), std::regex(c.err(root)))) << "standard error, not matching "
                                                                        << c.err(root) << ":\n" << s.err();
    else
        EXPECT_EQ(s.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eBadInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; });

} // namespace
