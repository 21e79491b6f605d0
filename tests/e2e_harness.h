// e2e_harness.h: the machinery of the end-to-end scenarios. Each scenario
// starts its own Xvfb (so parallel runs never share windows or focus), runs
// the real Glowfield binary on it with standard input at its end, drives it
// with xdotool, photographs it with ImageMagick's import, parses the PPM, and
// projects scene points to pixels with GLM the way the program does.
// Every wait has a deadline; every child is killed and reaped at the end,
// and dies with the test process if that is killed first.
//
// The program is the one built beside the tests, unless the environment
// names another: GLOWFIELD_E2E_BUILD_DIR, a build folder one level below a
// source tree, and GLOWFIELD_E2E_LAUNCHER, a command that runs what is
// built there (scripts/windows.sh: "wine" for Glowfield.exe).
#ifndef E2E_HARNESS_H
#define E2E_HARNESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline void pause_for(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The build folder whose program the scenarios run.
inline std::string build_dir()
{
    const char* dir = std::getenv("GLOWFIELD_E2E_BUILD_DIR");
    return dir != nullptr && *dir != '\0' ? dir : GLOWFIELD_BINARY_DIR;
}

// The launcher's words, none by default.
inline std::vector<std::string> launcher()
{
    std::vector<std::string> words;
    std::istringstream in(std::getenv("GLOWFIELD_E2E_LAUNCHER") != nullptr ? std::getenv("GLOWFIELD_E2E_LAUNCHER") : "");
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The program's file name in `dir`: Glowfield, or Glowfield.exe where a
// Windows build put it.
inline std::string program_name(const std::string& dir = build_dir())
{
    return std::filesystem::exists(std::filesystem::path(dir) / "Glowfield.exe") ? "Glowfield.exe" : "Glowfield";
}

inline std::string program_path()
{
    return (std::filesystem::path(build_dir()) / program_name()).string();
}

// Every deadline, stretched where a launcher stands between the scenarios
// and the program: wine starts and draws several times slower. A deadline
// only bounds a wait; no scenario asserts how long anything took.
inline double deadline_scale()
{
    return launcher().empty() ? 1.0 : 4.0;
}

inline Clock::time_point deadline_in(double seconds)
{
    seconds *= deadline_scale();
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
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

// What a desktop session gives a program and a bare shell may not: a runtime
// folder of its own, mode 0700 (GLFW 3.4 looks for Wayland there and
// complains on standard error without one), and a shader cache that is not
// the user's. Only what our environment lacks, made in the folder that
// `scratch` gives when one is needed; a CTest run gives both
// (tests/CMakeLists.txt).
inline std::map<std::string, std::string> private_folders(const std::function<fs::path()>& scratch)
{
    std::map<std::string, std::string> vars;
    const std::pair<const char*, const char*> wanted[] = {{"XDG_RUNTIME_DIR", "runtime"},
                                                          {"MESA_SHADER_CACHE_DIR", "shader-cache"}};
    for (const auto& [name, folder_name] : wanted) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            continue;
        const fs::path base = scratch();
        if (base.empty())
            continue;
        const fs::path folder = base / folder_name;
        std::error_code error;
        fs::create_directories(folder, error);
        fs::permissions(folder, fs::perms::owner_all, error);
        vars[name] = folder.string();
    }
    return vars;
}

// The GL of a private X server: Mesa's software renderer, llvmpipe, the same
// everywhere, unless the run names a driver itself (softpipe, zink).
inline std::map<std::string, std::string> software_gl()
{
    std::map<std::string, std::string> vars;
    if (std::getenv("LIBGL_ALWAYS_SOFTWARE") == nullptr)
        vars["LIBGL_ALWAYS_SOFTWARE"] = "1";
    if (std::getenv("GALLIUM_DRIVER") == nullptr)
        vars["GALLIUM_DRIVER"] = "llvmpipe";
    return vars;
}

// ---------------------------------------------------------------------------
// Child processes

// Changes to our own environment for a child.
struct Env
{
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
};

struct Spawn
{
    std::vector<std::string> argv; // argv[0] is looked up on PATH unless it has a slash
    Env env;
    std::string cwd;     // empty: ours
    int in = -1;         // -1: /dev/null
    int out = -1;        // -1: /dev/null
    int err = -1;        // -1: /dev/null
    int fd3 = -1;        // handed to the child as descriptor 3, if set
};

// Starts a child in its own process group; it gets SIGKILL if we die.
inline pid_t spawn(const Spawn& s)
{
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string name = kv.substr(0, kv.find('='));
        if (s.env.set.count(name) || std::count(s.env.unset.begin(), s.env.unset.end(), name))
            continue;
        envs.push_back(kv);
    }
    for (const auto& [name, value] : s.env.set)
        envs.push_back(name + "=" + value);

    std::vector<char*> argv, envp;
    for (const auto& a : s.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envs)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(126);
        setpgid(0, 0);
        // Lift every source above the targets first: with our own standard
        // descriptors closed, a source may itself be 0, 1, 2 or 3.
        int from[4] = {s.in >= 0 ? s.in : null_fd, s.out >= 0 ? s.out : null_fd, s.err >= 0 ? s.err : null_fd,
                       s.fd3};
        for (int& fd : from)
            if (fd >= 0)
                fd = fcntl(fd, F_DUPFD_CLOEXEC, 10);
        for (int target = 0; target < 4; ++target)
            if (from[target] >= 0)
                dup2(from[target], target);
        if (!s.cwd.empty() && chdir(s.cwd.c_str()) != 0)
            _exit(126);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid > 0)
        setpgid(pid, pid); // also here, so that a kill right away reaches the group
    close(null_fd);
    return pid;
}

// Encodes a wait status as an exit code, or 128 + signal.
inline int exit_code(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Owns a child: reaps it, and kills its process group when let go.
class Child
{
public:
    Child() = default;
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(Child&& o) noexcept : pid_(o.pid_), status_(o.status_) { o.pid_ = -1; }
    Child& operator=(Child&& o) noexcept
    {
        if (this != &o) {
            stop();
            pid_ = o.pid_;
            status_ = o.status_;
            o.pid_ = -1;
        }
        return *this;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The exit code once the child has ended within the time given.
    std::optional<int> wait(double seconds)
    {
        if (status_ || pid_ <= 0)
            return status_;
        auto until = deadline_in(seconds);
        for (;;) {
            int st = 0;
            pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                status_ = exit_code(st);
                return status_;
            }
            if (r < 0 || Clock::now() >= until)
                return std::nullopt;
            pause_for(0.01);
        }
    }

    bool running() { return pid_ > 0 && !wait(0); }

    // Asks politely, then kills; always reaps.
    void stop(double grace = 2.0)
    {
        if (pid_ <= 0)
            return;
        if (!status_) {
            kill(-pid_, SIGTERM);
            if (!wait(grace)) {
                kill(-pid_, SIGKILL);
                wait(5.0);
            }
        }
        kill(-pid_, SIGKILL); // whatever of the group is left
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct Result
{
    int status = -1; // exit code; -1 when it ran out of time
    std::string out;
    std::string err;
    bool ok() const { return status == 0; }
};

// Runs a short command to its end, or kills it at the deadline.
inline Result run(const std::vector<std::string>& argv, const Env& env, double timeout = 10.0)
{
    Result r;
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return r;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return r;
    }
    Spawn s;
    s.argv = argv;
    s.env = env;
    s.out = out_pipe[1];
    s.err = err_pipe[1];
    Child child(spawn(s));
    close(out_pipe[1]);
    close(err_pipe[1]);

    auto until = deadline_in(timeout);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            break;
        if (poll(fds, 2, static_cast<int>(left)) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    auto left = std::chrono::duration<double>(until - Clock::now()).count();
    if (auto st = child.wait(std::max(left, 0.0)))
        r.status = *st;
    return r; // the Child kills a straggler on the way out
}

// ---------------------------------------------------------------------------
// Screenshots

struct Rgb
{
    int r = 0, g = 0, b = 0;
    int operator[](int i) const { return i == 0 ? r : i == 1 ? g : b; }
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
    int sum() const { return r + g + b; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// What glClearColor(0.4, 0.4, 0.4, 1) gives in an 8-bit window.
inline const Rgb kClearColour{102, 102, 102};

struct Image
{
    int w = 0, h = 0;
    std::vector<unsigned char> rgb; // rows top to bottom, 3 bytes a pixel
    int serial = 0;                 // which screenshot of the scenario; 0 for none

    bool empty() const { return w == 0 || h == 0; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    Rgb at(int x, int y) const
    {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return {p[0], p[1], p[2]};
    }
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
    void set(int x, int y, Rgb c)
    {
        if (!inside(x, y))
            return;
        unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = static_cast<unsigned char>(c.r), p[1] = static_cast<unsigned char>(c.g),
        p[2] = static_cast<unsigned char>(c.b);
    }
    void save_ppm(const fs::path& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
};

// Parses a binary PPM (P6), 8 or 16 bits a channel, comments allowed.
inline std::optional<Image> parse_ppm(const std::string& data)
{
    size_t pos = 0;
    auto skip_space = [&] {
        while (pos < data.size()) {
            if (data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
    };
    auto number = [&]() -> long {
        skip_space();
        long v = 0;
        size_t start = pos;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])))
            v = v * 10 + (data[pos++] - '0');
        return pos == start ? -1 : v;
    };
    if (data.compare(0, 2, "P6") != 0)
        return std::nullopt;
    pos = 2;
    long w = number(), h = number(), maxval = number();
    if (w <= 0 || h <= 0 || maxval <= 0 || maxval > 65535 || pos >= data.size())
        return std::nullopt;
    ++pos; // the single white-space character before the raster
    size_t bytes_per = maxval < 256 ? 1 : 2;
    size_t need = static_cast<size_t>(w) * h * 3 * bytes_per;
    if (data.size() - pos < need)
        return std::nullopt;
    Image img;
    img.w = static_cast<int>(w);
    img.h = static_cast<int>(h);
    img.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < img.rgb.size(); ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&data[pos + i * bytes_per]);
        long v = bytes_per == 1 ? p[0] : (p[0] << 8 | p[1]);
        img.rgb[i] = static_cast<unsigned char>((v * 255 + maxval / 2) / maxval);
    }
    return img;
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
        xvfb_.stop();
    }

    const fs::path& dir() const { return dir_.path(); }
    const std::string& display() const { return display_; }
    const std::string& window() const { return window_; }
    Env x_env() const { return Env{{{"DISPLAY", display_}}, {}}; }

    // A private Xvfb; its display number comes back through -displayfd.
    // Without `autorepeat`, a held key never repeats; with it, a key held
    // for more than 150 ms repeats every 30 ms, as on a desktop.
    ::testing::AssertionResult start_x(const std::string& screen = "1280x1024x24", bool autorepeat = false)
    {
        if (dir_.path().empty())
            return ::testing::AssertionFailure() << "no scratch directory";
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
        Spawn s;
        s.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
        if (autorepeat)
            s.argv.insert(s.argv.end(), {"-ardelay", "150", "-arinterval", "30"});
        else
            s.argv.insert(s.argv.end(), {"-ardelay", "60000"});
        s.fd3 = fds[1];
        int log = open((dir_.path() / "xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        s.err = log;
        xvfb_ = Child(spawn(s));
        close(fds[1]);
        close(log);
        std::string number;
        auto until = deadline_in(15.0);
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && Clock::now() < until) {
            if (poll(&p, 1, 100) > 0) {
                char c[64];
                ssize_t n = read(fds[0], c, sizeof c);
                if (n <= 0)
                    break;
                number.append(c, static_cast<size_t>(n));
            }
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos)
            return ::testing::AssertionFailure() << "Xvfb gave no display number; its log:\n"
                                                 << read_file(dir_.path() / "xvfb.log");
        display_ = ":" + number.substr(0, number.find('\n'));
        return ::testing::AssertionSuccess();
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
        fs::path cache = dir_.path() / "shader-cache";
        fs::create_directories(cache);
        env.set["MESA_SHADER_CACHE_DIR"] = cache.string();
        auto given = private_folders([this] { return dir_.path(); });
        given.merge(software_gl());
        for (const auto& [name, value] : given)
            if (!std::count(env.unset.begin(), env.unset.end(), name))
                env.set.emplace(name, value);
        if (!display_.empty() && !std::count(env.unset.begin(), env.unset.end(), "DISPLAY"))
            env.set["DISPLAY"] = display_;
        env.unset.push_back("WAYLAND_DISPLAY");
        int out = open(out_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = open(err_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Spawn s;
        s.argv = argv;
        s.env = env;
        s.cwd = cwd;
        s.out = out;
        s.err = err;
        program_ = Child(spawn(s));
        close(out);
        close(err);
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
        Result r = run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Glowfield$"}, x_env(), timeout);
        auto ids = lines_of(r.out);
        if (!r.ok() || ids.empty())
            return ::testing::AssertionFailure() << "no visible window named Glowfield within "
                                                 << timeout * deadline_scale() << " s (xdotool status " << r.status
                                                 << ": " << r.err << ")";
        if (ids.size() != 1)
            return ::testing::AssertionFailure() << ids.size() << " windows named Glowfield, not one";
        window_ = ids[0];
        if (auto r = focus(); !r)
            return r;
        return first_frame();
    }

    // The window is mapped before the models are read and the shaders built;
    // until the first frame is presented it shows no clear colour.
    ::testing::AssertionResult first_frame(double timeout = 20.0)
    {
        Image img = shot_until([](const Image& i) { return i.at(3, 3) == kClearColour; }, timeout);
        if (img.empty() || img.at(3, 3) != kClearColour)
            return ::testing::AssertionFailure() << "no frame drawn within " << timeout * deadline_scale() << " s";
        return ::testing::AssertionSuccess();
    }

    // No window manager runs, so we hand the window the keyboard ourselves,
    // and put the pointer on it for good measure.
    ::testing::AssertionResult focus()
    {
        Result m = run({"xdotool", "mousemove", "--window", window_, "5", "5"}, x_env());
        Result f = run({"xdotool", "windowfocus", "--sync", window_}, x_env());
        if (!m.ok() || !f.ok())
            return ::testing::AssertionFailure() << "could not focus the window: " << m.err << f.err;
        return ::testing::AssertionSuccess();
    }

    std::optional<glm::ivec2> window_size()
    {
        Result r = run({"xdotool", "getwindowgeometry", "--shell", window_}, x_env());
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

    // What the window shows now, colours exactly as drawn.
    Image shot()
    {
        Result r = run({"/usr/bin/import", "-silent", "-window", window_, "ppm:-"}, x_env(), 15.0);
        auto img = r.ok() ? parse_ppm(r.out) : std::nullopt;
        if (!img) {
            ADD_FAILURE() << "screenshot failed (import status " << r.status << "): " << r.err;
            return {};
        }
        img->serial = ++shots_;
        last_ = *img;
        return *img;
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
        Result r = run({"xdotool", "key", name}, x_env());
        if (!r.ok())
            return ::testing::AssertionFailure() << "xdotool key " << name << " failed: " << r.err;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult resize(int w, int h)
    {
        Result r = run({"xdotool", "windowsize", window_, std::to_string(w), std::to_string(h)}, x_env());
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

    TempDir dir_;
    Child xvfb_;
    Child program_;
    std::string display_;
    std::string window_;
    Image last_;
    int shots_ = 0;
};

} // namespace e2e

#endif
