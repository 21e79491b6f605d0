// e2e_web.cpp: Glowfield's page in a real browser. tests/web/browse.mjs
// opens the page built by Emscripten in the system's Chromium (headless,
// WebGL 2 on SwiftShader), presses its keys and writes down the console,
// the problems, the frame counts and the canvas pictures; the scenarios here
// hold them to what the desktop program shows, with the same probes.
#include "e2e_scene.h"

using namespace e2e;

namespace {

// The page's build folder, and where the browser's pictures stay after the
// run (page.png is the README's); the Debug page's run names its own.
std::string from_env(const char* name, const std::string& otherwise)
{
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}
const std::string kSite = from_env("GLOWFIELD_WEB_DIR", GLOWFIELD_WEB_DIR);
const fs::path kShots = fs::path(GLOWFIELD_BINARY_DIR) / from_env("GLOWFIELD_WEB_SHOTS", "web-shots");

class E2eWeb : public ::testing::Test
{
protected:
    // One browser run for every scenario: starting Chromium and SwiftShader
    // is the slow part.
    static void SetUpTestSuite()
    {
        fs::remove_all(kShots);
        fs::create_directories(kShots);
        Result r = run({GLOWFIELD_NODE, GLOWFIELD_TESTS_DIR "/web/browse.mjs", kSite, kShots.string(),
                        GLOWFIELD_CHROMIUM},
                       Env{}, 240.0);
        browse_status = r.status;
        browse_err = r.err;
    }

    void SetUp() override
    {
        ASSERT_EQ(browse_status, 0) << "browse.mjs did not finish on " << kSite << " (" << browse_status
                                    << "): " << browse_err;
    }

    void TearDown() override
    {
        if (HasFailure())
            save_evidence(kShots);
    }

    // A canvas picture of the run, numbered for the evidence of a failure.
    static Image picture(const std::string& name)
    {
        const fs::path png = kShots / name;
        Result r = run({"/usr/bin/convert", png.string(), "-depth", "8", "ppm:-"}, Env{}, 30.0);
        EXPECT_TRUE(r.ok()) << "cannot read " << png << ": " << r.err;
        std::optional<Image> img = r.ok() ? parse_ppm(r.out) : std::nullopt;
        EXPECT_TRUE(img) << png;
        if (!img)
            return Image();
        static int serial = 0;
        img->serial = ++serial;
        std::printf("[ e2e ] picture %d is %s\n", img->serial, png.c_str());
        return *img;
    }

    // name value lines, as browse.mjs writes its counts.
    static std::map<std::string, std::string> counts(const std::string& name)
    {
        std::map<std::string, std::string> values;
        for (const std::string& line : lines_of(read_file(kShots / name))) {
            const size_t space = line.find(' ');
            if (space != std::string::npos)
                values[line.substr(0, space)] = line.substr(space + 1);
        }
        return values;
    }

    static int browse_status;
    static std::string browse_err;
};

int E2eWeb::browse_status = -1;
std::string E2eWeb::browse_err;

} // namespace

// The console holds what the desktop program prints on its terminal: the
// context lines (an OpenGL ES 3.0 context: WebGL 2), the window line and the
// models' lines, all as plain log lines, and nothing else.
TEST_F(E2eWeb, TheConsoleShowsTheStartUpLinesAndNothingElse)
{
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(read_file(kShots / "console.txt"))) {
        EXPECT_EQ(line.rfind("log: ", 0), 0u) << line;
        lines.push_back(line.substr(line.find(": ") + 2));
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Renderer: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("OpenGL version supported OpenGL ES 3.", 0), 0u) << lines[1];
    std::vector<std::string> expected = {"OpenGL window successfully created"};
    for (const std::string& line : model_lines())
        expected.push_back(line);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
}

// No script error, no request that failed or was refused, none that left
// this machine: the page needs nothing from the network.
TEST_F(E2eWeb, NoPageErrorsAndNoFailedOrOutsideRequests)
{
    EXPECT_EQ(read_file(kShots / "problems.txt"), "");
}

TEST_F(E2eWeb, TheStartUpPictureIsTheDesktopsScene)
{
    const Image start = picture("start.png");
    expect_scene(start, view_for(640, 480));
}

// The page gives the canvas a portrait shape: the projection widens along
// the height, as the desktop window's does.
TEST_F(E2eWeb, ACanvasOfAnotherShapeKeepsTheSceneInProportion)
{
    const Image portrait = picture("portrait.png");
    expect_scene(portrait, view_for(480, 640));
}

// In a window narrower than the canvas the page shrinks the picture, never
// its proportions.
TEST_F(E2eWeb, ANarrowWindowShrinksThePictureInProportion)
{
    auto c = counts("narrow.txt");
    ASSERT_TRUE(c.count("width") && c.count("height"));
    const double w = std::stod(c["width"]), h = std::stod(c["height"]);
    EXPECT_LT(w, 400.0);
    EXPECT_NEAR(w / h, 640.0 / 480.0, 0.01) << w << " x " << h;
}

// 1, 2 and 3 take their pool away and nothing else on the table changes; 0
// darkens the table around the pools, which keep their colours; pressed
// again, each light comes back as it was.
TEST_F(E2eWeb, EachLightKeySwitchesItsLightAndOnlyThat)
{
    const View v = view_for(640, 480);
    std::vector<glm::vec3> probes;
    for (const Pool& p : pools())
        probes.push_back(p.in), probes.push_back(p.out);
    auto read = [&](const Image& img) {
        std::vector<Rgb> colours;
        for (glm::vec3 p : probes)
            colours.push_back(img.mean(table_pixel(v, p)));
        return colours;
    };
    const Image start = picture("start.png");
    ASSERT_EQ(start.w, 640);
    const auto before = read(start);
    const auto all = pools();

    for (size_t i = 0; i < all.size(); ++i) {
        const Pool& p = all[i];
        SCOPED_TRACE(testing::Message() << "key " << p.key << ", the " << p.name);
        const Image off = picture(std::string("light-") + p.key + "-off.png");
        const auto now = read(off);
        const size_t in = 2 * i;
        const glm::ivec2 at = table_pixel(v, probes[in]);
        EXPECT_TRUE(note_probe(off, probes[in], at, now[in][p.channel] <= before[in][p.channel] - 15))
            << "the pool at " << world(probes[in]) << " is still lit: " << now[in] << ", was " << before[in];
        for (size_t k = 0; k < probes.size(); ++k) {
            bool same = true; // in the pool only its own channel may change
            for (int c = 0; c < 3; ++c)
                same = same && ((k == in && c == p.channel) || std::abs(now[k][c] - before[k][c]) <= 1);
            EXPECT_TRUE(note_probe(off, probes[k], table_pixel(v, probes[k]), same))
                << world(probes[k]) << ": " << before[k] << " became " << now[k];
        }
    }

    SCOPED_TRACE("key 0, the white point light");
    const Image dark = picture("light-0-off.png");
    const auto now = read(dark);
    for (size_t i = 0; i < all.size(); ++i) {
        const glm::vec3 in = probes[2 * i], out = probes[2 * i + 1];
        const Rgb pool = now[2 * i], beside = now[2 * i + 1];
        const int c = all[i].channel;
        EXPECT_TRUE(note_probe(dark, out, table_pixel(v, out), beside.sum() < 0.4 * before[2 * i + 1].sum()))
            << world(out) << ": " << before[2 * i + 1] << " became " << beside;
        EXPECT_TRUE(note_probe(dark, in, table_pixel(v, in),
                               pool[c] >= 15 && pool[c] > 2 * std::max(pool[(c + 1) % 3], pool[(c + 2) % 3])))
            << "the " << all[i].name << " pool at " << world(in) << " lost its colour: " << pool;
    }
    expect_background(dark);

    const Image again = picture("lights-on-again.png");
    const auto back = read(again);
    for (size_t k = 0; k < probes.size(); ++k)
        EXPECT_TRUE(note_probe(again, probes[k], table_pixel(v, probes[k]), back[k] == before[k]))
            << world(probes[k]) << " with every light back on: " << back[k] << ", not " << before[k];
}

// The page's Keys table is the program's own: Esc, V, B, N, then one row
// for each light of its table, named in the row.
TEST_F(E2eWeb, ThePageListsTheProgramsKeys)
{
    std::vector<std::string> labels, effects;
    for (const std::string& line : lines_of(read_file(kShots / "keys.txt"))) {
        labels.push_back(line.substr(0, line.find('\t')));
        effects.push_back(line.substr(line.find('\t') + 1));
    }
    std::vector<std::string> want = {"Esc", "V", "B", "N"};
    for (size_t i = 0; i < sizeof scene_lights / sizeof scene_lights[0]; ++i)
        want.push_back(std::to_string(i));
    EXPECT_EQ(labels, want);
    for (size_t i = 0; i + 4 < effects.size(); ++i)
        EXPECT_NE(effects[i + 4].find(scene_lights[i].name), std::string::npos) << effects[i + 4];
}

// A fragment stage with a mistake (browse.mjs spoils one line before the
// program starts): the console names the file and the driver's line, at
// the spoilt line or the one after it, as the desktop's standard error does.
TEST_F(E2eWeb, ABrokenShaderSaysWhereInTheConsole)
{
    const std::vector<std::string> lines = lines_of(read_file(kShots / "broken-console.txt"));
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0].rfind("spoilt ", 0), 0u) << lines[0];
    const int spoilt = std::atoi(lines[0].c_str() + 7);
    ASSERT_GT(spoilt, 0) << "phong.frag was not spoilt";
    std::vector<std::string> errors;
    for (const std::string& line : lines)
        if (line.rfind("error: ", 0) == 0)
            errors.push_back(line.substr(7));
    ASSERT_EQ(errors.size(), 1u) << "one line for the one failing stage";
    const std::string where = errors[0].substr(0, errors[0].find(": "));
    EXPECT_TRUE(where == "../phong.frag:" + std::to_string(spoilt) || where == "../phong.frag:" + std::to_string(spoilt + 1))
        << errors[0];
}

// The objects move on their own; once V, B and N have stopped them, ten
// frames later the picture is the same to the last pixel.
TEST_F(E2eWeb, VBAndNStopTheMotions)
{
    const View v = view_for(640, 480);
    const Image start = picture("start.png"), later = picture("lights-on-again.png");
    const Image a = picture("stopped-1.png"), b = picture("stopped-2.png");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    bool any_moved = false;
    for (const Mover& m : movers()) {
        auto [lo, hi] = screen_box(v, m.lo, m.hi, 2);
        any_moved = any_moved || !start.same_in(later, lo, hi);
        EXPECT_TRUE(a.same_in(b, lo, hi)) << "the " << m.name << " still moves after " << m.key;
    }
    EXPECT_TRUE(any_moved) << "nothing moved between the first picture and the one after the light keys";
    EXPECT_TRUE(a.same_in(b, {0, 0}, {a.w - 1, a.h - 1})) << "the stopped scene still changes";
}

// The program draws one frame for each of the page's animation frames: the
// browser runs it, instead of a loop that starves the page.
TEST_F(E2eWeb, FramesArePacedByTheAnimationFrames)
{
    auto c = counts("pacing.txt");
    ASSERT_TRUE(c.count("frames") && c.count("ticks"));
    const int frames = std::stoi(c["frames"]), ticks = std::stoi(c["ticks"]);
    EXPECT_EQ(ticks, 60);
    EXPECT_GE(frames, ticks - 3);
    EXPECT_LE(frames, ticks + 3);
}

// Esc ends the demo as it ends the desktop program: no frame after it, and
// the page says so.
TEST_F(E2eWeb, EscEndsTheDemoAndThePageSaysSo)
{
    auto c = counts("esc.txt");
    EXPECT_EQ(c["frames"], "0") << "frames drawn in the 30 animation frames after Esc";
    EXPECT_NE(c["status"].find("has ended"), std::string::npos) << c["status"];
}
