// e2e_startup.cpp: Glowfield started as a person would, from the build
// directory: what it prints, its window, Esc, and the two ways start-up can
// go wrong (no display at all, a model file missing).
#include "e2e_scene.h"

using namespace e2e;

namespace {

// What loadOBJ prints for the models, in the program's order, with the
// counts of the committed files; `missing` names one that is not there.
std::vector<std::string> model_lines(const std::string& missing = "")
{
    std::vector<std::string> lines;
    for (const auto& name : kModels) {
        lines.push_back("Loading OBJ file ../models/" + name + ".obj...");
        if (name == missing) {
            lines.push_back("Impossible to open the file ! Are you in the right path ? See Tutorial 1 for details");
            continue;
        }
        lines.push_back("Model loaded");
        lines.push_back("Vertices read: " + std::to_string(read_model(name).vertices));
    }
    return lines;
}

// The first two lines name the renderer and a 4.1-or-later core context.
void expect_context_lines(const std::vector<std::string>& lines)
{
    ASSERT_GE(lines.size(), 2u);
    const std::string renderer = "Renderer: ", version = "OpenGL version supported ";
    EXPECT_EQ(lines[0].rfind(renderer, 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), renderer.size()) << "no renderer named";
    ASSERT_EQ(lines[1].rfind(version, 0), 0u) << lines[1];
    int major = 0, minor = 0;
    EXPECT_EQ(std::sscanf(lines[1].c_str() + version.size(), "%d.%d", &major, &minor), 2) << lines[1];
    EXPECT_GE(major * 10 + minor, 41) << lines[1];
    EXPECT_NE(lines[1].find("Core Profile"), std::string::npos) << lines[1];
}

// Esc ends the program, and it exits with 0.
void expect_esc_exits(Session& s)
{
    ASSERT_TRUE(s.key("Escape"));
    auto code = s.wait_exit(5.0);
    ASSERT_TRUE(code) << "still running 5 s after Esc";
    EXPECT_EQ(*code, 0);
}

// Copies what the program reads next to a copy of its binary, so that one
// file can go missing without touching the project.
fs::path copy_tree(const fs::path& root)
{
    const fs::path src = GLOWFIELD_SOURCE_DIR;
    fs::create_directories(root / "build");
    fs::copy_file(fs::path(GLOWFIELD_BINARY_DIR) / "Glowfield", root / "build" / "Glowfield");
    fs::copy_file(src / "phong.vert", root / "phong.vert");
    fs::copy_file(src / "phong.frag", root / "phong.frag");
    fs::copy(src / "models", root / "models", fs::copy_options::recursive);
    return root;
}

} // namespace

TEST(E2eStartup, PrintsContextWindowAndModelLinesAndEscExitsWithZero)
{
    Session s;
    ASSERT_TRUE(s.launch());
    auto size = s.window_size();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->x, 640);
    EXPECT_EQ(size->y, 480);
    Image img = s.shot();
    EXPECT_EQ(img.w, 640);
    EXPECT_EQ(img.h, 480);

    // Standard output reaches the file in full once the program has ended.
    expect_esc_exits(s);
    auto lines = lines_of(s.out());
    expect_context_lines(lines);
    std::vector<std::string> expected = {"OpenGL window successfully created"};
    for (const auto& line : model_lines())
        expected.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
    EXPECT_EQ(s.err(), "");
}

TEST(E2eStartup, WithoutADisplayReportsBothErrorsAndExitsWithOne)
{
    Session s; // no X server at all
    ASSERT_TRUE(s.start_program(GLOWFIELD_BINARY_DIR "/Glowfield", GLOWFIELD_BINARY_DIR, Env{{}, {"DISPLAY"}}));
    auto code = s.wait_exit(10.0);
    ASSERT_TRUE(code) << "still running 10 s after start without a display";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(s.err(), "ERROR: could not start GLFW3\nERROR: could not open window with GLFW3\n");
    EXPECT_EQ(s.out(), "");
}

TEST(E2eStartup, AMissingModelIsReportedAndTheRestIsDrawn)
{
    Session s;
    fs::path root = copy_tree(s.dir() / "tree");
    ASSERT_TRUE(fs::remove(root / "models" / "sphere.obj"));
    ASSERT_TRUE(s.start_x());
    ASSERT_TRUE(s.start_program((root / "build" / "Glowfield").string(), (root / "build").string()));
    ASSERT_TRUE(s.find_window()) << "the program should go on past the missing model";

    // No sphere anywhere on its path, and nothing there moves; the rest is
    // drawn as usual.
    const View v = view_for(640, 480);
    const Mover sphere = movers()[1];
    auto [lo, hi] = screen_box(v, sphere.lo, sphere.hi, 2);
    let_settle();
    Image first = s.shot();
    ASSERT_EQ(first.w, 640);
    for (int i = 0; i < 3; ++i) {
        pause_for(0.1);
        Image later = s.shot();
        EXPECT_TRUE(later.same_in(first, lo, hi)) << "something moves where the sphere would be";
    }
    int red = 0;
    for (int y = lo.y; y <= hi.y; ++y)
        for (int x = lo.x; x <= hi.x; ++x)
            red += first.inside(x, y) && is_red_plastic(first.at(x, y));
    EXPECT_EQ(red, 0) << "red plastic drawn without the sphere's model";
    expect_background(first);
    expect_table(first, v);
    expect_octahedron(first, v);
    expect_small_cube(first, v);
    expect_pools(first, v);

    expect_esc_exits(s);
    auto lines = lines_of(s.out());
    expect_context_lines(lines);
    std::vector<std::string> expected = {"OpenGL window successfully created"};
    for (const auto& line : model_lines("sphere"))
        expected.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
}
