// SPDX-License-Identifier: MIT
// obj_reader: times one OBJ reader in this process, for scripts/bench.sh.
//
//   obj_reader once   ours|tinyobj|fastobj|fastobj-indexed|floor FILE
//       One load, from the start of the call until the flat per-corner
//       arrays exist (the floor only reads the file and counts its lines;
//       fastobj-indexed stops at fast_obj's own indexed mesh). Prints
//       "seconds corners peak_rss_kib" on standard error. Run it in a fresh
//       process per load, so that each starts with an empty heap.
//   obj_reader repeat ours|tinyobj|fastobj|fastobj-indexed FILE SECONDS
//       Loads FILE over and over with one reader for about SECONDS; prints
//       "median_s loads" on standard error. The script runs the readers in
//       turn, a process each.
//   obj_reader readers
//       Lists the readers built in, one a line.
//   obj_reader table CPU LARGE SMALL
//       The reader rows of bench.sh's table, on standard output: LARGE (the
//       generated sphere) loaded by every reader and the floor in fresh
//       processes, SMALL (models/sphere.obj) in fresh processes and over
//       and over in one, each load by this program started again in one of
//       the modes above, pinned to core CPU (-1: not pinned). Contenders
//       run interleaved, each round starting with another one; progress
//       goes to standard error.
//
// loadOBJ reports its progress on standard output; the script sends that to
// /dev/null, so the results go to standard error.
//
// tinyobjloader and fast_obj (built in when CMake's GLOWFIELD_BENCH_FASTOBJ
// names its folder) are flattened into the very arrays loadOBJ fills (vec4
// position with w = 1, vec2 texture coordinate with v negated, vec3
// normal), so that all stop at the same point.
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tiny_obj_loader.h>
#ifdef GLOWFIELD_BENCH_FASTOBJ
#include <fast_obj.h>
#endif

#include "objloader.h"
#include "table_row.h"
#include "vmath.h"

using namespace vmath;

struct Mesh
{
    std::vector<vec4> vertices;
    std::vector<vec2> uvs;
    std::vector<vec3> normals;
    size_t indexed = 0;   // the corners of a mesh left indexed
    size_t corners() const { return vertices.empty() ? indexed : vertices.size(); }
};

static double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static bool loadOurs(const char* path, Mesh& mesh)
{
    return loadOBJ(path, mesh.vertices, mesh.uvs, mesh.normals);
}

static bool loadTinyobj(const char* path, Mesh& mesh)
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // No material search path: the benchmark files name no library.
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path, NULL, true))
        return false;

    size_t corners = 0;
    for (const tinyobj::shape_t& shape : shapes)
        corners += shape.mesh.indices.size();
    mesh.vertices.reserve(mesh.vertices.size() + corners);
    mesh.uvs.reserve(mesh.uvs.size() + corners);
    mesh.normals.reserve(mesh.normals.size() + corners);

    for (const tinyobj::shape_t& shape : shapes) {
        for (const tinyobj::index_t& index : shape.mesh.indices) {
            if (index.vertex_index < 0 || index.texcoord_index < 0 || index.normal_index < 0)
                return false;
            const float* p = &attrib.vertices[3 * (size_t)index.vertex_index];
            const float* t = &attrib.texcoords[2 * (size_t)index.texcoord_index];
            const float* n = &attrib.normals[3 * (size_t)index.normal_index];
            mesh.vertices.push_back(vec4(p[0], p[1], p[2], 1.0f));
            mesh.uvs.push_back(vec2(t[0], -t[1]));
            mesh.normals.push_back(vec3(n[0], n[1], n[2]));
        }
    }
    return true;
}

#ifdef GLOWFIELD_BENCH_FASTOBJ
// fast_obj keeps a zero entry in front of each list, so its indices are
// used as they stand; 0 means the corner has no such entry. Polygons are
// cut into the fan loadOBJ makes. With `flatten` false it stops at its own
// indexed mesh and counts its corners.
static bool loadFastobj(const char* path, Mesh& mesh, bool flatten)
{
    fastObjMesh* m = fast_obj_read(path);
    if (m == NULL)
        return false;
    size_t corners = 0;
    for (unsigned int f = 0; f < m->face_count; f++)
        corners += m->face_vertices[f] >= 3 ? 3 * (size_t)(m->face_vertices[f] - 2) : 0;
    bool ok = true;
    if (!flatten) {
        mesh.indexed = corners;
    } else {
        mesh.vertices.reserve(mesh.vertices.size() + corners);
        mesh.uvs.reserve(mesh.uvs.size() + corners);
        mesh.normals.reserve(mesh.normals.size() + corners);
        const fastObjIndex* face = m->indices;
        for (unsigned int f = 0; f < m->face_count && ok; f++) {
            unsigned int n = m->face_vertices[f];
            for (unsigned int k = 1; k + 1 < n && ok; k++) {
                const fastObjIndex* fan[3] = {&face[0], &face[k], &face[k + 1]};
                for (const fastObjIndex* index : fan) {
                    if (index->p == 0 || index->t == 0 || index->n == 0) {
                        ok = false;
                        break;
                    }
                    const float* p = &m->positions[3 * (size_t)index->p];
                    const float* t = &m->texcoords[2 * (size_t)index->t];
                    const float* nn = &m->normals[3 * (size_t)index->n];
                    mesh.vertices.push_back(vec4(p[0], p[1], p[2], 1.0f));
                    mesh.uvs.push_back(vec2(t[0], -t[1]));
                    mesh.normals.push_back(vec3(nn[0], nn[1], nn[2]));
                }
            }
            face += n;
        }
    }
    fast_obj_destroy(m);
    return ok;
}
#endif

// The readers of this build, in the order a round runs them.
static std::vector<std::string> readers()
{
    std::vector<std::string> names = {"ours", "tinyobj"};
#ifdef GLOWFIELD_BENCH_FASTOBJ
    names.push_back("fastobj");
    names.push_back("fastobj-indexed");
#endif
    return names;
}

// Whether `name` is one of the readers of this build, saying so when not.
static bool known(const std::string& name)
{
    std::vector<std::string> names = readers();
    if (std::find(names.begin(), names.end(), name) != names.end())
        return true;
    fprintf(stderr, "unknown reader %s\n", name.c_str());
    return false;
}

// One load by the reader `name` (not the floor); false when it failed or
// the name is unknown.
static bool load(const std::string& name, const char* path, Mesh& mesh)
{
    if (name == "ours")
        return loadOurs(path, mesh);
    if (name == "tinyobj")
        return loadTinyobj(path, mesh);
#ifdef GLOWFIELD_BENCH_FASTOBJ
    if (name == "fastobj")
        return loadFastobj(path, mesh, true);
    if (name == "fastobj-indexed")
        return loadFastobj(path, mesh, false);
#endif
    return false;
}

// What no reader can beat: the file's bytes, read once, and one pass over
// them. Returns the number of lines in place of corners.
static bool readFloor(const char* path, size_t& lines)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return false;
    static char buffer[1 << 20];
    lines = 0;
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        const char* p = buffer;
        const char* end = buffer + got;
        while ((p = (const char*)memchr(p, '\n', (size_t)(end - p))) != NULL) {
            lines++;
            p++;
        }
    }
    close(fd);
    return true;
}

static long peakRssKib()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;   // KiB on Linux
}

static int once(const std::string& reader, const char* path)
{
    Mesh mesh;
    size_t count = 0;
    bool ok = false;

    if (reader != "floor" && !known(reader))
        return 2;
    double start = now();
    if (reader == "floor") {
        ok = readFloor(path, count);
    } else {
        ok = load(reader, path, mesh);
        count = mesh.corners();
    }
    double seconds = now() - start;

    if (!ok) {
        fprintf(stderr, "%s failed to read %s\n", reader.c_str(), path);
        return 1;
    }
    fprintf(stderr, "%.6f %zu %ld\n", seconds, count, peakRssKib());
    return 0;
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Loads FILE with one reader over and over for about `budget` seconds (at
// least five times). One reader to a process: readers that shared a heap
// would time one another's frees as much as their own reading.
static int repeat(const std::string& reader, const char* path, double budget)
{
    if (!known(reader))
        return 2;
    std::vector<double> times;
    double end = now() + budget;
    while (times.size() < 5 || now() < end) {
        Mesh mesh;
        double t0 = now();
        bool ok = load(reader, path, mesh);
        times.push_back(now() - t0);
        if (!ok) {
            fprintf(stderr, "%s failed to read %s\n", reader.c_str(), path);
            return 1;
        }
    }
    fprintf(stderr, "%.9f %zu\n", median(times), times.size());
    return 0;
}


// ---------------------------------------------------------------- the table

// The rounds of the three groups: fresh-process loads of the large sphere
// per reader, of models/sphere.obj, and processes per reader that load it
// over and over for 0.2 s.
const int largeRounds = 9, smallRounds = 101, repeatRounds = 15;
const double repeatSeconds = 0.2;

// This program again in MODE for `reader` and `path`, on `cpu`, its
// standard output to /dev/null (loadOBJ's lines): the numbers that it
// prints on standard error, or an empty list when it failed (said there).
static std::vector<double> measure(int cpu, const char* mode, const std::string& reader, const char* path)
{
    std::vector<std::string> args = {"obj_reader", mode, reader, path};
    if (std::string(mode) == "repeat")
        args.push_back(std::to_string(repeatSeconds));
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        if (cpu >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(fds[1], 2);
        close(fds[0]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, (size_t)got);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "bench: obj_reader %s %s failed on %s:\n%s", mode, reader.c_str(), path, text.c_str());
        return {};
    }
    std::istringstream in(text);
    std::vector<double> numbers;
    for (double x; in >> x;)
        numbers.push_back(x);
    return numbers;
}

// Every reader's results of one group, round by round: results[reader][k]
// is what its run of round k printed.
using Results = std::map<std::string, std::vector<std::vector<double>>>;

// `rounds` rounds of one measure by every reader in `names`; false when a
// run failed. Each round starts with another contender, so that none
// always follows the same one.
static bool rounds(Results& results, int rounds, const char* label, int cpu, const char* mode, const char* path,
                   const std::vector<std::string>& names)
{
    for (int r = 0; r < rounds; r++) {
        if (label != nullptr)
            fprintf(stderr, "bench: %s, round %d of %d\n", label, r + 1, rounds);
        for (size_t k = 0; k < names.size(); k++) {
            const std::string& name = names[(r + k) % names.size()];
            std::vector<double> got = measure(cpu, mode, name, path);
            if (got.empty())
                return false;
            results[name].push_back(got);
        }
    }
    return true;
}

// Column `c` of a reader's results.
static std::vector<double> column(const Results& results, const std::string& reader, size_t c)
{
    std::vector<double> v;
    for (const std::vector<double>& line : results.at(reader))
        v.push_back(line.at(c));
    return v;
}

// The median over the rounds of B's time over A's: the two ran back to
// back under about the same load, so this is steadier than a ratio of
// medians.
static double faster(const Results& results, const std::string& a, const std::string& b)
{
    std::vector<double> ta = column(results, a, 0), tb = column(results, b, 0), ratios;
    for (size_t k = 0; k < ta.size() && k < tb.size(); k++)
        ratios.push_back(tb[k] / ta[k]);
    return median(ratios);
}

// A target as the table shows it.
static std::string target(const char* what, bool met)
{
    return std::string(what) + (met ? ": met" : ": NOT met");
}

static double fileBytes(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 ? (double)info.st_size : 0.0;
}

// The two models/sphere.obj groups: TITLE and the second line of the
// label, and the targets over tinyobjloader and over fast_obj (0: none).
static void sphereRows(const Results& results, const std::string& title, const std::string& second, double bytes,
                       double tinyTarget, double fastTarget)
{
    bool fast = results.count("fastobj") > 0;
    double ours = median(column(results, "ours", 0)), tiny = median(column(results, "tinyobj", 0));
    double fastS = fast ? median(column(results, "fastobj", 0)) : 0.0;
    auto mbs = [&](double s) { return format("%.1f MB/s", bytes / 1e6 / s); };
    auto ms = [](double s) { return format("%.2f ms", s * 1000); };
    double over = faster(results, "ours", "tinyobj");
    row(title, "loadOBJ", mbs(ours), format("%.2fx", over),
        tinyTarget > 0 ? target(format(">= %gx", tinyTarget).c_str(), over >= tinyTarget) : "");
    row(second, "tinyobjloader", mbs(tiny), "1.00x", "");
    if (fast) {
        over = faster(results, "ours", "fastobj");
        row("  against fast_obj", "loadOBJ", mbs(ours), format("%.2fx", over),
            fastTarget > 0 ? target(format(">= %gx", fastTarget).c_str(), over >= fastTarget) : "");
        row("", "fast_obj", mbs(fastS), "1.00x", "");
    }
    row("  time per load", "loadOBJ", ms(ours), "", "");
    row("", "tinyobjloader", ms(tiny), "", "");
    if (fast)
        row("", "fast_obj", ms(fastS), "", "");
}

static int table(int cpu, const char* large, const char* small)
{
    std::vector<std::string> names = readers(), withFloor = readers();
    withFloor.push_back("floor");
    Results big, fresh, repeated;
    if (!rounds(big, largeRounds, "OBJ reader, large sphere", cpu, "once", large, withFloor))
        return 1;
    fprintf(stderr, "bench: %s, %d fresh runs\n", small, smallRounds);
    if (!rounds(fresh, smallRounds, nullptr, cpu, "once", small, names))
        return 1;
    fprintf(stderr, "bench: %s, in one process\n", small);
    if (!rounds(repeated, repeatRounds, nullptr, cpu, "repeat", small, names))
        return 1;

    bool fast = big.count("fastobj") > 0;
    double bytes = fileBytes(large);
    auto mbs = [&](const std::string& r) { return format("%.1f MB/s", bytes / 1e6 / median(column(big, r, 0))); };
    auto rss = [&](const std::string& r) { return median(column(big, r, 2)) / 1024; };
    std::string cores = cpu >= 0 ? "core " + std::to_string(cpu) : "cores not pinned";

    double over = faster(big, "ours", "tinyobj");
    row(format("OBJ %.1f MB sphere, ", bytes / 1e6) + std::to_string(largeRounds) + " fresh runs", "loadOBJ",
        mbs("ours"), format("%.2fx", over), target(">= 4x", over >= 4));
    row("  throughput, " + cores, "tinyobjloader", mbs("tinyobj"), "1.00x", "");
    row("", "read+memchr", mbs("floor"), format("%.2fx", faster(big, "floor", "tinyobj")), "");
    if (fast) {
        over = faster(big, "ours", "fastobj");
        row("  against fast_obj", "loadOBJ", mbs("ours"), format("%.2fx", over), target(">= 1.25x", over >= 1.25));
        row("  (same flat arrays)", "fast_obj", mbs("fastobj"), "1.00x", "");
        row("  against fast_obj's", "loadOBJ", mbs("ours"), format("%.2fx", faster(big, "ours", "fastobj-indexed")), "");
        row("  indexed mesh (no flat arrays)", "fast_obj", mbs("fastobj-indexed"), "1.00x", "");
    }
    double tinyRss = rss("tinyobj");
    row("  peak RSS", "loadOBJ", format("%.0f MiB", rss("ours")), format("%.2fx", rss("ours") / tinyRss),
        target("<= 130 MiB", rss("ours") <= 130));
    row("", "tinyobjloader", format("%.0f MiB", tinyRss), "1.00x", "");
    if (fast)
        row("", "fast_obj", format("%.0f MiB", rss("fastobj")), format("%.2fx", rss("fastobj") / tinyRss), "");
    row("", "read+memchr", format("%.0f MiB", rss("floor")), format("%.2fx", rss("floor") / tinyRss), "");

    // The program loads each model once, in a fresh process: the target is
    // taken there. Loaded over and over, a load's time is mostly the
    // allocator's (see docs/benchmarks.md).
    double smallBytes = fileBytes(small);
    double loads = 0;
    for (double n : column(repeated, "ours", 1))
        loads += n;
    sphereRows(fresh, std::string(small) + ", " + std::to_string(smallRounds) + " fresh runs",
               format("  %.0f kB, ", smallBytes / 1000) + cores, smallBytes, 0, 1.25);
    sphereRows(repeated, std::string(small) + ", in-process",
               format("  %.0f loads of ours, ", loads) + std::to_string(repeatRounds) + " processes", smallBytes, 4,
               0);

    // What would make the figures above meaningless.
    for (const std::string& r : names) {
        std::set<double> corners;
        for (double c : column(big, r, 1))
            corners.insert(c);
        std::set<double> ours;
        for (double c : column(big, "ours", 1))
            ours.insert(c);
        if (r != "ours" && r != "fastobj-indexed" && corners != ours)
            printf("\nWARNING: loadOBJ and %s disagree on the corners of %s\n", r.c_str(), large);
    }
    return 0;
}

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "once" && argc == 4)
        return once(argv[2], argv[3]);
    if (mode == "repeat" && argc == 5)
        return repeat(argv[2], argv[3], atof(argv[4]));
    if (mode == "table" && argc == 5)
        return table(atoi(argv[2]), argv[3], argv[4]);
    if (mode == "readers" && argc == 2) {
        for (const std::string& name : readers())
            printf("%s\n", name.c_str());
        return 0;
    }
    fprintf(stderr,
            "usage: %s once ours|tinyobj|fastobj|fastobj-indexed|floor FILE\n"
            "       %s repeat ours|tinyobj|fastobj|fastobj-indexed FILE SECONDS\n"
            "       %s readers\n"
            "       %s table CPU LARGE SMALL\n",
            argv[0], argv[0], argv[0], argv[0]);
    return 2;
}
