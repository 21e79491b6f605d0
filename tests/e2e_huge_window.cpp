// SPDX-License-Identifier: MIT
// e2e_huge_window.cpp: the real program's window resized far past what any
// GL context here can draw, with no window manager to refuse it (Xvfb runs
// none): the program must keep running and drawing, and draw the scene
// again once the window is back to its usual size.
#include "e2e_scene.h"

using namespace e2e;

TEST(E2eHugeWindow, AResizeTo32767SquareLeavesTheProgramRunningAndDrawing)
{
    Session s;
    ASSERT_TRUE(s.start_x());
    ASSERT_TRUE(s.start_program(program_path(), build_dir(), Env{{{"MESA_DEBUG", "1"}}, {}}));
    ASSERT_TRUE(s.find_window());

    const View v = view_for(640, 480);
    const Scene& sc = scene();
    const glm::vec3 inside{sc.slab_lo.x + 0.3f, sc.top, -3.0f}, outside{sc.slab_lo.x - 0.3f, sc.top, -3.0f};
    auto at_start_size = [&](const Image& i) {
        return i.w == 640 && i.h == 480 && is_background_at(i, v, outside) && !is_background_at(i, v, inside);
    };
    const Pool& pool = pools()[0];
    auto pool_lit = [&](const Image& i) {
        return bool(lit_by(pool, i.mean(table_pixel(v, pool.in)), i.mean(table_pixel(v, pool.out))));
    };

    // The window keeps its last picture through the resizes: nothing paints
    // it but the program. So the picture before them has the first
    // spotlight off, and only a frame drawn after the way back, once the
    // light is on again, shows its pool.
    ASSERT_TRUE(s.key(pool.key));
    Image off = s.shot_until([&](const Image& i) { return at_start_size(i) && !pool_lit(i); });
    ASSERT_TRUE(at_start_size(off) && !pool_lit(off)) << "the " << pool.name << " still lit after " << pool.key;

    // X's largest window. Frames go on being drawn meanwhile; a driver that
    // is asked to draw past its limits dies within a frame or two.
    ASSERT_TRUE(s.resize(32767, 32767));
    std::optional<glm::ivec2> size;
    const auto until = deadline_in(3.0);
    while (Clock::now() < until) {
        ASSERT_TRUE(s.running()) << "the program ended after the resize to 32767x32767";
        size = s.window_size();
        pause_for(0.1);
    }
    ASSERT_TRUE(size);
    std::printf("[ e2e ] the window settled at %dx%d\n", size->x, size->y);

    // A frame at the largest size the context draws, 16384 pixels square
    // with llvmpipe, takes some 12 s on a busy 2-core machine, more with
    // more lights; the frame after the way back waits for it.
    ASSERT_TRUE(s.resize(640, 480));
    ASSERT_TRUE(s.key(pool.key));
    Image img = s.shot_until([&](const Image& i) { return at_start_size(i) && pool_lit(i); }, 120.0);
    ASSERT_TRUE(s.running()) << "the program ended after the resize back";
    ASSERT_TRUE(at_start_size(img) && pool_lit(img)) << "no frame drawn at 640x480 after the resize back";
    expect_scene(img, v);

    expect_esc_exits(s);
    EXPECT_EQ(s.err(), "") << "a GL error, or a driver's complaint";
}
