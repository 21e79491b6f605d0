// SPDX-License-Identifier: MIT
// e2e_lab_reload.cpp: phong.frag saved while the real program runs, from a
// copy of the project. A broken save keeps the last good picture and shows
// the same file:line lines over it that go to standard error, once per
// save; a good save draws the new picture; an empty or missing file is
// only a failed build.
#include <regex>

#include "e2e_lab.h"

using namespace e2e;

namespace {

// Saved as editors save: the new text beside the file, then moved over it,
// so the program never reads half a save.
void save(const fs::path& path, const std::string& text)
{
    const fs::path aside = path.string() + ".saving";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::rename(aside, path);
}

const std::string kProblems = "shader problems/";

// The lines over the scene, once they are those `expected`.
std::vector<std::string> shown_problems(LabSession& s, const std::vector<std::string>& expected)
{
    std::vector<std::string> shown;
    const auto until = deadline_in(20.0);
    do {
        shown = places_under(s.places_file(), kProblems);
        shown.erase(std::remove(shown.begin(), shown.end(), "window"), shown.end());
        if (shown == expected)
            return shown;
        pause_for(0.05);
    } while (Clock::now() < until);
    return shown;
}

// The program's standard error as lines, once it holds `count` of them.
std::vector<std::string> err_lines(LabSession& s, size_t count)
{
    const auto until = deadline_in(20.0);
    std::vector<std::string> lines;
    do {
        lines = lines_of(s.err());
        if (lines.size() >= count)
            return lines;
        pause_for(0.05);
    } while (Clock::now() < until);
    return lines;
}

// The scene's pixels outside the rectangle `hole` are those of `was`.
bool same_but(const Image& img, const Image& was, const Place& hole)
{
    if (img.w != was.w || img.h != was.h)
        return false;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            if (!hole.holds(x, y) && img.at(x, y) != was.at(x, y))
                return false;
    return true;
}

// The message shows over `was`, and around it the picture is `was`. The
// message's box grows to its text over its first frames, so the box is
// read after each picture.
bool scene_around_message(LabSession& s, const Image& was)
{
    const Image img = s.shot_until([&](const Image& i) {
        const auto places = read_places(s.places_file());
        const auto box = places.find(kProblems + "window");
        return box != places.end() && !i.same_in(was, box->second.lo, box->second.hi) &&
               same_but(i, was, box->second);
    });
    const auto places = read_places(s.places_file());
    const auto box = places.find(kProblems + "window");
    return box != places.end() && same_but(img, was, box->second);
}

} // namespace

TEST(E2eLabReload, ABrokenSaveKeepsThePictureAndShowsItsErrorsAGoodSaveDrawsTheNewOne)
{
    LabSession s;
    const fs::path root = copy_tree(s.dir() / "tree");
    ASSERT_TRUE(s.launch_lab((root / "build" / program_name()).string(), (root / "build").string()));
    const View v = view_for(640, 480);
    ASSERT_TRUE(hold_still(s, v));
    const Image good = s.shot();
    const fs::path frag = root / "phong.frag";
    const std::string text = read_file(frag);

    // Broken: one line, the driver's, with the file and the broken line.
    const std::string broken = text + "\nthis line is not GLSL\n";
    const size_t bad = broken.find("this line");
    const int line = 1 + static_cast<int>(std::count(broken.begin(), broken.begin() + bad, '\n'));
    save(frag, broken);
    auto lines = err_lines(s, 1);
    ASSERT_EQ(lines.size(), 1u) << s.err();
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\.\./phong\.frag:)" + std::to_string(line) + ": .+")))
        << lines[0];
    EXPECT_EQ(shown_problems(s, lines), lines) << "the lines over the scene are not those on standard error";
    ASSERT_TRUE(s.wait_place(kProblems + "window"));
    EXPECT_TRUE(scene_around_message(s, good)) << "the last good pair no longer draws the scene around the message";

    // Broken again, in both files: the vertex stage's line and the
    // fragment stage's, and the first save's line is not said again.
    const fs::path vert = root / "phong.vert";
    const std::string vert_text = read_file(vert);
    save(vert, vert_text + "\nnor is this\n");
    lines = err_lines(s, 3);
    ASSERT_EQ(lines.size(), 3u) << s.err();
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\.\./phong\.vert:[0-9]+: .+)"))) << lines[1];
    EXPECT_EQ(lines[2], lines[0]);
    const std::vector<std::string> both(lines.begin() + 1, lines.end());
    EXPECT_EQ(shown_problems(s, both), both);
    // The vertex stage mended: the fragment stage's line once more.
    save(vert, vert_text);
    lines = err_lines(s, 4);
    ASSERT_EQ(lines.size(), 4u) << s.err();
    EXPECT_EQ(lines[3], lines[0]);

    // Good, and different: blue and red change places. The red pool turns
    // blue, the message goes, standard error stays as it was.
    std::string swapped = text;
    const size_t end = swapped.rfind('}');
    ASSERT_NE(end, std::string::npos);
    swapped.insert(end, "    FragColor = FragColor.bgra;\n");
    save(frag, swapped);
    ASSERT_TRUE(s.gone(kProblems + "window")) << "the message stays after a good save";
    const glm::ivec2 in = table_pixel(v, pools().front().in);
    const Rgb was = good.mean(in);
    const Image now = s.shot_until([&](const Image& i) { return i.mean(in) != was; });
    const Rgb red_pool = now.mean(in);
    EXPECT_EQ(red_pool, (Rgb{was.b, was.g, was.r})) << "the new pair's picture, at the red pool";
    EXPECT_EQ(lines_of(s.err()).size(), 4u) << s.err();

    // Emptied, then missing as an editor replaces it: failed builds, each
    // said once; the new pair goes on drawing, and the old text brings the
    // first picture back.
    const Image swapped_picture = s.shot();
    save(frag, "");
    lines = err_lines(s, 5);
    ASSERT_EQ(lines.size(), 5u) << s.err();
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(\.\./phong\.frag(:[0-9]+)?: .+)"))) << lines[4];
    fs::remove(frag);
    lines = err_lines(s, 6);
    ASSERT_EQ(lines.size(), 6u) << s.err();
    EXPECT_EQ(lines[5].rfind("../phong.frag: cannot be read", 0), 0u) << lines[5];
    EXPECT_EQ(shown_problems(s, {lines[5]}), std::vector<std::string>{lines[5]});
    EXPECT_TRUE(scene_around_message(s, swapped_picture)) << "a missing file stopped the last good pair";
    ASSERT_TRUE(s.running());

    save(frag, text);
    ASSERT_TRUE(s.gone(kProblems + "window"));
    const Image back = s.shot_until([&](const Image& i) { return i.same_in(good, {0, 0}, {i.w, i.h}); });
    EXPECT_TRUE(back.same_in(good, {0, 0}, {back.w, back.h})) << "the first pair again, but not its picture";
    EXPECT_EQ(lines_of(s.err()).size(), 6u) << s.err();
    expect_esc_exits(s);
}
