// SPDX-License-Identifier: MIT
// e2e_startup.cpp: Glowfield started as a person would, from the build
// directory: what it prints, its window, Esc, and the two ways start-up can
// go wrong (no display at all, a model file missing).
#include "e2e_scene.h"

using namespace e2e;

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
    expect_output(s.out());
    EXPECT_EQ(s.err(), "");
}

TEST(E2eStartup, WithoutADisplayReportsBothErrorsAndExitsWithOne)
{
    Session s; // no X server at all
    ASSERT_TRUE(s.start_program(program_path(), build_dir(), Env{{}, {"DISPLAY"}}));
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
    ASSERT_TRUE(s.start_program((root / "build" / program_name()).string(), (root / "build").string()));
    ASSERT_TRUE(s.find_window()) << "the program should go on past the missing model";

    expect_scene_but_sphere(s, view_for(640, 480));

    expect_esc_exits(s);
    expect_output(s.out(), {{"sphere", ModelFate::Missing}});
}
