// SPDX-License-Identifier: MIT
// e2e_lab_mouse.cpp: the lighting lab's panel driven end to end with real
// mouse events (xdotool on the window), on the desktop and under wine: F1,
// a click that opens a light's section, a drag along its cone's slider, a
// click on its switch, F1 again; each judged on the picture.
#include "e2e_scene.h"

using namespace e2e;

namespace {

struct Place
{
    int l = 0, t = 0, r = 0, b = 0;
    glm::ivec2 middle() const { return {(l + r) / 2, (t + b) / 2}; }
    bool covers(glm::ivec2 p, int margin = 3) const
    {
        return p.x >= l - margin && p.x <= r + margin && p.y >= t - margin && p.y <= b + margin;
    }
};

// The places the program reports for the lab's windows and controls.
std::map<std::string, Place> read_places(const fs::path& file)
{
    std::map<std::string, Place> places;
    for (const std::string& line : lines_of(read_file(file))) {
        std::istringstream in(line);
        std::string name;
        Place p;
        if (std::getline(in, name, '\t') && in >> p.l >> p.t >> p.r >> p.b)
            places[name] = p;
    }
    return places;
}

// The place of `name` once the program reports it.
std::optional<Place> wait_for_place(const fs::path& file, const std::string& name, double timeout = 20.0)
{
    const auto until = deadline_in(timeout);
    do {
        const auto places = read_places(file);
        if (auto it = places.find(name); it != places.end())
            return it->second;
        pause_for(0.05);
    } while (Clock::now() < until);
    return std::nullopt;
}

// The program runs on Linux, or under wine, which reads Unix paths on Z:.
std::string path_for_program(const fs::path& p)
{
    return launcher().empty() ? p.string() : "Z:" + p.string();
}

// xdotool's mouse on the program's window, in window pixels.
::testing::AssertionResult mouse(Session& s, const std::vector<std::string>& words)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), words.begin(), words.end());
    Result r = run(argv, s.x_env());
    if (!r.ok())
        return ::testing::AssertionFailure() << "xdotool " << words[0] << " failed: " << r.err;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult move_to(Session& s, glm::ivec2 p)
{
    return mouse(s, {"mousemove", "--window", s.window(), std::to_string(p.x), std::to_string(p.y)});
}

::testing::AssertionResult click_at(Session& s, glm::ivec2 p)
{
    if (auto r = move_to(s, p); !r)
        return r;
    return mouse(s, {"click", "1"});
}

// Down at `from`, along to `to` in steps a frame or so apart, up there.
::testing::AssertionResult drag(Session& s, glm::ivec2 from, glm::ivec2 to)
{
    if (auto r = move_to(s, from); !r)
        return r;
    if (auto r = mouse(s, {"mousedown", "1"}); !r)
        return r;
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        pause_for(0.03);
        if (auto r = move_to(s, from + (to - from) * i / steps); !r)
            return r;
    }
    return mouse(s, {"mouseup", "1"});
}

} // namespace

TEST(E2eLabMouse, ThePanelTakesRealClicksAndDrags)
{
    Session s;
    ASSERT_TRUE(s.start_x());
    const fs::path places = s.dir() / "places.txt";
    Env env;
    env.set["GLOWFIELD_LAB_PLACES"] = path_for_program(places);
    ASSERT_TRUE(s.start_program(program_path(), build_dir(), env));
    ASSERT_TRUE(s.find_window());
    const View v = view_for(640, 480);
    const auto red = std::find_if(pools().begin(), pools().end(), [](const Pool& p) { return p.name == "red spotlight"; });
    ASSERT_NE(red, pools().end());
    const glm::ivec2 in = table_pixel(v, red->in);
    const Image start = s.shot();
    ASSERT_EQ(start.w, 640);

    // F1, then a click on the red spotlight's header opens its section.
    ASSERT_TRUE(s.key("F1"));
    const std::optional<Place> header = wait_for_place(places, "red spotlight/header");
    ASSERT_TRUE(header) << "F1 opened no panel: " << read_file(places);
    ASSERT_TRUE(click_at(s, header->middle()));
    const std::optional<Place> cone = wait_for_place(places, "red spotlight/cone half-angle");
    ASSERT_TRUE(cone) << "the click opened no section: " << read_file(places);
    const Place panel = read_places(places).at("panel/window");
    ASSERT_FALSE(panel.covers(in)) << "the panel covers the red pool's probe";

    // The cone dragged to its widest: a ring just beyond the pool as it
    // was, where no moving object, other pool or the panel is in the way,
    // turns red.
    std::vector<std::pair<glm::vec3, glm::ivec2>> ring;
    for (int step = 0; step < 16; ++step) {
        const float a = glm::radians(22.5f * step);
        const glm::vec3 q = red->centre + 1.2f * red->radius * glm::vec3(std::cos(a), 0.0f, std::sin(a));
        if (!good_table_point(q, {}, 0.0f) || std::any_of(pools().begin(), pools().end(), [&](const Pool& p) {
                return &p != &*red && p.covers(q, 0.3f);
            }))
            continue;
        const glm::ivec2 at = table_pixel(v, q);
        if (!panel.covers(at))
            ring.push_back({q, at});
    }
    ASSERT_GE(ring.size(), 3u) << "too few places around the red pool to judge by";
    const int y = (cone->t + cone->b) / 2;
    ASSERT_TRUE(drag(s, {cone->l + (cone->r - cone->l) * 3 / 10, y}, {cone->r + 40, y}));
    const Image wide = s.shot_until([&](const Image& img) {
        return std::all_of(ring.begin(), ring.end(), [&](const auto& q) { return switched_off(*red, img.mean(q.second), start.mean(q.second)); });
    }, 20.0);
    for (const auto& [q, at] : ring) {
        // Its channels up by what the red light gives, the others as they were.
        const ::testing::AssertionResult spread = switched_off(*red, wide.mean(at), start.mean(at));
        EXPECT_TRUE(note_probe(wide, q, at, bool(spread)))
            << world(q) << ": " << start.mean(at) << " with the cone as it was, " << wide.mean(at)
            << " with it widened; " << spread.message();
    }

    // A click on its switch puts the red light out.
    const std::optional<Place> on = wait_for_place(places, "red spotlight/on");
    ASSERT_TRUE(on);
    const int box = on->b - on->t;
    ASSERT_TRUE(click_at(s, {on->l + box / 2, (on->t + on->b) / 2}));
    const Image off = s.shot_until([&](const Image& img) { return bool(switched_off(*red, wide.mean(in), img.mean(in))); }, 20.0);
    const ::testing::AssertionResult gone = switched_off(*red, wide.mean(in), off.mean(in));
    EXPECT_TRUE(note_probe(off, red->in, in, bool(gone)))
        << world(red->in) << ": " << wide.mean(in) << " became " << off.mean(in) << "; " << gone.message();

    // F1 closes it: where its title was, the background shows again.
    const glm::ivec2 title(panel.r - 20, panel.t + 6);
    EXPECT_FALSE(is_background(off.mean(title))) << "no panel at " << title.x << " " << title.y;
    ASSERT_TRUE(s.key("F1"));
    const Image closed = s.shot_until([&](const Image& img) { return is_background(img.mean(title)); }, 20.0);
    EXPECT_TRUE(is_background(closed.mean(title))) << "the panel stays at " << title.x << " " << title.y << ": "
                                                   << closed.mean(title);
}
