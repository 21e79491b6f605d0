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
//
// loadOBJ reports its progress on standard output; the script sends that to
// /dev/null, so the results go to standard error.
//
// tinyobjloader and fast_obj (built in when CMake's GLOWFIELD_BENCH_FASTOBJ
// names its folder) are flattened into the very arrays loadOBJ fills (vec4
// position with w = 1, vec2 texture coordinate with v negated, vec3
// normal), so that all stop at the same point.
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
#ifdef GLOWFIELD_BENCH_FASTOBJ
#include <fast_obj.h>
#endif

#include "objloader.h"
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

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "once" && argc == 4)
        return once(argv[2], argv[3]);
    if (mode == "repeat" && argc == 5)
        return repeat(argv[2], argv[3], atof(argv[4]));
    if (mode == "readers" && argc == 2) {
        for (const std::string& name : readers())
            printf("%s\n", name.c_str());
        return 0;
    }
    fprintf(stderr,
            "usage: %s once ours|tinyobj|fastobj|fastobj-indexed|floor FILE\n"
            "       %s repeat ours|tinyobj|fastobj|fastobj-indexed FILE SECONDS\n"
            "       %s readers\n",
            argv[0], argv[0], argv[0]);
    return 2;
}
