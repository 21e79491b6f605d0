// obj_reader: times one OBJ reader in this process, for scripts/bench.sh.
//
//   obj_reader once   ours|tinyobj|floor FILE
//       One load, from the start of the call until the flat per-corner
//       arrays exist (the floor only reads the file and counts its lines).
//       Prints "seconds corners peak_rss_kib" on standard error. Run it in
//       a fresh process per load, so that each starts with an empty heap.
//   obj_reader repeat FILE SECONDS
//       Loads FILE over and over, ours and tinyobjloader in turn, for about
//       SECONDS in all; prints "ours_median_s tinyobj_median_s loads
//       speedup" on standard error, the last being the median over the
//       pairs of loads of tinyobjloader's time over ours.
//
// loadOBJ reports its progress on standard output; the script sends that to
// /dev/null, so the results go to standard error.
//
// tinyobjloader is flattened into the very arrays loadOBJ fills (vec4
// position with w = 1, vec2 texture coordinate with v negated, vec3 normal),
// so both stop at the same point.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tiny_obj_loader.h>

#include "objloader.h"
#include "vmath.h"

using namespace vmath;

struct Mesh
{
    std::vector<vec4> vertices;
    std::vector<vec2> uvs;
    std::vector<vec3> normals;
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

    double start = now();
    if (reader == "ours") {
        ok = loadOurs(path, mesh);
        count = mesh.vertices.size();
    } else if (reader == "tinyobj") {
        ok = loadTinyobj(path, mesh);
        count = mesh.vertices.size();
    } else if (reader == "floor") {
        ok = readFloor(path, count);
    } else {
        fprintf(stderr, "unknown reader %s\n", reader.c_str());
        return 2;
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

static int repeat(const char* path, double budget)
{
    std::vector<double> ours, tiny, speedup;
    double end = now() + budget;
    // At least a handful of each, even when one load takes the whole budget.
    while (ours.size() < 5 || now() < end) {
        Mesh a, b;
        double t0 = now();
        bool okA = loadOurs(path, a);
        double t1 = now();
        bool okB = loadTinyobj(path, b);
        double t2 = now();
        if (!okA || !okB || a.vertices.size() != b.vertices.size()) {
            fprintf(stderr, "the readers disagree on %s\n", path);
            return 1;
        }
        ours.push_back(t1 - t0);
        tiny.push_back(t2 - t1);
        speedup.push_back((t2 - t1) / (t1 - t0));
    }
    fprintf(stderr, "%.9f %.9f %zu %.6f\n", median(ours), median(tiny), ours.size(), median(speedup));
    return 0;
}

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "once" && argc == 4)
        return once(argv[2], argv[3]);
    if (mode == "repeat" && argc == 4)
        return repeat(argv[2], atof(argv[3]));
    fprintf(stderr,
            "usage: %s once ours|tinyobj|floor FILE\n"
            "       %s repeat FILE SECONDS\n",
            argv[0], argv[0]);
    return 2;
}
