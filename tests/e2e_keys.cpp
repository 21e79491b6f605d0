// e2e_keys.cpp: the keys, pressed on the real window: 1, 2 and 3 switch
// their spotlights, 0 the white light, V, B and N stop and restart the
// slide, the bounce and the spin.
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
        add(std::string(p.name) + " pool", p.in);
        add(std::string("beside the ") + p.name + " pool", p.out);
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
        Image off = s.shot_until([&](const Image& img) { return img.mean(probes[in].at) != before[in]; }, 30.0);
        auto now = read(off, probes);
        EXPECT_TRUE(judged(off, probes[in], now[in][p.channel] <= before[in][p.channel] - 15))
            << probes[in].name << " still lit: " << now[in];
        for (int c = 0; c < 3; ++c) {
            if (c != p.channel) {
                EXPECT_TRUE(judged(off, probes[in], std::abs(now[in][c] - before[in][c]) <= 1))
                    << "channel " << c << " of the " << probes[in].name << " changed: " << before[in] << " became "
                    << now[in];
            }
        }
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

    // 0: the white light goes, the table darkens, the pools stay in their
    // colours; the background is not lit and stays as it was.
    {
        SCOPED_TRACE("key 0, the white point light");
        ASSERT_TRUE(s.key("0"));
        Image dark = s.shot_until([&](const Image& img) { return img.mean(probes[1].at) != before[1]; }, 30.0);
        auto now = read(dark, probes);
        for (size_t i = 0; i < all.size(); ++i) {
            const TableProbe& out = probes[2 * i + 1];
            const Rgb beside = now[2 * i + 1], was = before[2 * i + 1];
            EXPECT_TRUE(judged(dark, out, beside.sum() < 0.4 * was.sum())) << out.name << ": " << was << " became " << beside;
            const TableProbe& in = probes[2 * i];
            const Rgb pool = now[2 * i];
            const int c = all[i].channel;
            EXPECT_TRUE(judged(dark, in, pool[c] >= 15)) << in.name << " went out: " << pool;
            EXPECT_TRUE(judged(dark, in, pool[c] > 2 * std::max(pool[(c + 1) % 3], pool[(c + 2) % 3])))
                << in.name << ": " << pool;
        }
        expect_background(dark);

        ASSERT_TRUE(s.key("0"));
        Image lit = s.shot_until([&](const Image& img) { return read(img, probes) == before; }, 30.0);
        const auto back = read(lit, probes);
        for (size_t k = 0; k < probes.size(); ++k)
            EXPECT_TRUE(judged(lit, probes[k], back[k] == before[k]))
                << probes[k].name << " after 0 again: " << back[k] << ", not " << before[k];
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
