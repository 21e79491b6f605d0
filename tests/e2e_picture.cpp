// SPDX-License-Identifier: MIT
// e2e_picture.cpp: the picture of a freshly started Glowfield, photographed
// and probed where GLM's projection of the placements says things are, at
// the start size and after the window has been resized.
#include "e2e_scene.h"

using namespace e2e;

TEST(E2ePicture, TableObjectsAndPoolsStandWhereTheProjectionSaysInTheirColours)
{
    Session s;
    ASSERT_TRUE(s.launch());
    expect_scene(s.shot(), view_for(640, 480));
}

// 800x600 keeps the start's shape, so only a viewport that follows puts the
// scene where these probes look; 480x640 turns the widening to the height.
TEST(E2ePicture, AfterAResizeThePictureFollowsTheNewShape)
{
    Session s;
    ASSERT_TRUE(s.launch());
    for (glm::ivec2 size : {glm::ivec2(800, 600), glm::ivec2(480, 640)}) {
        SCOPED_TRACE(testing::Message() << "resized to " << size.x << "x" << size.y);
        ASSERT_TRUE(s.resize(size.x, size.y));
        const View v = view_for(size.x, size.y);
        const Scene& sc = scene();
        // Wait for a frame drawn for the new size: the table's left edge in place.
        s.shot_until([&](const Image& i) {
            return i.w == size.x && i.h == size.y && looks(is_wood, "", i, v, {sc.slab_lo.x + 0.3f, sc.top, -3.0f})
                   && is_background_at(i, v, {sc.slab_lo.x - 0.3f, sc.top, -3.0f});
        }, 30.0);
        auto geometry = s.window_size();
        ASSERT_TRUE(geometry);
        EXPECT_EQ(*geometry, size);
        expect_scene(s.shot(), v);
    }
}

// No light of the program's table shines on a table point that a picture
// test holds to look like wood under the white light alone; a light put
// there is told which probe to move.
TEST(E2ePicture, NoPoolCoversAPinnedTableProbe)
{
    for (const Pool& p : pools())
        for (const PinnedProbe& probe : pinned_table_probes())
            EXPECT_FALSE(p.covers(probe.at, 0.3f))
                << "the pool of the " << p.name << " (row " << p.light << " of scene_lights, around "
                << world(p.centre) << ") reaches the table probe at " << world(probe.at) << ", used by "
                << probe.why << ": place the light elsewhere, or move that probe in tests/e2e_scene.h";
}
