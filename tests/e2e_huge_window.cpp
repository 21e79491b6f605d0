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

    // Only frames drawn after the way back can show the scene at 640x480.
    const View v = view_for(640, 480);
    const Scene& sc = scene();
    const glm::vec3 inside{sc.slab_lo.x + 0.3f, sc.top, -3.0f}, outside{sc.slab_lo.x - 0.3f, sc.top, -3.0f};
    ASSERT_TRUE(s.resize(640, 480));
    Image img = s.shot_until(
        [&](const Image& i) {
            return i.w == 640 && i.h == 480 && is_background_at(i, v, outside) && !is_background_at(i, v, inside);
        },
        30.0);
    ASSERT_TRUE(s.running()) << "the program ended after the resize back";
    expect_scene(img, v);

    expect_esc_exits(s);
    EXPECT_EQ(s.err(), "") << "a GL error, or a driver's complaint";
}
