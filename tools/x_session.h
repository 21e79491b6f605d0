// SPDX-License-Identifier: MIT
// x_session.h: a private X server, a program on it, keys and pictures: what
// the end-to-end scenarios and the GL tests stand on (e2e_harness.h) and what
// the screenshot program (tools/screenshot.cpp) films the scene with. Standard C++
// and POSIX only, no test framework: the screenshot program is built with
// the program itself. Every wait has a deadline; every child is killed and
// reaped at the end, and dies with us if we are killed first.
#ifndef X_SESSION_H
#define X_SESSION_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline void pause_for(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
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
inline std::string program_name(const std::string& dir)
{
    return std::filesystem::exists(std::filesystem::path(dir) / "Glowfield.exe") ? "Glowfield.exe" : "Glowfield";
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

// A picture: rows top to bottom, 3 bytes a pixel.
struct Picture
{
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;

    bool empty() const { return w == 0 || h == 0; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    Rgb at(int x, int y) const
    {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return {p[0], p[1], p[2]};
    }
    void set(int x, int y, Rgb c)
    {
        if (!inside(x, y))
            return;
        unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = static_cast<unsigned char>(c.r), p[1] = static_cast<unsigned char>(c.g),
        p[2] = static_cast<unsigned char>(c.b);
    }
    bool save_ppm(const fs::path& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        return static_cast<bool>(out);
    }
};

// Until the program presents its first frame, its window shows anything but
// the clear colour in the corner, where no model ever reaches.
inline bool first_frame_shown(const Picture& p)
{
    return !p.empty() && p.at(3, 3) == kClearColour;
}

// Parses a binary PPM (P6), 8 or 16 bits a channel, comments allowed.
inline std::optional<Picture> parse_picture(const std::string& data)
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
    Picture img;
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
// The X server and the window

// Changes to a child's environment that run the program as a desktop
// session would on `display` (none: ours), in addition to `env`: Mesa's
// software GL unless the run names its own, the folders that private_folders
// makes in `scratch`, a shader cache there, and no Wayland.
inline Env desktop_env(Env env, const fs::path& scratch, const std::string& display)
{
    fs::path cache = scratch / "shader-cache";
    std::error_code error;
    fs::create_directories(cache, error);
    env.set["MESA_SHADER_CACHE_DIR"] = cache.string();
    auto given = private_folders([&scratch] { return scratch; });
    given.merge(software_gl());
    for (const auto& [name, value] : given)
        if (!std::count(env.unset.begin(), env.unset.end(), name))
            env.set.emplace(name, value);
    if (!display.empty() && !std::count(env.unset.begin(), env.unset.end(), "DISPLAY"))
        env.set["DISPLAY"] = display;
    env.unset.push_back("WAYLAND_DISPLAY");
    return env;
}

// Starts argv from `cwd` with `env`, standard input at its end, its output
// in the files `out` and `err`.
inline Child start_logged(const std::vector<std::string>& argv, const std::string& cwd, const Env& env,
                          const fs::path& out, const fs::path& err)
{
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Spawn s;
    s.argv = argv;
    s.env = env;
    s.cwd = cwd;
    s.out = out_fd;
    s.err = err_fd;
    Child child(spawn(s));
    if (out_fd >= 0)
        close(out_fd);
    if (err_fd >= 0)
        close(err_fd);
    return child;
}

// A private Xvfb, the one window that the program shows on it, and what
// xdotool and ImageMagick's import do with that window. Each call returns
// what went wrong, empty when nothing did.
class XScreen
{
public:
    XScreen() = default;
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;
    ~XScreen() { stop(); }

    const std::string& display() const { return display_; }
    const std::string& window() const { return window_; }
    Env env() const { return Env{{{"DISPLAY", display_}}, {}}; }

    // The server, its log in `log`; its display number comes back through
    // -displayfd. -noreset keeps it up when its last client leaves (a reset
    // refuses the clients that connect meanwhile). Without `autorepeat`, a
    // held key never repeats; with it, a key held for more than 150 ms
    // repeats every 30 ms, as on a desktop.
    std::string start(const fs::path& log, const std::string& screen = "1280x1024x24", bool autorepeat = false)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return std::string("pipe: ") + std::strerror(errno);
        Spawn s;
        s.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
        if (autorepeat)
            s.argv.insert(s.argv.end(), {"-ardelay", "150", "-arinterval", "30"});
        else
            s.argv.insert(s.argv.end(), {"-ardelay", "60000"});
        s.fd3 = fds[1];
        int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        s.err = log_fd;
        server_ = Child(spawn(s));
        close(fds[1]);
        if (log_fd >= 0)
            close(log_fd);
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
            return "Xvfb gave no display number; its log:\n" + read_file(log);
        display_ = ":" + number.substr(0, number.find('\n'));
        return {};
    }

    // The one visible window named Glowfield, waited for, then given the
    // keyboard. Each look is one xdotool walk over the window tree. A window
    // that goes while a walk is under way ends that walk with BadWindow, as
    // xdotool takes any X error for its own: wine makes and unmakes small
    // windows for its GL drawables while the program makes its context. That
    // walk saw a tree that is no more; the next look sees the one there is.
    std::string find_window(double timeout = 10.0)
    {
        auto until = deadline_in(timeout);
        Result r;
        for (;;) {
            r = run({"xdotool", "search", "--onlyvisible", "--name", "^Glowfield$"}, env(), timeout);
            const bool none_yet = r.status == 1 && r.out.empty()
                                  && (r.err.empty() || r.err.find("BadWindow") != std::string::npos);
            if (!none_yet || Clock::now() >= until)
                break;
            pause_for(0.05);
        }
        auto ids = lines_of(r.out);
        if (!r.ok() || ids.empty()) {
            std::ostringstream why;
            why << "no visible window named Glowfield within " << timeout * deadline_scale() << " s (xdotool status "
                << r.status << ": " << r.err << ")";
            return why.str();
        }
        if (ids.size() != 1)
            return std::to_string(ids.size()) + " windows named Glowfield, not one";
        window_ = ids[0];
        return focus();
    }

    // No window manager runs, so we hand the window the keyboard ourselves,
    // and put the pointer on it for good measure.
    std::string focus()
    {
        Result m = run({"xdotool", "mousemove", "--window", window_, "5", "5"}, env());
        Result f = run({"xdotool", "windowfocus", "--sync", window_}, env());
        if (!m.ok() || !f.ok())
            return "could not focus the window: " + m.err + f.err;
        return {};
    }

    std::string key(const std::string& name)
    {
        Result r = run({"xdotool", "key", name}, env());
        if (!r.ok())
            return "xdotool key " + name + " failed: " + r.err;
        return {};
    }

    // What the window shows now, colours exactly as drawn.
    std::string shot(Picture& picture)
    {
        Result r = run({"/usr/bin/import", "-silent", "-window", window_, "ppm:-"}, env(), 15.0);
        auto parsed = r.ok() ? parse_picture(r.out) : std::nullopt;
        if (!parsed)
            return "screenshot failed (import status " + std::to_string(r.status) + "): " + r.err;
        picture = std::move(*parsed);
        return {};
    }

    void stop() { server_.stop(); }

private:
    Child server_;
    std::string display_;
    std::string window_;
};

} // namespace e2e

#endif
