// e2e_keys.cpp: the keys, pressed on the real window: 1, 2 and 3 switch
// their spotlights, 0 the white light, V, B and N stop and restart the
// slide, the bounce and the spin.
#include "e2e_scene.h"

using namespace e2e;

namespace {

// Table probes that no moving object ever hides: every pool's inside and
// outside point, so their colours change only when a light does.
struct Probe
{
    std::string name;
    glm::ivec2 at;
};

std::vector<Probe> table_probes(const View& v)
{
    std::vector<Probe> probes;
    for (const Pool& p : pools()) {
        probes.push_back({std::string(p.name) + " pool", pixel(v, p.in)});
        probes.push_back({std::string("beside the ") + p.name + " pool", pixel(v, p.out)});
    }
    return probes;
}

std::vector<Rgb> read(const Image& img, const std::vector<Probe>& probes)
{
    std::vector<Rgb> colours;
    for (const auto& p : probes)
        colours.push_back(img.mean(p.at));
    return colours;
}

bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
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

    // 1, 2, 3: the pool goes (its own channel falls, the other two stay) and
    // nothing else on the table changes; pressed again, it all comes back.
    const auto all = pools();
    for (size_t i = 0; i < all.size(); ++i) {
        const Pool& p = all[i];
        SCOPED_TRACE(testing::Message() << "key " << p.key << ", the " << p.name << " spotlight");
        const size_t in = 2 * i;
        ASSERT_TRUE(s.key(p.key));
        Image off = s.shot_until([&](const Image& img) { return img.mean(probes[in].at) != before[in]; });
        auto now = read(off, probes);
        EXPECT_LE(now[in][p.channel], before[in][p.channel] - 15) << "pool still lit: " << now[in];
        for (int c = 0; c < 3; ++c) {
            if (c != p.channel) {
                EXPECT_NEAR(now[in][c], before[in][c], 1) << "channel " << c << " of the pool changed";
            }
        }
        for (size_t k = 0; k < probes.size(); ++k) {
            if (k != in) {
                EXPECT_TRUE(near(now[k], before[k], 1)) << probes[k].name << ": " << before[k] << " became " << now[k];
            }
        }

        ASSERT_TRUE(s.key(p.key));
        Image on = s.shot_until([&](const Image& img) { return read(img, probes) == before; });
        auto again = read(on, probes);
        for (size_t k = 0; k < probes.size(); ++k)
            EXPECT_EQ(again[k], before[k]) << probes[k].name << " after switching back on";
    }

    // 0: the white light goes, the table darkens, the pools stay in their
    // colours; the background is not lit and stays as it was.
    {
        SCOPED_TRACE("key 0, the white point light");
        ASSERT_TRUE(s.key("0"));
        Image dark = s.shot_until([&](const Image& img) { return img.mean(probes[1].at) != before[1]; });
        auto now = read(dark, probes);
        for (size_t i = 0; i < all.size(); ++i) {
            const Rgb beside = now[2 * i + 1], was = before[2 * i + 1];
            EXPECT_LT(beside.sum(), 0.4 * was.sum()) << probes[2 * i + 1].name << ": " << was << " became " << beside;
            const Rgb pool = now[2 * i];
            const int c = all[i].channel;
            EXPECT_GE(pool[c], 15) << all[i].name << " pool went out: " << pool;
            EXPECT_GT(pool[c], 2 * std::max(pool[(c + 1) % 3], pool[(c + 2) % 3])) << all[i].name << " pool: " << pool;
        }
        expect_background(dark);

        ASSERT_TRUE(s.key("0"));
        Image lit = s.shot_until([&](const Image& img) { return read(img, probes) == before; });
        EXPECT_EQ(read(lit, probes), before) << "the table does not come back after 0 again";
    }
}

TEST(E2eKeys, VBAndNEachStopOneObjectAndStartItAgain)
{
    Session s;
    ASSERT_TRUE(s.launch());
    const View v = view_for(640, 480);
    const auto all = movers();
    EXPECT_EQ(which_move(s, v), std::vector<bool>(all.size(), true)) << "all three should move at the start";

    for (size_t m = 0; m < all.size(); ++m) {
        SCOPED_TRACE(testing::Message() << "key " << all[m].key << ", the " << all[m].name);
        auto [lo, hi] = screen_box(v, all[m].lo, all[m].hi, 2);
        ASSERT_TRUE(s.key(all[m].key));
        // The press lands within a frame or two; then it stays put.
        Image prev = s.shot();
        s.shot_until([&](const Image& img) {
            bool settled = img.same_in(prev, lo, hi);
            prev = img;
            return settled;
        });
        std::vector<bool> expected(all.size(), true);
        expected[m] = false;
        EXPECT_EQ(which_move(s, v), expected) << "only the " << all[m].name << " should stand still";

        ASSERT_TRUE(s.key(all[m].key));
        EXPECT_EQ(which_move(s, v), std::vector<bool>(all.size(), true)) << "the " << all[m].name << " should move again";
    }
}
