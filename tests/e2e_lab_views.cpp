// SPDX-License-Identifier: MIT
// e2e_lab_views.cpp: the lighting lab's views of the real program, driven
// with real keys and mouse events. T shows each term of the Phong sum alone,
// and the three add up to the whole; L marks each light where the projection
// puts it, in its colour; a drag and the wheel look around, and R brings back
// the start-up picture. Where the view has moved, GLM is told of camera after
// camera until one puts every marker where the picture shows it.
#include "e2e_looks.h"

using namespace e2e;

namespace {

const glm::ivec2 kStart(640, 480);

std::string title(Session& s)
{
    Result r = run({"xdotool", "getwindowname", s.window()}, s.x_env());
    return r.ok() && !r.out.empty() && r.out.back() == '\n' ? r.out.substr(0, r.out.size() - 1) : r.out;
}

// Waits (within the deadline) for the window's title.
::testing::AssertionResult titled(Session& s, const std::string& want)
{
    const auto until = deadline_in(30.0);
    std::string now;
    while ((now = title(s)) != want && Clock::now() < until)
        pause_for(0.05);
    if (now == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the title is \"" << now << "\", not \"" << want << "\"";
}

bool same(const Image& a, const Image& b)
{
    return !a.empty() && a.same_in(b, {0, 0}, {a.w - 1, a.h - 1});
}

// The first picture that differs from `before`.
Image changed_from(Session& s, const Image& before)
{
    return s.shot_until([&](const Image& i) { return !same(i, before); }, 30.0);
}

// The picture once the three motions stand still.
Image standing(Session& s)
{
    for (const char* key : {"v", "b", "n"})
        EXPECT_TRUE(s.key(key));
    EXPECT_EQ(which_move(s, view_for(kStart.x, kStart.y), {false, false, false}),
              std::vector<bool>({false, false, false}));
    return s.shot();
}

// The markers of a picture drawn after every event sent so far: L hides
// them, L shows them again, and the first picture with them is later than
// every earlier event. Ambient only, markers shown.
Image markers_now(Session& s)
{
    EXPECT_TRUE(s.key("l"));
    EXPECT_TRUE(plain(s.shot_until(plain, 30.0))) << "L does not hide the markers";
    EXPECT_TRUE(s.key("l"));
    Image img = s.shot_until([](const Image& i) { return !i.empty() && !plain(i); }, 30.0);
    EXPECT_FALSE(plain(img)) << "L does not show the markers";
    return img;
}

// The program started, ambient only and the markers shown.
::testing::AssertionResult markers_on_black(Session& s)
{
    if (auto r = s.launch(); !r)
        return r;
    if (!s.key("t") || !plain(s.shot_until(plain, 30.0)))
        return ::testing::AssertionFailure() << "ambient only is not black on grey";
    if (!s.key("l") || plain(s.shot_until([](const Image& i) { return !i.empty() && !plain(i); }, 30.0)))
        return ::testing::AssertionFailure() << "L shows no marker";
    return ::testing::AssertionSuccess();
}

void drag(Session& s, glm::ivec2 from, glm::ivec2 to)
{
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        Result r = run(args, s.x_env());
        EXPECT_TRUE(r.ok()) << r.err;
    };
    xdotool({"mousemove", "--window", s.window(), std::to_string(from.x), std::to_string(from.y)});
    xdotool({"mousedown", "1"});
    // In steps, as a hand moves.
    for (int k = 1; k <= 8; ++k) {
        const glm::ivec2 at = from + (to - from) * k / 8;
        xdotool({"mousemove", "--window", s.window(), std::to_string(at.x), std::to_string(at.y)});
    }
    xdotool({"mouseup", "1"});
}

} // namespace

// ---------------------------------------------------------------- term views

// T steps through the whole sum, ambient, diffuse and specular alone and the
// normal, naming each in the title, and back. Ambient only is black: the
// lights' ambient colours are. Diffuse only keeps the pools; specular only
// keeps the white light's highlight and darkens the table elsewhere; the
// normal view paints the table top's up, (0, 1, 0), as (128, 255, 128). The
// three terms add up to the whole sum at every pixel, within rounding.
TEST(E2eLabViews, TermViewsShowEachTermAloneAndAddUpToTheWholeSum)
{
    Session s;
    ASSERT_TRUE(s.launch());
    const View v = view_for(kStart.x, kStart.y);
    const Image whole = standing(s);
    expect_scene(whole, v);

    const char* const names[] = {"ambient only", "diffuse only", "specular only", "the normal"};
    Image views[4];
    Image before = whole;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(names[k]);
        ASSERT_TRUE(s.key("t"));
        ASSERT_TRUE(titled(s, std::string("Glowfield: ") + names[k]));
        views[k] = changed_from(s, before);
        ASSERT_FALSE(same(views[k], before)) << "T changed nothing";
        before = views[k];
    }
    const Image &ambient = views[0], &diffuse = views[1], &specular = views[2], &normal = views[3];

    expect_term_views(whole, ambient, diffuse, specular, normal, v);

    // And round to the whole sum, as it started.
    ASSERT_TRUE(s.key("t"));
    ASSERT_TRUE(titled(s, "Glowfield"));
    EXPECT_TRUE(same(s.shot_until([&](const Image& i) { return same(i, whole); }, 30.0), whole))
        << "the fifth T does not bring back the whole sum";
}

// ---------------------------------------------------------------- markers

// L marks each light where the projection puts it, in its diffuse colour,
// and changes nothing else; L again takes the marks away, and a light
// switched off loses its marker.
TEST(E2eLabViews, MarkersStandWhereTheProjectionPutsTheLightsInTheirColours)
{
    Session s;
    ASSERT_TRUE(s.launch());
    const View v = view_for(kStart.x, kStart.y);
    const Image before = standing(s);

    ASSERT_TRUE(s.key("l"));
    const Image with = changed_from(s, before);
    ASSERT_FALSE(same(with, before)) << "L shows nothing";

    expect_markers(before, with, v);

    ASSERT_TRUE(s.key("l"));
    EXPECT_TRUE(same(s.shot_until([&](const Image& i) { return same(i, before); }, 30.0), before))
        << "the second L leaves something behind";

    // The red spotlight switched off (key 1): its marks go with it.
    ASSERT_TRUE(s.key("l"));
    changed_from(s, before);
    ASSERT_TRUE(s.key("1"));
    const Rgb red = colour_of(scene_lights[1].light);
    Image off = s.shot_until([&](const Image& i) {
        for (const MarkerPoint& m : marker_points())
            if (m.colour == red && shows(i, v, m))
                return false;
        return !i.empty();
    }, 30.0);
    for (const MarkerPoint& m : marker_points())
        EXPECT_EQ(shows(off, v, m), m.colour != red) << m.colour << " at " << world(m.at);
}

// ---------------------------------------------------------------- looking around

// A click and a pointer that wanders leave the camera alone; a drag, the
// wheel, the arrow keys and + move it; R gives back the start-up picture,
// pixel for pixel.
TEST(E2eLabViews, AnOrbitAndThenRGiveTheStartUpPictureAgain)
{
    Session s;
    ASSERT_TRUE(s.launch());
    const Image start = standing(s);
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        Result r = run(args, s.x_env());
        EXPECT_TRUE(r.ok()) << r.err;
    };

    // A click and wandering, then L twice: once its second picture is
    // back, the mouse's events have all been handled.
    xdotool({"mousemove", "--window", s.window(), "300", "200"});
    xdotool({"click", "1"});
    xdotool({"mousemove", "--window", s.window(), "400", "300"});
    xdotool({"click", "3"});
    ASSERT_TRUE(s.key("l"));
    changed_from(s, start);
    ASSERT_TRUE(s.key("l"));
    EXPECT_TRUE(same(s.shot_until([&](const Image& i) { return same(i, start); }, 30.0), start))
        << "a click without a drag moved the camera";

    drag(s, {200, 240}, {420, 300});
    xdotool({"click", "--repeat", "2", "4"});   // the wheel, up
    for (const char* key : {"Left", "Up", "plus"})
        ASSERT_TRUE(s.key(key));
    const Image moved = changed_from(s, start);
    ASSERT_FALSE(same(moved, start)) << "nothing moved the camera";

    ASSERT_TRUE(s.key("r"));
    const Image back = s.shot_until([&](const Image& i) { return same(i, start); }, 30.0);
    EXPECT_TRUE(same(back, start)) << "R does not give back the start-up picture";
    expect_scene(back, view_for(kStart.x, kStart.y));
}

// A drag across a third of the window's width turns the view around the
// table by some tens of degrees; a drag up the whole height tips it down
// no further than the table's edge: never from under the table.
TEST(E2eLabViews, ADragAcrossAThirdOfTheWindowTurnsTensOfDegrees)
{
    Session s;
    ASSERT_TRUE(markers_on_black(s));
    const std::vector<MarkerPoint> points = marker_points();
    const int all = static_cast<int>(points.size());
    const int enough = all - all / 10;

    Image img = markers_now(s);
    EXPECT_EQ(shown(img, orbit_view(kStartAzimuth, kStartElevation, 1.0f), points), all)
        << "the markers of the scene's own camera";

    drag(s, {kStart.x / 3, kStart.y / 2}, {2 * kStart.x / 3, kStart.y / 2});
    img = markers_now(s);
    const Fit turned = best_fit(img, points, range(-180, 180, 1), {kStartElevation}, {1.0f});
    RecordProperty("degrees_turned", std::to_string(turned.azimuth - kStartAzimuth));
    EXPECT_GE(turned.shown, enough) << "no camera around the table shows the markers where they are";
    const float by = std::fabs(std::remainder(turned.azimuth - kStartAzimuth, 360.0f));
    EXPECT_GE(by, 20.0f) << "a third of the window turned the view by " << by << " degrees only";
    EXPECT_LE(by, 120.0f) << "a third of the window turned the view by " << by << " degrees";

    drag(s, {kStart.x / 2, kStart.y - 20}, {kStart.x / 2, 20});
    img = markers_now(s);
    const Fit low = best_fit(img, points, {turned.azimuth}, range(-30, 89, 1), {1.0f});
    EXPECT_GE(low.shown, enough) << "no camera at the turned azimuth shows the markers";
    EXPECT_GT(low.elevation, 0.0f) << "the camera went under the table";
    EXPECT_LT(low.elevation, kStartElevation) << "a drag upwards did not lower the camera";
}

// The wheel scales the orthographic volume: the markers of lights at
// different depths all fit one orthographic camera, zoomed in, and the
// view's direction is the scene's own.
TEST(E2eLabViews, TheWheelZoomsAndTheViewStaysOrthographic)
{
    Session s;
    ASSERT_TRUE(markers_on_black(s));
    const std::vector<MarkerPoint> points = marker_points();
    const int all = static_cast<int>(points.size());

    Result r = run({"xdotool", "mousemove", "--window", s.window(), "320", "240", "click", "--repeat", "3", "4"},
                   s.x_env());
    ASSERT_TRUE(r.ok()) << r.err;
    Image img = markers_now(s);
    const Fit zoomed = best_fit(img, points, {kStartAzimuth}, {kStartElevation}, range(0.2f, 1.5f, 0.01f));
    RecordProperty("zoom", std::to_string(zoomed.zoom));
    EXPECT_GE(zoomed.shown, all - all / 10) << "no orthographic camera shows the markers where they are";
    EXPECT_LT(zoomed.zoom, 0.9f) << "the wheel up did not zoom in";
    EXPECT_GT(zoomed.zoom, 0.3f) << "three notches zoomed in very far";

    // The highlight stays where the camera sees it, and the pools where
    // the zoomed projection puts them. Specular only, the markers hidden:
    const View v = orbit_view(kStartAzimuth, kStartElevation, zoomed.zoom);
    const glm::ivec2 highlight = table_pixel(v, white_highlight());
    for (const char* key : {"t", "t", "l"})
        ASSERT_TRUE(s.key(key));
    ASSERT_TRUE(titled(s, "Glowfield: specular only"));
    img = s.shot_until([&](const Image& i) { return !i.empty() && i.mean(highlight, 1).r >= 60; }, 30.0);
    EXPECT_GE(img.mean(highlight, 1).r, 60) << "no highlight at " << world(white_highlight());
    const glm::vec3 away{-4.0f, scene().top, -2.0f};
    EXPECT_LE(img.mean(table_pixel(v, away), 1).sum(), 6) << "specular only, away from the highlights";
    // The whole sum again, past the normal.
    for (const char* key : {"t", "t"})
        ASSERT_TRUE(s.key(key));
    ASSERT_TRUE(titled(s, "Glowfield"));
    img = s.shot_until([&](const Image& i) { return !i.empty() && is_wood(i.mean(table_pixel(v, away), 1)); }, 30.0);
    expect_pools(img, v);
}
