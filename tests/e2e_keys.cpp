// SPDX-License-Identifier: MIT
// e2e_keys.cpp: the keys, pressed on the real window: each spotlight's
// number key switches its pool and only that, the white light's key darkens
// the table around the pools, V, B and N stop and restart the slide, the
// bounce and the spin.
#include "e2e_scene.h"

using namespace e2e;

namespace {

// Table probes that no moving object ever hides: every pool's inside and
// outside point, so their colours change only when a light does.
struct TableProbe
{
    std::string name; // with its world point
    glm::vec3 world;
    glm::ivec2 at;
};

std::vector<TableProbe> table_probes(const View& v)
{
    std::vector<TableProbe> probes;
    auto add = [&](const std::string& what, glm::vec3 p) {
        std::ostringstream name;
        name << what << " at " << world(p);
        probes.push_back({name.str(), p, table_pixel(v, p)});
    };
    for (const Pool& p : pools()) {
        add("the " + p.name + "'s pool", p.in);
        add("beside the " + p.name + "'s pool", p.out);
    }
    return probes;
}

// Puts one probe's verdict into the evidence of `img`.
bool judged(const Image& img, const TableProbe& p, bool ok)
{
    return note_probe(img, p.world, p.at, ok);
}

std::vector<Rgb> read(const Image& img, const std::vector<TableProbe>& probes)
{
    std::vector<Rgb> colours;
    for (const auto& p : probes)
        colours.push_back(img.mean(p.at));
    return colours;
}

} // namespace

TEST(E2eKeys, NumberKeysSwitchTheirLightsAndOnlyThose)
{
    Session s;
    ASSERT_TRUE(s.launch());
    const View v = view_for(640, 480);
    const auto probes = table_probes(v);
    Image start = s.shot();
    ASSERT_EQ(start.w, 640);
    const auto before = read(start, probes);

    // A spotlight's key: its pool goes (the channels of its colour fall,
    // the others stay) and nothing else on the table changes; pressed
    // again, it all comes back.
    const auto all = pools();
    for (size_t i = 0; i < all.size(); ++i) {
        const Pool& p = all[i];
        SCOPED_TRACE(testing::Message() << "key " << p.key << ", the " << p.name);
        const size_t in = 2 * i;
        ASSERT_TRUE(s.key(p.key));
        Image off = s.shot_until([&](const Image& img) { return img.mean(probes[in].at) != before[in]; }, 30.0);
        auto now = read(off, probes);
        const ::testing::AssertionResult gone = switched_off(p, before[in], now[in]);
        EXPECT_TRUE(judged(off, probes[in], bool(gone)))
            << probes[in].name << ": " << before[in] << " became " << now[in] << "; " << gone.message();
        for (size_t k = 0; k < probes.size(); ++k) {
            if (k != in) {
                EXPECT_TRUE(judged(off, probes[k], near(now[k], before[k], 1)))
                    << probes[k].name << ": " << before[k] << " became " << now[k];
            }
        }

        ASSERT_TRUE(s.key(p.key));
        Image on = s.shot_until([&](const Image& img) { return read(img, probes) == before; }, 30.0);
        auto again = read(on, probes);
        for (size_t k = 0; k < probes.size(); ++k)
            EXPECT_TRUE(judged(on, probes[k], again[k] == before[k]))
                << probes[k].name << " after switching back on: " << again[k] << ", not " << before[k];
    }

    // The point light's key: the table darkens, the pools keep their
    // colours (the light's strong channels stay lit, the ones it lacks
    // dark); the background is not lit and stays as it was.
    for (size_t light = 0; light < sizeof scene_lights / sizeof scene_lights[0]; ++light) {
        if (scene_lights[light].light.type != POINT)
            continue;
        const std::string key = std::to_string(light);
        SCOPED_TRACE("key " + key + ", the " + scene_lights[light].name);
        ASSERT_TRUE(s.key(key));
        Image dark = s.shot_until([&](const Image& img) { return img.mean(probes[1].at) != before[1]; }, 30.0);
        auto now = read(dark, probes);
        for (size_t i = 0; i < all.size(); ++i) {
            const TableProbe& out = probes[2 * i + 1];
            const Rgb beside = now[2 * i + 1], was = before[2 * i + 1];
            EXPECT_TRUE(judged(dark, out, beside.sum() < 0.4 * was.sum())) << out.name << ": " << was << " became " << beside;
            const TableProbe& in = probes[2 * i];
            const ::testing::AssertionResult pool = coloured_as(all[i], now[2 * i]);
            EXPECT_TRUE(judged(dark, in, bool(pool))) << in.name << " lost its colour: " << now[2 * i] << "; "
                                                      << pool.message();
        }
        expect_background(dark);

        ASSERT_TRUE(s.key(key));
        Image lit = s.shot_until([&](const Image& img) { return read(img, probes) == before; }, 30.0);
        const auto back = read(lit, probes);
        for (size_t k = 0; k < probes.size(); ++k)
            EXPECT_TRUE(judged(lit, probes[k], back[k] == before[k]))
                << probes[k].name << " after " << key << " again: " << back[k] << ", not " << before[k];
    }
}

TEST(E2eKeys, VBAndNEachStopOneObjectAndStartItAgain)
{
    Session s;
    ASSERT_TRUE(s.launch());
    const View v = view_for(640, 480);
    const auto all = movers();
    const std::vector<bool> every(all.size(), true);
    EXPECT_EQ(which_move(s, v, every), every) << "all three should move at the start";

    for (size_t m = 0; m < all.size(); ++m) {
        SCOPED_TRACE(testing::Message() << "key " << all[m].key << ", the " << all[m].name);
        ASSERT_TRUE(s.key(all[m].key));
        std::vector<bool> expected(all.size(), true);
        expected[m] = false;
        EXPECT_EQ(which_move(s, v, expected), expected) << "only the " << all[m].name << " should stand still";

        ASSERT_TRUE(s.key(all[m].key));
        EXPECT_EQ(which_move(s, v, every), every) << "the " << all[m].name << " should move again";
    }
}
