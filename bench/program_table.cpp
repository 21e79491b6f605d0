// SPDX-License-Identifier: MIT
// program_table: the real program's rows of bench.sh's table, the frame
// rate and the start-up time, measured and printed.
//
//   program_table BUILD CONSTANT_BUILD HD_CPUS SCRATCH
//
// Runs BUILD/Glowfield from BUILD with the Phong pair and from
// CONSTANT_BUILD with the constant-colour pair of the same interface (a
// tree whose shaders are bench/constant.*), each with swap_probe preloaded
// and started by exec_stamped, all found beside this program: at its own
// 640x480 on every core, at full HD on the cores HD_CPUS ("0,1", as
// taskset's list) with two llvmpipe threads, and from exec to the first
// swap against bare_window. Contenders run interleaved, each round starting
// with the other one. Run from the source root (it checks the two pairs'
// interfaces there) on an X server with room for the full-HD window, with
// the GL environment set; SCRATCH takes the probes' files.
//
// Standard output: first the "GL:" line of the table's header, then the
// rows and any warning; progress goes to standard error.
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "table_row.h"

namespace
{

// Rounds: frame-rate runs per shader pair and the length of one, of which
// the first half second is not counted; start-up runs.
const int frameRuns = 5;
const double frameSeconds = 3.0, frameWarmup = 0.5;
const int startupRuns = 7;
const char* const hdSize = "1920x1080";
const int runLimit = 60;   // seconds before a run that hangs is stopped

std::string bin, scratch;

// One run's launch: the folder to run in, the program, and for the full-HD
// rows the size, the cores and two llvmpipe threads.
struct Launch
{
    std::string dir, program;
    double seconds = 0;
    std::string size;         // empty: the program's own
    std::vector<int> cpus;    // empty: not pinned
};

using Probed = std::map<std::string, std::string>;

// A taskset-style list, "0,1" or "0-3".
std::vector<int> cpuList(const std::string& text)
{
    std::vector<int> cpus;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        int a = 0, b = 0;
        if (sscanf(part.c_str(), "%d-%d", &a, &b) == 2)
            for (int c = a; c <= b; c++)
                cpus.push_back(c);
        else if (sscanf(part.c_str(), "%d", &a) == 1)
            cpus.push_back(a);
    }
    return cpus;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs one launch to its end and returns what the probe wrote; says why and
// exits when the run failed, hung or left no results.
Probed runProbed(const Launch& l)
{
    std::string out = scratch + "/probe", log = out + ".log";
    unlink(out.c_str());
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(l.dir.c_str()) != 0)
            _exit(127);
        std::string seconds = std::to_string(l.seconds), warmup = std::to_string(frameWarmup);
        setenv("GLOWFIELD_BENCH_OUT", out.c_str(), 1);
        setenv("GLOWFIELD_BENCH_SECONDS", seconds.c_str(), 1);
        setenv("GLOWFIELD_BENCH_WARMUP", warmup.c_str(), 1);
        setenv("LD_PRELOAD", (bin + "/libswap_probe.so").c_str(), 1);
        if (!l.size.empty()) {
            setenv("GLOWFIELD_BENCH_SIZE", l.size.c_str(), 1);
            setenv("LP_NUM_THREADS", "2", 1);
        }
        if (!l.cpus.empty()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int c : l.cpus)
                CPU_SET(c, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        int null = open("/dev/null", O_RDONLY);
        int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 0);
        dup2(logFd, 1);
        dup2(logFd, 2);
        std::string stamped = bin + "/exec_stamped";
        char* argv[] = {&stamped[0], const_cast<char*>(l.program.c_str()), nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    int status = -1;
    for (int waited = 0; pid > 0; waited += 10) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (waited >= runLimit * 1000) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    Probed probed;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            probed[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || probed.empty()) {
        fprintf(stderr, "bench: %s in %s did not run to its end:\n%s", l.program.c_str(), l.dir.c_str(),
                slurp(log).c_str());
        exit(1);
    }
    return probed;
}

double number(const Probed& p, const char* key)
{
    auto it = p.find(key);
    return it == p.end() ? 0.0 : atof(it->second.c_str());
}

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The median over the rounds of F(a[k], b[k]): the two ran back to back
// under about the same load, so this is steadier than a ratio of medians.
template <typename F>
double paired(const std::vector<double>& a, const std::vector<double>& b, F f)
{
    std::vector<double> v;
    for (size_t k = 0; k < a.size() && k < b.size(); k++)
        v.push_back(f(a[k], b[k]));
    return median(v);
}

std::string target(const std::string& what, bool met)
{
    return what + (met ? ": met" : ": NOT met");
}

// The frame-rate rounds of both pairs at `want`, the window's size, which
// each run must have had: the Phong pair's and the constant pair's fps.
void frameRounds(Launch phong, Launch constant, const std::string& want, std::vector<double>& fpsPhong,
                 std::vector<double>& fpsConstant)
{
    phong.seconds = constant.seconds = frameSeconds;
    for (int r = 0; r < frameRuns; r++) {
        fprintf(stderr, "bench: frame rate at %s, round %d of %d\n", want.c_str(), r + 1, frameRuns);
        for (int k = 0; k < 2; k++) {
            bool isPhong = (r + k) % 2 == 0;
            Probed p = runProbed(isPhong ? phong : constant);
            if (p["size"] != want) {
                fprintf(stderr, "bench: the window was %s, not %s\n", p["size"].c_str(), want.c_str());
                exit(1);
            }
            (isPhong ? fpsPhong : fpsConstant).push_back(number(p, "fps"));
            fprintf(stderr, "bench:   %s: %s fps\n", isPhong ? "phong" : "constant", p["fps"].c_str());
        }
    }
}

// A word for sh that stands for s, whatever s holds.
std::string shellWord(const std::string& s)
{
    std::string word = "'";
    for (char c : s)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// shader_interface's answer for a pair, "N/12" and any missing name.
std::string interfaceOf(const char* vert, const char* frag)
{
    std::string command = shellWord(bin + "/shader_interface") + " " + shellWord(vert) + " " + shellWord(frag);
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            text += buffer;
        pclose(p);
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s BUILD CONSTANT_BUILD HD_CPUS SCRATCH\n", argv[0]);
        return 2;
    }
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = '\0';
    bin = self;
    bin = bin.substr(0, bin.rfind('/'));
    std::string build = argv[1], constBuild = argv[2], hdCpus = argv[3];
    scratch = argv[4];

    std::string interfacePhong = interfaceOf("phong.vert", "phong.frag");
    std::string interfaceConstant = interfaceOf("bench/constant.vert", "bench/constant.frag");

    Launch phong, constant, bare;
    phong.dir = bare.dir = build;
    constant.dir = constBuild;
    phong.program = "./Glowfield";
    constant.program = build + "/Glowfield";
    bare.program = bin + "/bare_window";

    fprintf(stderr, "bench: warming the shader cache\n");
    runProbed(phong);
    std::string renderer;
    {
        std::istringstream log(slurp(scratch + "/probe.log"));
        for (std::string line; std::getline(log, line);)
            if (line.compare(0, 10, "Renderer: ") == 0) {
                renderer = line.substr(10);
                break;
            }
    }
    runProbed(constant);
    runProbed(bare);

    std::vector<double> fpsPhong, fpsConstant, fpsPhongHd, fpsConstantHd;
    frameRounds(phong, constant, "640x480", fpsPhong, fpsConstant);
    // Full HD on two cores: the probe resizes the window at its first frame.
    Launch phongHd = phong, constantHd = constant;
    phongHd.size = constantHd.size = hdSize;
    phongHd.cpus = constantHd.cpus = cpuList(hdCpus);
    frameRounds(phongHd, constantHd, hdSize, fpsPhongHd, fpsConstantHd);

    fprintf(stderr, "bench: start-up, %d rounds\n", startupRuns);
    std::vector<double> startGlowfield, startBare;
    for (int r = 0; r < startupRuns; r++)
        for (int k = 0; k < 2; k++) {
            bool isGlowfield = (r + k) % 2 == 0;
            Probed p = runProbed(isGlowfield ? phong : bare);
            (isGlowfield ? startGlowfield : startBare).push_back(number(p, "startup_ms"));
        }

    const char* threads = getenv("LP_NUM_THREADS");
    printf("GL: %s, LP_NUM_THREADS %s\n", renderer.c_str(),
           threads ? threads : "unset (llvmpipe: one thread per core)");

    auto ratio = [](double a, double b) { return a / b; };
    auto difference = [](double a, double b) { return a - b; };
    double fpsRatio = paired(fpsPhong, fpsConstant, ratio);
    double fpsRatioHd = paired(fpsPhongHd, fpsConstantHd, ratio);
    double fpsHd = median(fpsPhongHd);
    double startExtra = paired(startGlowfield, startBare, difference);
    std::string rounds = std::to_string(frameRuns) + format(" x %g s", frameSeconds - frameWarmup);
    auto names = [](const std::string& answer) { return answer.substr(0, answer.find(' ')); };

    row("Frame rate, 640x480, " + rounds, "Phong pair", format("%.1f fps", median(fpsPhong)),
        format("%.2fx", fpsRatio), target(">= 0.6x", fpsRatio >= 0.6));
    row("  names active: " + names(interfacePhong) + ", " + names(interfaceConstant), "constant pair",
        format("%.1f fps", median(fpsConstant)), "1.00x", "");
    row(std::string("Frame rate, ") + hdSize + ", " + rounds, "Phong pair", format("%.1f fps", fpsHd),
        format("%.2fx", fpsRatioHd), target(">= 60 fps", fpsHd >= 60));
    row("  2 cores (" + hdCpus + "), LP_NUM_THREADS 2", "constant pair", format("%.1f fps", median(fpsConstantHd)),
        "1.00x", target(">= 0.45x", fpsRatioHd >= 0.45));
    row("Start-up to first swap, " + std::to_string(startupRuns) + " runs", "Glowfield",
        format("%.0f ms", median(startGlowfield)), format("%+.0f ms", startExtra),
        target("<= +60 ms", startExtra <= 60));
    row("  warm shader cache", "bare window", format("%.0f ms", median(startBare)), "", "");

    // What would make the figures above meaningless.
    const std::pair<const char*, const std::string*> pairs[] = {{"phong", &interfacePhong},
                                                                {"constant", &interfaceConstant}};
    for (const auto& p : pairs)
        if (p.second->compare(0, 5, "12/12") != 0)
            printf("\nWARNING: the %s pair lacks names: %s\n", p.first, p.second->c_str());
    return 0;
}
