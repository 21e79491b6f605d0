// SPDX-License-Identifier: MIT
// e2e_stall.cpp: the real program stopped for a few seconds and continued.
// Its first frame afterwards advances the animations by the whole stall;
// the cube and the sphere must still be found on their strokes in every
// picture, during the stop and after it, and go on travelling between
// their bounds.
#include "e2e_scene.h"

using namespace e2e;

namespace {

struct Positions
{
    std::optional<float> cube_z, sphere_y;
};

// Both found on their strokes in `img`; the positions seen go into `p`.
::testing::AssertionResult on_strokes(const Image& img, const View& v, Positions& p)
{
    p = {find_small_cube(img, v), find_sphere(img, v)};
    if (auto r = cube_on_stroke(img, v, p.cube_z); !r)
        return r;
    return sphere_on_stroke(img, v, p.sphere_y);
}

} // namespace

TEST(E2eStall, AfterAStopTheCubeAndTheSphereStayOnTheirStrokesAndTravelBetweenTheirBounds)
{
    const Scene& sc = scene();
    const View v = view_for(640, 480);
    const double stall = 3.0;
    Session s;
    ASSERT_TRUE(s.launch());
    Positions p;
    ASSERT_TRUE(on_strokes(s.shot(), v, p)) << "before the stop";

    ASSERT_TRUE(s.signal_program(SIGSTOP));
    const auto stopped = deadline_in(stall);
    int pictures = 0;
    while (Clock::now() < stopped) {
        ASSERT_TRUE(on_strokes(s.shot(), v, p)) << "during the stop, picture " << pictures;
        ++pictures;
    }
    ASSERT_TRUE(s.signal_program(SIGCONT));

    // The first frame after the stall steps by all of it; every picture from
    // then on shows both on their strokes, until each has come near both
    // ends of its stroke.
    const float near = 0.4f;
    float cube_lo = INFINITY, cube_hi = -INFINITY, sphere_lo = INFINITY, sphere_hi = -INFINITY;
    auto reached_all = [&] {
        return cube_lo <= sc.cube_z_lo + near && cube_hi >= sc.cube_z_hi - near && sphere_lo <= sc.sphere_y_lo + near &&
               sphere_hi >= sc.sphere_y_hi - near;
    };
    const auto until = deadline_in(60.0);
    pictures = 0;
    while (!reached_all() && Clock::now() < until) {
        ASSERT_TRUE(on_strokes(s.shot(), v, p)) << "after the stop, picture " << pictures;
        ++pictures;
        cube_lo = std::min(cube_lo, *p.cube_z), cube_hi = std::max(cube_hi, *p.cube_z);
        sphere_lo = std::min(sphere_lo, *p.sphere_y), sphere_hi = std::max(sphere_hi, *p.sphere_y);
    }
    EXPECT_TRUE(reached_all()) << "in " << pictures << " pictures the cube went from z " << cube_lo << " to "
                               << cube_hi << " and the sphere from y " << sphere_lo << " to " << sphere_hi;
    std::printf("[ e2e ] %d pictures after a %.1f s stop: cube z %.3f to %.3f, sphere y %.3f to %.3f\n", pictures,
                stall, cube_lo, cube_hi, sphere_lo, sphere_hi);

    expect_esc_exits(s);
}
