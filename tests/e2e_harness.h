// SPDX-License-Identifier: MIT
// e2e_harness.h: the machinery of the end-to-end scenarios. Each scenario
// starts its own Xvfb (so parallel runs never share windows or focus), runs
// the real Glowfield binary on it with standard input at its end, drives it
// with xdotool and photographs it with ImageMagick's import (x_session.h,
// which the screenshot program shares), checks what the pictures show, and
// projects scene points to pixels with GLM the way the program does.
//
// The program is the one built beside the tests, unless the environment
// names another: GLOWFIELD_E2E_BUILD_DIR, a build folder one level below a
// source tree, and GLOWFIELD_E2E_LAUNCHER, a command that runs what is
// built there (scripts/windows.sh: "wine" for Glowfield.exe), and
// GLOWFIELD_E2E_PROGRAM, a command that starts the program in the build
// folder's place (an installed launcher, glowfield, which finds its files
// itself; the build folder is then only where it is started from).
#ifndef E2E_HARNESS_H
#define E2E_HARNESS_H

#include "x_session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace e2e {

// The build folder whose program the scenarios run.
inline std::string build_dir()
{
    const char* dir = std::getenv("GLOWFIELD_E2E_BUILD_DIR");
    return dir != nullptr && *dir != '\0' ? dir : GLOWFIELD_BINARY_DIR;
}

inline std::string program_name()
{
    return program_name(build_dir());
}

inline std::string program_path()
{
    const char* program = std::getenv("GLOWFIELD_E2E_PROGRAM");
    if (program != nullptr && *program != '\0')
        return program;
    return (std::filesystem::path(build_dir()) / program_name()).string();
}

// A scratch directory of one scenario, removed at the end unless the test
// failed: then it moves to failed-tests/ in the build folder, where its logs
// and screenshots stay for a look (and stay put where it cannot move).
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "glowfield-e2e-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempDir()
    {
        if (path_.empty())
            return;
        if (!::testing::Test::HasFailure()) {
            fs::remove_all(path_);
            return;
        }
        const fs::path kept = fs::path(GLOWFIELD_BINARY_DIR) / "failed-tests" / path_.filename();
        std::error_code error;
        fs::create_directories(kept.parent_path(), error);
        fs::rename(path_, kept, error);
        if (error) { // another file system: copy, and remove only a whole copy's original
            error.clear();
            fs::copy(path_, kept, fs::copy_options::recursive, error);
            if (!error)
                fs::remove_all(path_, error);
        }
        std::printf("[ e2e ] kept %s\n", (error ? path_ : kept).c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A screenshot of a scenario, and what its checks ask of it.
struct Image : Picture
{
    int serial = 0; // which screenshot of the scenario; 0 for none

    Image() = default;
    Image(Picture p) : Picture(std::move(p)) {}

    // The rounded mean of the (2r+1)^2 block around (x, y).
    Rgb mean(glm::ivec2 c, int r = 1) const
    {
        long s[3] = {0, 0, 0}, n = 0;
        for (int y = c.y - r; y <= c.y + r; ++y)
            for (int x = c.x - r; x <= c.x + r; ++x)
                if (inside(x, y)) {
                    Rgb p = at(x, y);
                    s[0] += p.r, s[1] += p.g, s[2] += p.b, ++n;
                }
        if (n == 0)
            return {-1, -1, -1};
        return {static_cast<int>((s[0] + n / 2) / n), static_cast<int>((s[1] + n / 2) / n),
                static_cast<int>((s[2] + n / 2) / n)};
    }
    // True when every pixel of the rectangle is the same in both pictures.
    bool same_in(const Image& o, glm::ivec2 lo, glm::ivec2 hi) const
    {
        if (o.w != w || o.h != h)
            return false;
        for (int y = std::max(lo.y, 0); y <= std::min(hi.y, h - 1); ++y)
            for (int x = std::max(lo.x, 0); x <= std::min(hi.x, w - 1); ++x)
                if (at(x, y) != o.at(x, y))
                    return false;
        return true;
    }
};

inline std::optional<Image> parse_ppm(const std::string& data)
{
    if (auto p = parse_picture(data))
        return Image(std::move(*p));
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The evidence: every world point a check looks at in a screenshot, and a
// copy of each screenshot that failed one. A failing scenario keeps those
// pictures with their probes marked.

struct Probe
{
    glm::vec3 world;
    glm::ivec2 at;
    bool ok;
};

struct Evidence
{
    std::map<int, std::vector<Probe>> probes; // by screenshot serial
    std::map<int, Image> failed;
    bool quiet = false; // while waiting for a picture, misses are no failures
};

inline Evidence& evidence()
{
    static Evidence e;
    return e;
}

// Records a check of `img` at the pixel that shows `world`; returns ok.
inline bool note_probe(const Image& img, glm::vec3 world, glm::ivec2 at, bool ok)
{
    if (img.serial == 0 || evidence().quiet)
        return ok;
    evidence().probes[img.serial].push_back({world, at, ok});
    if (!ok && !evidence().failed.count(img.serial))
        evidence().failed[img.serial] = img;
    return ok;
}

// A world point in a message: << world(p) prints "world (x, y, z)".
struct World
{
    glm::vec3 p;
};

inline World world(glm::vec3 p)
{
    return {p};
}

inline std::ostream& operator<<(std::ostream& os, World w)
{
    return os << "world (" << w.p.x << ", " << w.p.y << ", " << w.p.z << ")";
}

// Each failed screenshot as judged-<serial>.ppm in `dir`: a cyan ring
// around every probe that held, a magenta cross on every one that failed.
inline void save_evidence(const fs::path& dir)
{
    for (auto& [serial, img] : evidence().failed) {
        Image marked = img;
        for (const Probe& p : evidence().probes[serial]) {
            const Rgb colour = p.ok ? Rgb{0, 255, 255} : Rgb{255, 0, 255};
            for (int d = -6; d <= 6; ++d) {
                if (p.ok) { // a ring of radius 4
                    if (std::abs(d) >= 4) {
                        marked.set(p.at.x + d, p.at.y - 4, colour), marked.set(p.at.x + d, p.at.y + 4, colour);
                        marked.set(p.at.x - 4, p.at.y + d, colour), marked.set(p.at.x + 4, p.at.y + d, colour);
                    }
                } else if (std::abs(d) >= 2) {
                    marked.set(p.at.x + d, p.at.y + d, colour), marked.set(p.at.x + d, p.at.y - d, colour);
                }
            }
        }
        const fs::path path = dir / ("judged-" + std::to_string(serial) + ".ppm");
        marked.save_ppm(path);
        std::printf("[ e2e ] screenshot %d, which failed a check, kept with its probes marked: %s\n", serial,
                    path.c_str());
        for (const Probe& p : evidence().probes[serial])
            if (!p.ok)
                std::printf("[ e2e ]   failed at world (%g, %g, %g), pixel (%d, %d)\n", p.world.x, p.world.y,
                            p.world.z, p.at.x, p.at.y);
    }
    evidence() = Evidence();
}

// ---------------------------------------------------------------------------
// Where the program puts things: the same camera and projection as its
// frame, with GLM as the independent oracle.

struct View
{
    int w, h;
    glm::mat4 clip; // projection x camera
};

inline View view_for(int w, int h)
{
    float xratio = 1.0f, yratio = 1.0f;
    if (w <= h)
        yratio = static_cast<float>(h) / static_cast<float>(w);
    else
        xratio = static_cast<float>(w) / static_cast<float>(h);
    glm::mat4 proj = glm::ortho(-10.0f * xratio, 10.0f * xratio, -10.0f * yratio, 10.0f * yratio, -10.0f, 10.0f);
    glm::mat4 camera = glm::lookAt(glm::vec3(1, 1, 1), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    return {w, h, proj * camera};
}

// The pixel (column, row from the top) that shows the world point p.
inline glm::ivec2 pixel(const View& v, glm::vec3 p)
{
    glm::vec4 c = v.clip * glm::vec4(p, 1.0f);
    float x = (c.x / c.w + 1.0f) * 0.5f * static_cast<float>(v.w);
    float y = (c.y / c.w + 1.0f) * 0.5f * static_cast<float>(v.h);
    return {static_cast<int>(std::floor(x)), v.h - 1 - static_cast<int>(std::floor(y))};
}

// Model matrix of a placement: translate x rotate x scale.
inline glm::mat4 placement(glm::vec3 t, float degrees, glm::vec3 s)
{
    return glm::translate(glm::mat4(1.0f), t) * glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(0, 1, 0)) *
           glm::scale(glm::mat4(1.0f), s);
}

inline glm::vec3 apply(const glm::mat4& m, glm::vec3 p)
{
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

// The screen rectangle (with a margin in pixels) that holds the box's picture.
inline std::pair<glm::ivec2, glm::ivec2> screen_box(const View& v, glm::vec3 lo, glm::vec3 hi, int margin)
{
    glm::ivec2 a(1 << 30), b(-(1 << 30));
    for (int i = 0; i < 8; ++i) {
        glm::vec3 p(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        glm::ivec2 q = pixel(v, p);
        a = glm::min(a, q);
        b = glm::max(b, q);
    }
    return {a - margin, b + margin};
}

// ---------------------------------------------------------------------------
// One scenario's world: a private X server, the program on it and its window.

class Session
{
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session()
    {
        if (::testing::Test::HasFailure() && !last_.empty() && !dir_.path().empty())
            last_.save_ppm(dir_.path() / "last.ppm");
        if (::testing::Test::HasFailure() && !dir_.path().empty())
            save_evidence(dir_.path());
        evidence() = Evidence();
        program_.stop();
        if (::testing::Test::HasFailure() && !dir_.path().empty() && fs::exists(out_path())) {
            std::printf("[ e2e ] Glowfield stdout:\n%s\n[ e2e ] Glowfield stderr:\n%s\n", out().c_str(),
                        err().c_str());
        }
        x_.stop();
    }

    const fs::path& dir() const { return dir_.path(); }
    const std::string& display() const { return x_.display(); }
    const std::string& window() const { return x_.window(); }
    Env x_env() const { return x_.env(); }

    // A private Xvfb (XScreen::start), its log in the scratch directory.
    ::testing::AssertionResult start_x(const std::string& screen = "1280x1024x24", bool autorepeat = false)
    {
        if (dir_.path().empty())
            return ::testing::AssertionFailure() << "no scratch directory";
        return verdict(x_.start(dir_.path() / "xvfb.log", screen, autorepeat));
    }

    // The real program, started from `cwd` (the build directory by default)
    // through the launcher, with standard input at its end and its output in
    // files.
    ::testing::AssertionResult start_program(const std::string& binary = program_path(),
                                             const std::string& cwd = build_dir(), Env env = {})
    {
        std::vector<std::string> argv = launcher();
        argv.push_back(binary);
        return start_command(argv, cwd, env);
    }

    // The same for a command line that runs the program (under a tracer,
    // say): argv[0] is looked up on PATH.
    ::testing::AssertionResult start_command(const std::vector<std::string>& argv,
                                             const std::string& cwd = build_dir(), Env env = {})
    {
        program_ = start_logged(argv, cwd, desktop_env(env, dir_.path(), x_.display()), out_path(), err_path());
        if (!program_.started())
            return ::testing::AssertionFailure() << "could not start " << argv[0];
        return ::testing::AssertionSuccess();
    }

    // X server, program, its window found and given the keyboard.
    ::testing::AssertionResult launch()
    {
        if (auto r = start_x(); !r)
            return r;
        if (auto r = start_program(); !r)
            return r;
        return find_window();
    }

    ::testing::AssertionResult find_window(double timeout = 10.0)
    {
        if (auto r = verdict(x_.find_window(timeout)); !r)
            return r;
        return first_frame();
    }

    // The window is mapped before the models are read and the shaders built;
    // until the first frame is presented it shows no clear colour.
    ::testing::AssertionResult first_frame(double timeout = 20.0)
    {
        Image img = shot_until([](const Image& i) { return first_frame_shown(i); }, timeout);
        if (!first_frame_shown(img))
            return ::testing::AssertionFailure() << "no frame drawn within " << timeout * deadline_scale() << " s";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult focus()
    {
        return verdict(x_.focus());
    }

    std::optional<glm::ivec2> window_size()
    {
        Result r = run({"xdotool", "getwindowgeometry", "--shell", window()}, x_env());
        if (!r.ok())
            return std::nullopt;
        glm::ivec2 size(-1);
        for (const auto& line : lines_of(r.out)) {
            if (line.rfind("WIDTH=", 0) == 0)
                size.x = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0)
                size.y = std::atoi(line.c_str() + 7);
        }
        if (size.x < 0 || size.y < 0)
            return std::nullopt;
        return size;
    }

    // What the window shows now, colours exactly as drawn; a failure when
    // there is no picture.
    Image shot()
    {
        Picture picture;
        if (std::string problem = x_.shot(picture); !problem.empty()) {
            ADD_FAILURE() << problem;
            return {};
        }
        Image img(std::move(picture));
        img.serial = ++shots_;
        last_ = img;
        return img;
    }

    // Screenshots until one satisfies `ok`; the last one taken when none
    // does within the time given.
    Image shot_until(const std::function<bool(const Image&)>& ok, double timeout = 5.0)
    {
        auto until = deadline_in(timeout);
        Image img;
        do {
            img = shot();
            evidence().quiet = true;
            const bool done = img.empty() || ok(img);
            evidence().quiet = false;
            if (done)
                return img;
            pause_for(0.05);
        } while (Clock::now() < until);
        return img;
    }

    ::testing::AssertionResult key(const std::string& name)
    {
        return verdict(x_.key(name));
    }

    ::testing::AssertionResult resize(int w, int h)
    {
        Result r = run({"xdotool", "windowsize", window(), std::to_string(w), std::to_string(h)}, x_env());
        if (!r.ok())
            return ::testing::AssertionFailure() << "xdotool windowsize failed: " << r.err;
        return ::testing::AssertionSuccess();
    }

    std::optional<int> wait_exit(double seconds) { return program_.wait(seconds); }
    bool running() { return program_.running(); }

    // Signals the program itself (not its process group, which it heads).
    bool signal_program(int sig) { return program_.started() && kill(program_.pid(), sig) == 0; }

    // The program's resident set (VmRSS) in KiB, as the kernel counts it.
    std::optional<long> resident_kib()
    {
        if (!program_.started())
            return std::nullopt;
        for (const auto& line : lines_of(read_file("/proc/" + std::to_string(program_.pid()) + "/status")))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::atol(line.c_str() + 6);
        return std::nullopt;
    }
    void stop_program() { program_.stop(); }

    fs::path out_path() const { return dir_.path() / "stdout.txt"; }
    fs::path err_path() const { return dir_.path() / "stderr.txt"; }
    // What the program wrote, its line ends as "\n": a Windows C library
    // writes text lines with "\r\n".
    std::string out() const { return text_of(read_file(out_path())); }
    std::string err() const { return text_of(read_file(err_path())); }

private:
    static std::string text_of(std::string bytes)
    {
        if (program_name() != "Glowfield.exe")
            return bytes;
        std::string text;
        for (size_t k = 0; k < bytes.size(); ++k)
            if (!(bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n'))
                text += bytes[k];
        return text;
    }

    static ::testing::AssertionResult verdict(const std::string& problem)
    {
        if (problem.empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << problem;
    }

    TempDir dir_;
    XScreen x_;
    Child program_;
    Image last_;
    int shots_ = 0;
};

} // namespace e2e

#endif
