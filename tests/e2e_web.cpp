// SPDX-License-Identifier: MIT
// e2e_web.cpp: Glowfield's page in a real browser engine. tests/web/browse.mjs
// opens both forms of the page built by Emscripten, served and the single
// file from file://, in one engine (Chromium headless on SwiftShader;
// Firefox and WebKitGTK on a private Xvfb), presses its keys, taps its
// buttons at a phone's size, steps through the lab's term views, shows its
// markers, turns the view and brings it back, takes its WebGL context away
// and gives it back, and writes down the console, the problems, the layout,
// the frame counts and the canvas pictures; the scenarios here hold each form to what the
// desktop program shows, with the same probes.
#include "e2e_looks.h"
#include "lighting.h"

using namespace e2e;

namespace {

// The engine, its program, the page's build folder, and where the browser's
// pictures stay after the run (chromium/served/page.png is the docs').
std::string from_env(const char* name, const std::string& otherwise)
{
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}
const std::string kEngine = from_env("GLOWFIELD_WEB_ENGINE", "chromium");
const std::string kBrowser = from_env("GLOWFIELD_WEB_BROWSER", "");
const std::string kSite = from_env("GLOWFIELD_WEB_DIR", GLOWFIELD_WEB_DIR);
const fs::path kShots = fs::path(GLOWFIELD_BINARY_DIR) / from_env("GLOWFIELD_WEB_SHOTS", "web-shots") / kEngine;

// The folder of the form that the running test is about.
fs::path form_dir()
{
    return kShots / ::testing::WithParamInterface<std::string>::GetParam();
}

// A canvas picture of the run, numbered for the evidence of a failure.
Image web_picture(const std::string& name)
{
    const fs::path png = form_dir() / name;
    Result r = run({"/usr/bin/convert", png.string(), "-alpha", "off", "-depth", "8", "ppm:-"}, Env{}, 30.0);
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

// One browser run for every scenario of both forms: starting a browser and
// its software GL is the slow part.
class E2eWeb : public ::testing::TestWithParam<std::string>
{
protected:
    static void SetUpTestSuite()
    {
        fs::remove_all(kShots);
        fs::create_directories(kShots);
        // Firefox and WebKitGTK draw WebGL 2 only in a window.
        Env env;
        if (kEngine != "chromium") {
            browse_err = screen.start(kShots / "xvfb.log");
            if (!browse_err.empty())
                return;
            env = desktop_env(screen.env(), kShots, screen.display());
        }
        Result r = run({GLOWFIELD_NODE, GLOWFIELD_TESTS_DIR "/web/browse.mjs", kEngine, kBrowser, kShots.string(),
                        "served=" + kSite, "file=" + (fs::path(kSite) / "single" / "glowfield.html").string()},
                       env, 420.0);
        browse_status = r.status;
        browse_err = r.err;
        screen.stop();
    }

    void SetUp() override
    {
        ASSERT_EQ(browse_status, 0) << kEngine << ": browse.mjs did not finish on " << kSite << " ("
                                    << browse_status << "): " << browse_err;
    }

    void TearDown() override
    {
        if (HasFailure())
            save_evidence(dir());
    }

    static fs::path dir() { return form_dir(); }

    static Image picture(const std::string& name) { return web_picture(name); }

    // name value lines, as browse.mjs writes its counts.
    static std::map<std::string, std::string> counts(const std::string& name)
    {
        std::map<std::string, std::string> values;
        for (const std::string& line : lines_of(read_file(dir() / name))) {
            const size_t space = line.find(' ');
            if (space != std::string::npos)
                values[line.substr(0, space)] = line.substr(space + 1);
        }
        return values;
    }

    static XScreen screen;
    static int browse_status;
    static std::string browse_err;
};

XScreen E2eWeb::screen;
int E2eWeb::browse_status = -1;
std::string E2eWeb::browse_err;

// A box in the viewport: left, top, right, bottom.
struct Box
{
    std::string name;
    double l = 0, t = 0, r = 0, b = 0;
};

// The layout browse.mjs wrote: the viewport, the scroll position, the
// page's size, the canvas's drawing size, then the title, the canvas and
// each button.
struct Layout
{
    double vw = 0, vh = 0, sx = -1, sy = -1, pw = 0, ph = 0, dw = 0, dh = 0;
    std::vector<Box> boxes;
};

Layout read_layout(const fs::path& file)
{
    Layout l;
    for (const std::string& line : lines_of(read_file(file))) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "viewport")
            in >> l.vw >> l.vh;
        else if (what == "scroll")
            in >> l.sx >> l.sy;
        else if (what == "page")
            in >> l.pw >> l.ph;
        else if (what == "drawn")
            in >> l.dw >> l.dh;
        else {
            Box b;
            b.name = what;
            if (what == "button") {
                std::string label;
                in >> label;
                b.name += " " + label;
            }
            in >> b.l >> b.t >> b.r >> b.b;
            l.boxes.push_back(b);
        }
    }
    return l;
}

// The lighting lab's keys, after the scene's own.
const std::vector<std::string> kLabKeys = {"F1", "L", "T", "R", "Left", "Right", "Up", "Down", "+", "-"};

// The keys of the desktop program, one button each: Esc, V, B, N, a
// number key per row of the scene's light table, then the lab's.
std::vector<std::string> expected_buttons()
{
    std::vector<std::string> keys = {"Esc", "V", "B", "N"};
    for (int i = 0; i < kSceneLightCount; ++i)
        keys.push_back(std::to_string(i));
    keys.insert(keys.end(), kLabKeys.begin(), kLabKeys.end());
    return keys;
}

// "NAME<tab>LEFT<tab>TOP<tab>RIGHT<tab>BOTTOM" lines, as the program reports
// the places of the lab's windows and controls in canvas pixels.
std::map<std::string, Box> read_places(const fs::path& file)
{
    std::map<std::string, Box> places;
    for (const std::string& line : lines_of(read_file(file))) {
        std::istringstream in(line);
        Box b;
        if (std::getline(in, b.name, '\t') && in >> b.l >> b.t >> b.r >> b.b)
            places[b.name] = b;
    }
    return places;
}

bool inside(const Box& b, glm::ivec2 p, double margin = 3)
{
    return p.x >= b.l - margin && p.x <= b.r + margin && p.y >= b.t - margin && p.y <= b.b + margin;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Forms, E2eWeb, ::testing::Values("served", "file"),
                         [](const auto& info) { return info.param; });

// The console holds what the desktop program prints on its terminal: the
// context lines (an OpenGL ES 3.0 context: WebGL 2), the window line and the
// models' lines, all as plain log lines, and nothing else.
TEST_P(E2eWeb, TheConsoleShowsTheStartUpLinesAndNothingElse)
{
    const std::string console = read_file(dir() / "console.txt");
    if (console == "none\n")
        GTEST_SKIP() << kEngine << "'s WebDriver shows no console: only the problems the page itself sees are checked";
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(console)) {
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
TEST_P(E2eWeb, NoPageErrorsAndNoFailedOrOutsideRequests)
{
    EXPECT_EQ(read_file(dir() / "problems.txt"), "");
}

TEST_P(E2eWeb, TheStartUpPictureIsTheDesktopsScene)
{
    const Image start = picture("start.png");
    expect_scene(start, view_for(640, 480));
}

// The page gives the canvas a portrait shape: the projection widens along
// the height, as the desktop window's does.
TEST_P(E2eWeb, ACanvasOfAnotherShapeKeepsTheSceneInProportion)
{
    // Shown no higher than a laptop's window leaves room for.
    const Image portrait = picture("portrait.png");
    ASSERT_FALSE(portrait.empty());
    EXPECT_NEAR(static_cast<double>(portrait.w) / portrait.h, 480.0 / 640.0, 0.01);
    expect_scene(portrait, view_for(portrait.w, portrait.h));
}

// The title, the canvas and every button are in the viewport, with nothing
// to scroll, on a laptop (1280x720) and on a phone (390x844, and with touch
// on); the canvas keeps the drawing's proportions, at the program's size
// where that fits.
void expect_fits(const fs::path& file, double width, double height)
{
    SCOPED_TRACE(file.filename().string());
    const Layout l = read_layout(file);
    // MiniBrowser's window keeps a least width, a little more than a phone's.
    const double slack = kEngine == "webkit" ? 60 : 0;
    EXPECT_GE(l.vw, width);
    EXPECT_LE(l.vw, width + slack);
    EXPECT_EQ(l.vh, height);
    EXPECT_EQ(l.sx, 0);
    EXPECT_EQ(l.sy, 0);
    EXPECT_LE(l.pw, l.vw) << "the page scrolls sideways";
    ASSERT_EQ(l.dw, 640);
    ASSERT_EQ(l.dh, 480);
    std::vector<std::string> names;
    for (const Box& b : l.boxes) {
        names.push_back(b.name);
        EXPECT_TRUE(b.l >= 0 && b.t >= 0 && b.r <= l.vw && b.b <= l.vh)
            << b.name << " at " << b.l << " " << b.t << " " << b.r << " " << b.b << " is not all in the " << l.vw
            << "x" << l.vh << " viewport";
        if (b.name == "canvas") {
            const double w = b.r - b.l, h = b.b - b.t;
            EXPECT_NEAR(w / h, l.dw / l.dh, 0.01) << w << " x " << h;
            if (l.vw >= 700)
                EXPECT_EQ(w, 640) << "the canvas is not shown at the program's size";
            else
                EXPECT_LT(w, l.vw);
        }
    }
    std::vector<std::string> expected = {"title", "canvas"};
    for (const std::string& key : expected_buttons())
        expected.push_back("button " + key);
    EXPECT_EQ(names, expected);
}

TEST_P(E2eWeb, ThePageFitsALaptopAndAPhone)
{
    expect_fits(dir() / "fit-1280x720.txt", 1280, 720);
    expect_fits(dir() / "fit-390x844.txt", 390, 844);
    expect_fits(dir() / "fit-touch.txt", 390, 844);
}

// The buttons are the desktop's keys, one each, in the key table's order.
TEST_P(E2eWeb, OneButtonPerKey)
{
    EXPECT_EQ(lines_of(read_file(dir() / "buttons.txt")), expected_buttons());
}

// A spotlight's key takes its pool away (the channels of its colour fall,
// the others stay) and nothing else on the table changes; a point light's
// darkens the table around the pools, which keep their colours; pressed
// again, each light comes back as it was. `off` names the picture with the
// key's light off.
void expect_light_switches(const Image& start, const Image& again, const std::function<std::string(const std::string&)>& off)
{
    const View v = view_for(start.w, start.h);
    std::vector<glm::vec3> probes;
    for (const Pool& p : pools())
        probes.push_back(p.in), probes.push_back(p.out);
    auto read = [&](const Image& img) {
        std::vector<Rgb> colours;
        for (glm::vec3 p : probes)
            colours.push_back(img.mean(table_pixel(v, p)));
        return colours;
    };
    ASSERT_FALSE(start.empty());
    const auto before = read(start);
    const auto all = pools();

    for (size_t i = 0; i < all.size(); ++i) {
        const Pool& p = all[i];
        SCOPED_TRACE(testing::Message() << "key " << p.key << ", the " << p.name);
        const Image dark = web_picture(off(p.key));
        ASSERT_EQ(dark.w, start.w);
        const auto now = read(dark);
        const size_t in = 2 * i;
        const ::testing::AssertionResult gone = switched_off(p, before[in], now[in]);
        EXPECT_TRUE(note_probe(dark, probes[in], table_pixel(v, probes[in]), bool(gone)))
            << "the pool at " << world(probes[in]) << ": " << before[in] << " became " << now[in] << "; "
            << gone.message();
        for (size_t k = 0; k < probes.size(); ++k) {
            if (k != in) {
                EXPECT_TRUE(note_probe(dark, probes[k], table_pixel(v, probes[k]), near(now[k], before[k], 1)))
                    << world(probes[k]) << ": " << before[k] << " became " << now[k];
            }
        }
    }

    for (size_t light = 0; light < sizeof scene_lights / sizeof scene_lights[0]; ++light) {
        if (scene_lights[light].light.type != POINT)
            continue;
        const std::string key = std::to_string(light);
        SCOPED_TRACE("key " + key + ", the " + scene_lights[light].name);
        const Image dark = web_picture(off(key));
        const auto now = read(dark);
        for (size_t i = 0; i < all.size(); ++i) {
            const glm::vec3 in = probes[2 * i], out = probes[2 * i + 1];
            const Rgb beside = now[2 * i + 1], was = before[2 * i + 1];
            EXPECT_TRUE(note_probe(dark, out, table_pixel(v, out), beside.sum() < 0.4 * was.sum()))
                << world(out) << ": " << was << " became " << beside;
            const ::testing::AssertionResult pool = coloured_as(all[i], now[2 * i]);
            EXPECT_TRUE(note_probe(dark, in, table_pixel(v, in), bool(pool)))
                << "the " << all[i].name << " pool at " << world(in) << " lost its colour: " << now[2 * i] << "; "
                << pool.message();
        }
        expect_background(dark);
    }

    const auto back = read(again);
    for (size_t k = 0; k < probes.size(); ++k)
        EXPECT_TRUE(note_probe(again, probes[k], table_pixel(v, probes[k]), back[k] == before[k]))
            << world(probes[k]) << " with every light back on: " << back[k] << ", not " << before[k];
}

TEST_P(E2eWeb, EachLightKeySwitchesItsLightAndOnlyThat)
{
    expect_light_switches(picture("start.png"), picture("lights-on-again.png"),
                          [](const std::string& key) { return std::string("light-") + key + "-off.png"; });
}

// Tapped at a phone's size, each light's button does what its key does.
TEST_P(E2eWeb, EachLightButtonTappedSwitchesItsLightAndOnlyThat)
{
    expect_light_switches(picture("touch-start.png"), picture("touch-on-again.png"),
                          [](const std::string& key) { return std::string("touch-") + key + "-off.png"; });
}

// The page's Keys table is the program's own: Esc, V, B, N, then one row
// for each light of its table, named in the row.
TEST_P(E2eWeb, ThePageListsTheProgramsKeys)
{
    std::vector<std::string> labels, effects;
    for (const std::string& line : lines_of(read_file(dir() / "keys.txt"))) {
        labels.push_back(line.substr(0, line.find('\t')));
        effects.push_back(line.substr(line.find('\t') + 1));
    }
    std::vector<std::string> want = {"Esc", "V", "B", "N"};
    for (size_t i = 0; i < sizeof scene_lights / sizeof scene_lights[0]; ++i)
        want.push_back(std::to_string(i));
    want.insert(want.end(), kLabKeys.begin(), kLabKeys.end());
    EXPECT_EQ(labels, want);
    for (size_t i = 0; i < sizeof scene_lights / sizeof scene_lights[0] && i + 4 < effects.size(); ++i)
        EXPECT_NE(effects[i + 4].find(scene_lights[i].name), std::string::npos) << effects[i + 4];
}

// A fragment stage with a mistake (browse.mjs spoils one line before the
// program starts): the console names the file and the driver's line, at
// the spoilt line or the one after it, as the desktop's standard error does.
TEST_P(E2eWeb, ABrokenShaderSaysWhereInTheConsole)
{
    if (!fs::exists(dir() / "broken-console.txt"))
        GTEST_SKIP() << kEngine << ": the page is spoilt before start-up through Chromium's DevTools only";
    const std::vector<std::string> lines = lines_of(read_file(dir() / "broken-console.txt"));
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
void expect_stopped(const Image& start, const Image& later, const Image& a, const Image& b)
{
    const View v = view_for(start.w, start.h);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    bool any_moved = false;
    for (const Mover& m : movers()) {
        auto [lo, hi] = screen_box(v, m.lo, m.hi, 2);
        any_moved = any_moved || !start.same_in(later, lo, hi) || !start.same_in(a, lo, hi);
        EXPECT_TRUE(a.same_in(b, lo, hi)) << "the " << m.name << " still moves after " << m.key;
    }
    EXPECT_TRUE(any_moved) << "nothing moved between the first picture and the ones after the light switches";
    EXPECT_TRUE(a.same_in(b, {0, 0}, {a.w - 1, a.h - 1})) << "the stopped scene still changes";
}

TEST_P(E2eWeb, VBAndNStopTheMotions)
{
    expect_stopped(picture("start.png"), picture("lights-on-again.png"), picture("stopped-1.png"),
                   picture("stopped-2.png"));
}

TEST_P(E2eWeb, TheVBAndNButtonsStopTheMotions)
{
    expect_stopped(picture("touch-start.png"), picture("touch-on-again.png"), picture("touch-stopped-1.png"),
                   picture("touch-stopped-2.png"));
}

// The program draws one frame for each of the page's animation frames: the
// browser runs it, instead of a loop that starves the page.
TEST_P(E2eWeb, FramesArePacedByTheAnimationFrames)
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
TEST_P(E2eWeb, EscEndsTheDemoAndThePageSaysSo)
{
    auto c = counts("esc.txt");
    EXPECT_EQ(c["frames"], "0") << "frames drawn in the 30 animation frames after Esc";
    EXPECT_NE(c["status"].find("has ended"), std::string::npos) << c["status"];
}

TEST_P(E2eWeb, TheEscButtonEndsTheDemoToo)
{
    auto c = counts("esc-button.txt");
    EXPECT_EQ(c["frames"], "0") << "frames drawn in the 30 animation frames after the Esc button";
    EXPECT_NE(c["status"].find("has ended"), std::string::npos) << c["status"];
}

// The browser takes the context away and gives it back: the page says so
// each time, and the scene is drawn again, as at start-up.
TEST_P(E2eWeb, ALostContextComesBackDrawing)
{
    auto c = counts("context.txt");
    EXPECT_NE(c["lost"].find("took the WebGL context away"), std::string::npos) << c["lost"];
    EXPECT_NE(c["restored"].find("gave it back"), std::string::npos) << c["restored"];
    const Image restored = picture("restored.png");
    ASSERT_FALSE(restored.empty());
    expect_scene(restored, view_for(restored.w, restored.h));
}

// ---------------------------------------------------------------- the lighting lab

// The text areas beside the canvas hold the program's own shader pair, byte
// for byte.
TEST_P(E2eWeb, TheTextAreasHoldTheShaderPair)
{
    EXPECT_EQ(read_file(dir() / "vertex-shader.txt"), read_file(fs::path(GLOWFIELD_SOURCE_DIR) / "phong.vert"));
    EXPECT_EQ(read_file(dir() / "fragment-shader.txt"), read_file(fs::path(GLOWFIELD_SOURCE_DIR) / "phong.frag"));
}

// Every pool probe of `img` against `was`, within `tolerance`, except where
// one of `covered` lies over it.
void expect_pools_as(const Image& was, const Image& img, int tolerance, const std::vector<Box>& covered = {})
{
    ASSERT_FALSE(img.empty());
    ASSERT_EQ(img.w, was.w);
    const View v = view_for(img.w, img.h);
    int seen = 0;
    for (const Pool& p : pools())
        for (glm::vec3 q : {p.in, p.out}) {
            const glm::ivec2 at = table_pixel(v, q);
            if (std::any_of(covered.begin(), covered.end(), [&](const Box& b) { return inside(b, at); }))
                continue;
            ++seen;
            EXPECT_TRUE(note_probe(img, q, at, near(img.mean(at), was.mean(at), tolerance)))
                << world(q) << ": " << was.mean(at) << " became " << img.mean(at);
        }
    EXPECT_GE(seen, 3) << "too few probes left to judge by";
}

// Ctrl+Enter with a fragment stage that does not compile: one line below
// the text areas names the file and the driver's line, the same line is
// drawn over the scene, and the last good pair draws on.
TEST_P(E2eWeb, ABrokenFragmentShaderShowsItsErrorAndTheOldPictureStays)
{
    const std::vector<std::string> lines = lines_of(read_file(dir() / "shader-broken.txt"));
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(lines[0].rfind("spoilt ", 0), 0u) << lines[0];
    const int spoilt = std::atoi(lines[0].c_str() + 7);
    ASSERT_EQ(lines.size(), 2u) << "one line for the one failing stage";
    const std::string where = lines[1].substr(0, lines[1].find(": "));
    EXPECT_TRUE(where == "../phong.frag:" + std::to_string(spoilt) || where == "../phong.frag:" + std::to_string(spoilt + 1))
        << lines[1];
    const auto places = read_places(dir() / "shader-broken-places.txt");
    ASSERT_TRUE(places.count("shader problems/window")) << "no problems drawn over the scene";
    expect_pools_as(picture("lab-start.png"), picture("shader-broken.png"), 1, {places.at("shader problems/window")});
}

// Mended through the Rebuild button, with red and blue swapped at the end:
// the new pair draws (each pool's red is the old blue and its blue the old
// red), and the problems are gone; the pair as it was draws as before.
TEST_P(E2eWeb, AMendedShaderDrawsTheNewPicture)
{
    EXPECT_EQ(read_file(dir() / "shader-swapped.txt").rfind("Built", 0), 0u) << read_file(dir() / "shader-swapped.txt");
    const Image start = picture("lab-start.png"), swapped = picture("shader-swapped.png");
    ASSERT_FALSE(swapped.empty());
    ASSERT_EQ(swapped.w, start.w);
    const View v = view_for(start.w, start.h);
    for (const Pool& p : pools())
        for (glm::vec3 q : {p.in, p.out}) {
            const glm::ivec2 at = table_pixel(v, q);
            const Rgb was = start.mean(at), now = swapped.mean(at);
            const Rgb want{was.b, was.g, was.r};
            EXPECT_TRUE(note_probe(swapped, q, at, near(now, want, 1)))
                << "the " << p.name << "'s probe at " << world(q) << ": " << was << " became " << now << ", not " << want;
        }
    expect_pools_as(start, picture("shader-again.png"), 1);
}

// F1 opens the panel; a click opens the red spotlight's section, a drag
// along its cone's slider widens the cone (its pool spreads over the
// probe beside it), a click on its switch puts it out; F1 closes the panel.
TEST_P(E2eWeb, ThePanelDrivenWithTheMouseChangesTheLight)
{
    const auto places = read_places(dir() / "panel-places.txt");
    ASSERT_TRUE(places.count("panel/window")) << "F1 drew no panel";
    const Box panel = places.at("panel/window");
    ASSERT_TRUE(places.count("red spotlight/cone half-angle")) << "the red spotlight's section did not open";
    const auto red = std::find_if(pools().begin(), pools().end(), [](const Pool& p) { return p.name == "red spotlight"; });
    ASSERT_NE(red, pools().end());
    const Image start = picture("lab-start.png"), wide = picture("panel-wide-cone.png"), off = picture("panel-red-off.png");
    ASSERT_FALSE(wide.empty());
    ASSERT_FALSE(off.empty());
    const View v = view_for(start.w, start.h);
    const glm::ivec2 in = table_pixel(v, red->in);
    ASSERT_FALSE(inside(panel, in)) << "the panel covers the red pool's probe";

    // A ring just beyond the cone as it was, now in the pool: wherever no
    // moving object, other pool or the panel is in the way.
    int ring = 0;
    for (int step = 0; step < 16; ++step) {
        const float a = glm::radians(22.5f * step);
        const glm::vec3 q = red->centre + 1.2f * red->radius * glm::vec3(std::cos(a), 0.0f, std::sin(a));
        if (!good_table_point(q, {}, 0.0f) || std::any_of(pools().begin(), pools().end(), [&](const Pool& p) {
                return &p != &*red && p.covers(q, 0.3f);
            }))
            continue;
        const glm::ivec2 at = table_pixel(v, q);
        if (inside(panel, at))
            continue;
        ++ring;
        // Its channels up by what the red light gives, the others as they were.
        const ::testing::AssertionResult spread = switched_off(*red, wide.mean(at), start.mean(at));
        EXPECT_TRUE(note_probe(wide, q, at, bool(spread)))
            << world(q) << ": " << start.mean(at) << " with the cone as it was, " << wide.mean(at)
            << " with it widened; " << spread.message();
    }
    EXPECT_GE(ring, 3) << "too few places around the red pool to judge by";
    const ::testing::AssertionResult gone = switched_off(*red, wide.mean(in), off.mean(in));
    EXPECT_TRUE(note_probe(off, red->in, in, bool(gone)))
        << world(red->in) << ": " << wide.mean(in) << " became " << off.mean(in) << "; " << gone.message();

    // Closed: the program reports no control, and where the panel's title
    // was, the background shows again.
    EXPECT_EQ(read_file(dir() / "panel-closed-places.txt"), "");
    const glm::ivec2 title(static_cast<int>(panel.r) - 20, static_cast<int>(panel.t) + 6);
    const Image open = picture("panel-open.png"), closed = picture("panel-closed.png");
    ASSERT_FALSE(open.empty());
    ASSERT_FALSE(closed.empty());
    EXPECT_FALSE(is_background(open.mean(title))) << "no panel at " << title.x << " " << title.y << ": " << open.mean(title);
    EXPECT_TRUE(is_background(closed.mean(title))) << "the panel stays at " << title.x << " " << title.y << ": "
                                                   << closed.mean(title);
}

// ---------------------------------------------------------------- the lab's looks

bool same_picture(const Image& a, const Image& b)
{
    return !a.empty() && a.w == b.w && a.h == b.h && a.same_in(b, {0, 0}, {a.w - 1, a.h - 1});
}

// T, the scene held still: the page's title names each view as the
// window's title does on the desktop, each view is its term alone (the
// desktop's probes, and the sum pixel for pixel), and the fifth T brings
// back the picture it started from.
TEST_P(E2eWeb, TStepsThroughTheTermViewsAndTheTitleNamesEach)
{
    EXPECT_EQ(lines_of(read_file(dir() / "view-titles.txt")),
              (std::vector<std::string>{"Glowfield", "Glowfield: ambient only", "Glowfield: diffuse only",
                                        "Glowfield: specular only", "Glowfield: the normal", "Glowfield"}));
    const Image still = picture("still.png");
    ASSERT_FALSE(still.empty());
    const View v = view_for(still.w, still.h);
    expect_scene(still, v);
    expect_term_views(still, picture("view-ambient.png"), picture("view-diffuse.png"), picture("view-specular.png"),
                      picture("view-normal.png"), v);
    EXPECT_TRUE(same_picture(picture("view-whole.png"), still)) << "the fifth T does not bring back the whole sum";
}

// L draws each light's marker where the projection puts it, in its colour,
// and nothing else; L again gives back the picture to the last pixel.
TEST_P(E2eWeb, LMarksTheLightsWhereTheProjectionPutsThem)
{
    const Image still = picture("still.png");
    ASSERT_FALSE(still.empty());
    expect_markers(still, picture("markers.png"), view_for(still.w, still.h));
    EXPECT_TRUE(same_picture(picture("markers-off.png"), still)) << "the second L leaves something behind";
}

// A drag across a third of the canvas turns the view around the table by
// some tens of degrees, the left arrow by a step: the markers, with ambient
// only, stand where a camera turned so far puts them. R after each gives back
// the start-up picture, pixel for pixel.
TEST_P(E2eWeb, ADragOrAnArrowTurnsTheViewAndRBringsItBack)
{
    const Image still = picture("still.png");
    ASSERT_FALSE(still.empty());
    const std::vector<MarkerPoint> points = marker_points();
    const int all = static_cast<int>(points.size());
    struct Turn
    {
        const char *picture, *marked, *back;
        float least, most;   // degrees
    };
    for (const Turn& t : {Turn{"dragged.png", "dragged-marked.png", "dragged-r.png", 20.0f, 120.0f},
                          Turn{"left.png", "left-marked.png", "left-r.png", 2.0f, 45.0f}}) {
        SCOPED_TRACE(t.picture);
        EXPECT_FALSE(same_picture(picture(t.picture), still)) << "the view did not turn";
        const Image marked = picture(t.marked);
        ASSERT_EQ(marked.w, still.w);
        const Fit turned = best_fit(marked, points, range(-180, 180, 1), {kStartElevation}, {1.0f});
        EXPECT_GE(turned.shown, all - all / 10) << "no camera around the table shows the markers where they are";
        const float by = std::fabs(std::remainder(turned.azimuth - kStartAzimuth, 360.0f));
        EXPECT_GE(by, t.least) << "the view turned by " << by << " degrees only";
        EXPECT_LE(by, t.most) << "the view turned by " << by << " degrees";
        EXPECT_TRUE(same_picture(picture(t.back), still)) << "R does not give back the start-up picture";
    }
}

// Three notches of the wheel up zoom in as three notches do on the desktop:
// the markers of lights at different depths all fit one orthographic camera
// of the scene's direction, its volume some way smaller. R brings back the
// start-up picture.
TEST_P(E2eWeb, TheWheelZoomsInAsOnTheDesktop)
{
    if (!fs::exists(dir() / "zoomed-marked.png"))
        GTEST_SKIP() << kEngine << ": its WebDriver's wheel scrolls the page though the page cancels it; "
                                   "the wheel is driven in Chromium and Firefox";
    const Image still = picture("still.png"), marked = picture("zoomed-marked.png");
    ASSERT_FALSE(still.empty());
    ASSERT_EQ(marked.w, still.w);
    const std::vector<MarkerPoint> points = marker_points();
    const int all = static_cast<int>(points.size());
    const Fit zoomed = best_fit(marked, points, {kStartAzimuth}, {kStartElevation}, range(0.2f, 1.5f, 0.01f));
    RecordProperty("zoom", std::to_string(zoomed.zoom));
    EXPECT_GE(zoomed.shown, all - all / 10) << "no orthographic camera shows the markers where they are";
    EXPECT_LT(zoomed.zoom, 0.9f) << "the wheel up did not zoom in";
    EXPECT_GT(zoomed.zoom, 0.3f) << "three notches zoomed in very far";
    EXPECT_TRUE(same_picture(picture("zoomed-r.png"), still)) << "R does not give back the start-up picture";
}

// Tapped at a phone's size, the lab's buttons do what its keys do: Left
// turns the view and R brings it back to the last pixel, L shows markers
// and hides them, T names specular only in the title and shows it, and on
// round the whole sum again.
TEST_P(E2eWeb, TheLabsButtonsTappedDoWhatItsKeysDo)
{
    const Image still = picture("touch-stopped-2.png");
    ASSERT_FALSE(still.empty());
    const View v = view_for(still.w, still.h);
    EXPECT_FALSE(same_picture(picture("touch-left.png"), still)) << "the Left button did not turn the view";
    EXPECT_TRUE(same_picture(picture("touch-left-r.png"), still)) << "the R button did not bring the view back";
    EXPECT_FALSE(same_picture(picture("touch-markers.png"), still)) << "the L button showed no marker";
    EXPECT_EQ(read_file(dir() / "touch-view-title.txt"), "Glowfield: specular only\n");
    const Image specular = picture("touch-specular.png");
    ASSERT_EQ(specular.w, still.w);
    const Rgb highlight = specular.mean(table_pixel(v, white_highlight()), 1);
    EXPECT_GE(highlight.r, 60) << "specular only: the white light's highlight is " << highlight;
    const glm::vec3 away{-4.0f, scene().top, -2.0f};
    EXPECT_LE(specular.mean(table_pixel(v, away), 1).sum(), 6) << "specular only, away from the highlights";
    EXPECT_TRUE(same_picture(picture("touch-looks-done.png"), still)) << "L and T round do not give back the picture";
}
