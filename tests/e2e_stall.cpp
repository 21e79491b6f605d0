// e2e_stall.cpp: the real program stopped for two seconds and continued.
// Its first frame afterwards advances the animations by the whole stall,
// throwing the cube and the sphere far beyond their bounds; they must come
// straight back (at their usual speed, so in about as long as the stall
// lasted) and then go on travelling between their bounds.
#include "e2e_scene.h"

using namespace e2e;

namespace {

struct Positions
{
    std::optional<float> cube_z, sphere_y;
};

// Where the cube and the sphere stand, if within a frame's travel of their
// strokes.
Positions positions(const Image& img, const View& v)
{
    return {find_small_cube(img, v), find_sphere(img, v)};
}

bool in_range(std::optional<float> at, float lo, float hi)
{
    return at && *at >= lo - scene().overshoot && *at <= hi + scene().overshoot;
}

bool both_back(const Positions& p)
{
    const Scene& sc = scene();
    return in_range(p.cube_z, sc.cube_z_lo, sc.cube_z_hi) && in_range(p.sphere_y, sc.sphere_y_lo, sc.sphere_y_hi);
}

bool both_away(const Positions& p)
{
    const Scene& sc = scene();
    return !in_range(p.cube_z, sc.cube_z_lo, sc.cube_z_hi) && !in_range(p.sphere_y, sc.sphere_y_lo, sc.sphere_y_hi);
}

} // namespace

TEST(E2eStall, AfterAStopTheCubeAndTheSphereComeBackAndTravelBetweenTheirBounds)
{
    const Scene& sc = scene();
    const View v = view_for(640, 480);
    const double stall = 2.0;
    Session s;
    ASSERT_TRUE(s.launch());
    let_settle();
    ASSERT_TRUE(both_back(positions(s.shot(), v))) << "the cube and the sphere should be on their strokes";

    ASSERT_TRUE(s.signal_program(SIGSTOP));
    pause_for(stall);
    ASSERT_TRUE(s.signal_program(SIGCONT));
    const auto resumed = Clock::now();

    // The first frames after the stall throw both at least 4 units out (two
    // seconds at 3 units a second, from anywhere on a stroke of at most 2).
    Image img = s.shot_until([&](const Image& i) { return both_away(positions(i, v)); }, 1.0);
    ASSERT_TRUE(both_away(positions(img, v))) << "the stall should have carried both far off their strokes";

    // Back at the usual speed: no longer than the stall itself, and a little
    // for a slow frame or two.
    img = s.shot_until([&](const Image& i) { return both_back(positions(i, v)); }, stall + 1.5);
    const double back_after = std::chrono::duration<double>(Clock::now() - resumed).count();
    ASSERT_TRUE(both_back(positions(img, v))) << "not back on their strokes " << back_after << " s after the stall";
    std::printf("[ e2e ] back on their strokes %.2f s after a %.1f s stall\n", back_after, stall);

    // Then to and fro between the bounds, over a few seconds of pictures.
    std::vector<float> cube, sphere;
    const auto until = deadline_in(4.0);
    while (Clock::now() < until) {
        Positions p = positions(s.shot(), v);
        ASSERT_TRUE(both_back(p)) << "off the strokes again after " << cube.size() << " pictures";
        cube.push_back(*p.cube_z);
        sphere.push_back(*p.sphere_y);
    }
    ASSERT_GE(cube.size(), 10u) << "too few pictures";
    const float near = 0.4f;
    EXPECT_LE(*std::min_element(cube.begin(), cube.end()), sc.cube_z_lo + near) << "the cube no longer reaches its back";
    EXPECT_GE(*std::max_element(cube.begin(), cube.end()), sc.cube_z_hi - near) << "the cube no longer reaches its front";
    EXPECT_LE(*std::min_element(sphere.begin(), sphere.end()), sc.sphere_y_lo + near) << "the sphere no longer comes down";
    EXPECT_GE(*std::max_element(sphere.begin(), sphere.end()), sc.sphere_y_hi - near) << "the sphere no longer goes up";

    expect_esc_exits(s);
}
