// SPDX-License-Identifier: MIT
// e2e_soak.cpp: a minute of abuse of the real program. Keys it knows and
// keys it does not, tapped, held (the X server repeats them) and pressed
// with modifiers, mixed with resizes from 1x1 to 2000x1500, all in a fixed
// random order. Afterwards Mesa must have reported no GL error, the
// resident memory must not have grown between second 5 and second 60, the
// switches must stand exactly as the presses left them, the program must
// still answer keys, and Esc must end it with status 0.
#include <iomanip>
#include <random>

#include "e2e_scene.h"

using namespace e2e;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

const double kMeasureFrom = 5.0, kMeasureTo = 60.0; // seconds after the start
const long kMaxGrowthKib = 1024;

// The keys the program switches on: lights 0 to 3, then the slide, the
// bounce and the spin.
const std::vector<std::string> kListed = {"0", "1", "2", "3", "v", "b", "n"};
// Neighbours of those, the keypad's digits (other keys to GLFW), and others;
// none of the lighting lab's (F1, L, T, R, the arrows, + and -).
const std::vector<std::string> kUnlisted = {"a", "c", "m", "q", "4", "9", "slash", "space", "Return",
                                            "Tab", "BackSpace", "F2", "F12", "Home", "Page_Up", "KP_0", "KP_1"};
const std::vector<std::string> kModifiers = {"shift", "ctrl", "alt", "super"};

// The storm: each burst one xdotool command line of chained steps. It
// counts the presses of every listed key, so that the switches' final state
// is known: held keys repeat, but a hold is one press.
class Storm
{
public:
    explicit Storm(std::string window) : window_(std::move(window)) {}

    std::vector<std::string> burst()
    {
        std::vector<std::string> cmd = {"xdotool"};
        const int steps = pick(1, 4);
        for (int i = 0; i < steps; ++i) {
            switch (pick(0, 9)) {
            case 0: case 1: case 2: case 3:
                taps(cmd);
                break;
            case 4: case 5: case 6:
                hold(cmd);
                break;
            case 7: case 8:
                resize(cmd, pick(1, 2000), pick(1, 1500));
                break;
            default:
                cmd.insert(cmd.end(), {"sleep", seconds(0.02, 0.3)});
            }
        }
        return cmd;
    }

    // Every listed key with and without modifiers, a hold of each, and the
    // extreme sizes, so that all of it has been seen before the first
    // measurement.
    std::vector<std::vector<std::string>> tour()
    {
        std::vector<std::vector<std::string>> bursts;
        for (const auto& k : kListed) {
            std::vector<std::string> cmd = {"xdotool", "key", "--delay", "10", k};
            count(k);
            for (const auto& m : kModifiers) {
                cmd.push_back(m + "+" + k);
                count(k);
            }
            cmd.insert(cmd.end(), {"keydown", k, "sleep", "0.3", "keyup", k});
            count(k);
            bursts.push_back(cmd);
        }
        std::vector<std::string> unlisted = {"xdotool", "key", "--delay", "10"};
        unlisted.insert(unlisted.end(), kUnlisted.begin(), kUnlisted.end());
        bursts.push_back(unlisted);
        for (glm::ivec2 size : {glm::ivec2(2000, 1500), glm::ivec2(1, 1), glm::ivec2(2000, 1), glm::ivec2(1, 1500)}) {
            std::vector<std::string> cmd = {"xdotool"};
            resize(cmd, size.x, size.y);
            cmd.insert(cmd.end(), {"sleep", "0.2"});
            bursts.push_back(cmd);
        }
        return bursts;
    }

    std::vector<std::string> back_to(int w, int h)
    {
        std::vector<std::string> cmd = {"xdotool"};
        resize(cmd, w, h);
        return cmd;
    }

    int presses(const std::string& key) const
    {
        auto p = presses_.find(key);
        return p == presses_.end() ? 0 : p->second;
    }
    int resizes() const { return resizes_; }
    int keys() const { return keys_; }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    std::string seconds(double lo, double hi)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", std::uniform_real_distribution<double>(lo, hi)(random_));
        return text;
    }
    // A listed key two times in three.
    std::string any_key()
    {
        return pick(0, 2) < 2 ? kListed[pick(0, int(kListed.size()) - 1)] : kUnlisted[pick(0, int(kUnlisted.size()) - 1)];
    }
    void count(const std::string& key)
    {
        ++keys_;
        if (std::count(kListed.begin(), kListed.end(), key))
            ++presses_[key];
    }

    void taps(std::vector<std::string>& cmd)
    {
        cmd.insert(cmd.end(), {"key", "--delay", "8"});
        for (int n = pick(2, 8); n > 0; --n) {
            std::string k = any_key();
            count(k);
            if (pick(0, 2) == 0)
                k = kModifiers[pick(0, int(kModifiers.size()) - 1)] + "+" + k;
            cmd.push_back(k);
        }
    }

    // One key held down long enough to repeat, sometimes under a held
    // modifier, sometimes with another key tapped meanwhile.
    void hold(std::vector<std::string>& cmd)
    {
        const std::string k = any_key();
        const bool modifier = pick(0, 2) == 0, other = pick(0, 2) == 0;
        const std::string m = kModifiers[pick(0, int(kModifiers.size()) - 1)];
        if (modifier)
            cmd.insert(cmd.end(), {"keydown", m});
        cmd.insert(cmd.end(), {"keydown", k, "sleep", seconds(0.05, 0.6)});
        count(k);
        if (other) {
            std::string j = any_key();
            while (j == k)
                j = any_key();
            cmd.insert(cmd.end(), {"key", j, "sleep", seconds(0.05, 0.3)});
            count(j);
        }
        cmd.insert(cmd.end(), {"keyup", k});
        if (modifier)
            cmd.insert(cmd.end(), {"keyup", m});
    }

    void resize(std::vector<std::string>& cmd, int w, int h)
    {
        cmd.insert(cmd.end(), {"windowsize", window_, std::to_string(w), std::to_string(h)});
        ++resizes_;
    }

    std::string window_;
    std::mt19937 random_{20261222};
    std::map<std::string, int> presses_;
    int resizes_ = 0, keys_ = 0;
};

// The colours inside and beside each spotlight's pool: they depend on the
// four light switches only.
std::vector<Rgb> pool_colours(const Image& img, const View& v)
{
    std::vector<Rgb> colours;
    for (const Pool& p : pools()) {
        colours.push_back(img.mean(table_pixel(v, p.in)));
        colours.push_back(img.mean(table_pixel(v, p.out)));
    }
    return colours;
}

double since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void wait_until(Clock::time_point start, double seconds)
{
    const double left = seconds - since(start);
    if (left > 0)
        pause_for(left);
}

} // namespace

TEST(E2eSoak, AMinuteOfKeysAndResizesLeavesNoGLErrorNoGrowthAndTheRightSwitches)
{
    Session s;
    // Room for the largest window, and keys that repeat when held.
    ASSERT_TRUE(s.start_x("2048x1536x24", true));
    const auto start = Clock::now();
    // Every resize makes Mesa free and allocate colour and depth buffers of
    // up to a dozen MiB. glibc raises its mmap threshold past the size of a
    // freed mmapped block, so from then on such buffers come from the heap,
    // where freed memory stays resident: tens of MiB that are no leak. Held
    // at its usual 128 KiB, the threshold keeps them mmapped and the
    // resident size follows what the program holds.
    ASSERT_TRUE(s.start_program(GLOWFIELD_BINARY_DIR "/Glowfield", GLOWFIELD_BINARY_DIR,
                                Env{{{"MESA_DEBUG", "1"}, {"MALLOC_MMAP_THRESHOLD_", "131072"}}, {}}));
    ASSERT_TRUE(s.find_window());
    const View v = view_for(640, 480);
    const Image all_on = s.shot();
    ASSERT_EQ(all_on.w, 640);
    const auto reference = pool_colours(all_on, v);

    // Every command sent is logged, for a look when the test fails.
    Storm storm(s.window());
    std::ofstream log(s.dir() / "storm.txt");
    auto send = [&](const std::vector<std::string>& cmd) {
        log << std::fixed << std::setprecision(2) << since(start);
        for (const auto& a : cmd)
            log << " " << a;
        log << std::endl;
        Result r = run(cmd, s.x_env(), 20.0);
        ASSERT_TRUE(r.ok()) << "xdotool failed (" << r.status << "): " << r.err;
    };

    // A reading is taken once a frame drawn at the start size is on screen
    // (the table's left edge where that size puts it, lit or not): only then
    // has the program let go of the larger buffers and made its own again,
    // however long its frames take.
    const Scene& sc = scene();
    const glm::vec3 inside{sc.slab_lo.x + 0.3f, sc.top, -3.0f}, outside{sc.slab_lo.x - 0.3f, sc.top, -3.0f};
    auto at_start_size = [&](const Image& i) {
        return i.w == 640 && i.h == 480 && is_background_at(i, v, outside) && !is_background_at(i, v, inside);
    };
    auto drawn_at_start_size = [&] {
        Image img = s.shot_until(at_start_size, 30.0);
        ASSERT_TRUE(!img.empty() && at_start_size(img)) << "no frame drawn at 640x480 after the resize back";
    };

    // Each frame allocates and frees buffers, up to a MiB at this size, so a
    // single reading may land inside a frame. The least of a second's
    // readings is what the program holds between frames.
    auto resident_between_frames = [&]() -> std::optional<long> {
        std::optional<long> least;
        for (int k = 0; k < 20; k++) {
            const std::optional<long> now = s.resident_kib();
            if (!now)
                return std::nullopt;
            if (!least || *now < *least)
                least = now;
            pause_for(0.05);
        }
        return least;
    };

    // Everything once, then back to the start size for the first reading.
    for (const auto& cmd : storm.tour())
        ASSERT_NO_FATAL_FAILURE(send(cmd));
    ASSERT_NO_FATAL_FAILURE(send(storm.back_to(640, 480)));
    ASSERT_NO_FATAL_FAILURE(drawn_at_start_size());
    wait_until(start, kMeasureFrom);
    const double first_at = since(start);
    const std::optional<long> first = resident_between_frames();
    ASSERT_TRUE(first) << "the program is gone";

    // The storm (a burst lasts up to four seconds), then the start size
    // again for the second reading.
    while (since(start) < kMeasureTo - 5.0)
        ASSERT_NO_FATAL_FAILURE(send(storm.burst()));
    ASSERT_NO_FATAL_FAILURE(send(storm.back_to(640, 480)));
    ASSERT_NO_FATAL_FAILURE(drawn_at_start_size());
    wait_until(start, kMeasureTo);
    const double last_at = since(start);
    const std::optional<long> last = resident_between_frames();
    ASSERT_TRUE(last) << "the program is gone";
    ASSERT_TRUE(s.running()) << "the program ended during the storm";

    std::printf("[ e2e ] %d key presses, %d resizes; resident %ld KiB at %.1f s, %ld KiB at %.1f s\n",
                storm.keys(), storm.resizes(), *first, first_at, *last, last_at);
    if (kAddressSanitizer) {
        // AddressSanitizer holds freed memory back in its quarantine, up to
        // 256 MiB, so the resident size says nothing here; its leak check
        // at exit (the exit status below) stands in for this one.
        std::printf("[ e2e ] resident growth not checked under AddressSanitizer\n");
    } else {
        EXPECT_LT(*last - *first, kMaxGrowthKib) << "resident memory grew from " << *first << " KiB to " << *last
                                                 << " KiB";
    }

    // The lights stand as the presses left them: switching back each light
    // whose key went down an odd number of times gives the start's picture
    // of the table again.
    for (const char* light : {"0", "1", "2", "3"}) {
        if (storm.presses(light) % 2 == 1) {
            ASSERT_TRUE(s.key(light));
        }
    }
    Image lit = s.shot_until([&](const Image& img) { return pool_colours(img, v) == reference; });
    EXPECT_EQ(pool_colours(lit, v), reference) << "the lights do not stand as the presses of 0 to 3 ("
                                               << storm.presses("0") << ", " << storm.presses("1") << ", "
                                               << storm.presses("2") << ", " << storm.presses("3") << ") left them";

    // So do the animation switches: an object whose key went down an odd
    // number of times stands still. (Looked at with every light on: unlit
    // objects on an unlit table show no motion.)
    const auto all = movers();
    std::vector<bool> moving;
    for (size_t m = 0; m < all.size(); ++m)
        moving.push_back(storm.presses(all[m].key) % 2 == 0);
    EXPECT_EQ(which_move(s, v, moving), moving) << "cube, sphere, octahedron: moving as the presses of v (" << storm.presses("v")
                                        << "), b (" << storm.presses("b") << ") and n (" << storm.presses("n")
                                        << ") say?";

    // And it still answers: V, B and N turn every motion round, and 2 takes
    // the green pool away and brings it back.
    for (const auto& m : all)
        ASSERT_TRUE(s.key(m.key));
    std::vector<bool> turned;
    for (bool b : moving)
        turned.push_back(!b);
    EXPECT_EQ(which_move(s, v, turned), turned) << "cube, sphere, octahedron after v, b and n";
    const Pool green = pools()[1];
    ASSERT_TRUE(s.key("2"));
    Image off = s.shot_until([&](const Image& img) { return pool_colours(img, v)[2] != reference[2]; });
    EXPECT_LE(pool_colours(off, v)[2].g, reference[2].g - 15) << green.name << " pool still lit after 2";
    ASSERT_TRUE(s.key("2"));
    lit = s.shot_until([&](const Image& img) { return pool_colours(img, v) == reference; });
    EXPECT_EQ(pool_colours(lit, v), reference) << green.name << " pool not back after 2 again";

    // The leak check at exit takes a moment under AddressSanitizer.
    expect_esc_exits(s, 15.0);
    // MESA_DEBUG makes Mesa print every GL error here; the program itself
    // prints nothing on standard error when all goes well.
    EXPECT_EQ(s.err(), "");
}
