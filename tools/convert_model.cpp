// SPDX-License-Identifier: MIT
// convert_model.cpp: turns any mesh file that assimp reads into an OBJ file that Glowfield reads.
//
//   convert_model [--fit] [--up AXIS] [--max-memory GIB] [--time-limit SECONDS] INPUT OUTPUT.obj
//
// Every mesh that the scene's nodes place is written with its node's
// transform applied (normals by the inverse transpose), cut into triangles;
// points and lines are dropped. Normals come from the file, or are made
// smooth (averaged over the faces that meet at a position) where a mesh has
// none, and all are written at unit length. Texture coordinates are the
// file's first set, or 0 0. The output uses only what loadOBJ accepts:
// "v x y z", "vt u v", "vn x y z" and "f a/b/c a/b/c a/b/c".
//
// The demo culls back faces and lights the side a normal points to, so
// every triangle is written facing out: counter-clockwise seen from its
// front. A placement that mirrors (negative determinant) has its corners
// reversed; a closed piece of surface whose winding faces inwards as a
// whole (negative signed volume) is turned round; an open one keeps the
// winding the file gives, since nothing else says where its front is. Any
// normal that then points to the back of its face is flipped.
//
// --up AXIS names the file's axis that points up (x, y, z, -x, -y, -z);
// the model is turned by a rotation so that it points along +y. Without
// it, the file's own up axis is taken where assimp reports one, else y.
//
// --fit scales the model uniformly to a largest extent of 2, centres it in
// x and z and sets its lowest point at y = -1: standing on the table in
// any of the demo's places, like the demo's own models.
//
// --max-memory GIB caps the reading process's address space (default 4 GiB; 0 for
// no cap) so that a file that claims absurd sizes fails in seconds instead
// of taking the machine's memory. A sanitizer build reserves terabytes of
// address space of its own, so there the cap is not set.
//
// The file is read in a child process, so that a crash, an abort or a hang
// inside assimp (a damaged file, a download cut short) ends only the child:
// --time-limit SECONDS gives it that long (default 60; 0 for no limit), and
// the converter then says what became of it in one line. Where there is no
// fork (a Windows build) it reads in its own process, without that guard.
//
// It prints what it read and what it wrote. On any error it prints why in
// one line, exits 1 (2 for a wrong command line) and leaves OUTPUT
// untouched: the file is written under a temporary name beside it and
// renamed only once it is complete, and SIGINT, SIGTERM or SIGHUP meanwhile
// remove that file. OUTPUT is only ever a regular file, never the input (by
// any name); a symlink to one is written through, and a file that is
// replaced keeps its permission bits.
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace
{

struct Vec3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// `v` at unit length; false when it has none to give (zero, infinite, NaN).
bool normalised(const Vec3& v, Vec3& out)
{
    double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    out = {v.x / length, v.y / length, v.z / length};
    return true;
}

// The mesh as it is written: three corners per triangle, each with its own
// position, texture coordinate and normal.
struct Corner
{
    Vec3 position;
    double u, v;
    Vec3 normal;
    unsigned int placement;   // which placement of a mesh it comes from
    bool fileNormal;          // whether `normal` is the file's
};

struct Bounds
{
    Vec3 min = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    Vec3 max = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};

    void add(const Vec3& p)
    {
        min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
        max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
    }
};

Vec3 apply(const aiMatrix4x4& m, const aiVector3D& p, double w)
{
    return {m.a1 * p.x + m.a2 * p.y + m.a3 * p.z + m.a4 * w,
            m.b1 * p.x + m.b2 * p.y + m.b3 * p.z + m.b4 * w,
            m.c1 * p.x + m.c2 * p.y + m.c3 * p.z + m.c4 * w};
}

double dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 turned(const aiMatrix3x3& m, const Vec3& p)
{
    return {m.a1 * p.x + m.a2 * p.y + m.a3 * p.z, m.b1 * p.x + m.b2 * p.y + m.b3 * p.z,
            m.c1 * p.x + m.c2 * p.y + m.c3 * p.z};
}

using Key = std::array<double, 3>;

// Positions that are written the same are the same.
Key keyOf(const Vec3& p)
{
    return {(float)p.x, (float)p.y, (float)p.z};
}

// Turns round every closed piece of `corners` (triangles joined at shared
// edges, every edge met by exactly two of them in opposite directions)
// whose signed volume is negative: its winding faces inwards. Pieces with
// an open or inconsistent edge are left as they are.
void turnClosedPiecesOutwards(std::vector<Corner>& corners)
{
    size_t triangles = corners.size() / 3;
    std::map<Key, unsigned int> ids;
    std::vector<unsigned int> id(corners.size());
    for (size_t k = 0; k < corners.size(); k++)
        id[k] = ids.emplace(keyOf(corners[k].position), (unsigned int)ids.size()).first->second;

    // Each undirected edge: the triangles that use it and how many of them
    // run from its lower id to its higher one.
    struct Edge
    {
        std::vector<size_t> triangles;
        int forwards = 0;
    };
    std::map<std::pair<unsigned int, unsigned int>, Edge> edges;
    for (size_t t = 0; t < triangles; t++)
        for (size_t k = 0; k < 3; k++)
        {
            unsigned int a = id[3 * t + k], b = id[3 * t + (k + 1) % 3];
            Edge& e = edges[{std::min(a, b), std::max(a, b)}];
            e.triangles.push_back(t);
            e.forwards += a < b;
        }

    std::vector<size_t> piece(triangles);
    for (size_t t = 0; t < triangles; t++)
        piece[t] = t;
    auto root = [&piece](size_t t) {
        while (piece[t] != t)
            t = piece[t] = piece[piece[t]];
        return t;
    };
    std::vector<bool> open(triangles, false);
    for (const auto& entry : edges)
    {
        const Edge& e = entry.second;
        bool sound = e.triangles.size() == 2 && e.forwards == 1 && entry.first.first != entry.first.second;
        for (size_t t : e.triangles)
        {
            open[t] = open[t] || !sound;
            piece[root(t)] = root(e.triangles[0]);
        }
    }

    // Each volume is taken about a corner of its own piece: about the
    // origin, far from the model, the sum of big terms loses the small one.
    std::vector<double> volume(triangles, 0.0);
    std::vector<bool> pieceOpen(triangles, false);
    for (size_t t = 0; t < triangles; t++)
    {
        size_t r = root(t);
        pieceOpen[r] = pieceOpen[r] || open[t];
        const Vec3& o = corners[3 * r].position;
        const Corner* c = &corners[3 * t];
        volume[r] +=
            dot(c[0].position - o, cross(c[1].position - o, c[2].position - o)) / 6.0;
    }
    for (size_t t = 0; t < triangles; t++)
    {
        size_t r = root(t);
        if (!pieceOpen[r] && volume[r] < 0.0)
            std::swap(corners[3 * t + 1], corners[3 * t + 2]);
    }
}

// The triangles of `mesh` placed by `transform`, appended to `corners` as
// the file gives them, except that a mirroring placement, which turns the
// file's counter-clockwise round, has their corners reversed.
void addMesh(const aiMesh& mesh, const aiMatrix4x4& transform, unsigned int placement,
             std::vector<Corner>& corners)
{
    aiMatrix4x4 normalTransform = transform;
    normalTransform.Inverse().Transpose();
    bool mirrored = transform.Determinant() < 0;
    const aiVector3D* uvs = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0] : nullptr;
    for (unsigned int f = 0; f < mesh.mNumFaces; f++)
    {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3)
            continue;   // a point or a line
        for (int k = 0; k < 3; k++)
        {
            unsigned int i = face.mIndices[mirrored && k > 0 ? 3 - k : k];
            Corner c;
            c.position = apply(transform, mesh.mVertices[i], 1.0);
            c.u = uvs != nullptr ? uvs[i].x : 0.0;
            c.v = uvs != nullptr ? uvs[i].y : 0.0;
            c.normal = mesh.HasNormals() ? apply(normalTransform, mesh.mNormals[i], 0.0)
                                         : Vec3{0.0, 0.0, 0.0};
            c.placement = placement;
            c.fileNormal = mesh.HasNormals();
            corners.push_back(c);
        }
    }
}

// Gives every corner a unit normal on the front of its triangle. Where the
// file has none, they are made smooth: at each position of a placement,
// the sum of the unit normals of the triangles that meet there, each
// weighted by the triangle's angle at that corner, so that how a polygon
// was cut into triangles does not tilt it. (assimp's own smoothing gives a
// mesh whose corners share vertices the normal of just one of their faces.)
void finishNormals(std::vector<Corner>& corners)
{
    std::vector<Vec3> faceNormals;
    for (size_t k = 0; k < corners.size(); k += 3)
        faceNormals.push_back(cross(corners[k + 1].position - corners[k].position,
                                    corners[k + 2].position - corners[k].position));

    std::map<std::pair<unsigned int, Key>, Vec3> sums;
    for (size_t k = 0; k < corners.size(); k++)
    {
        if (corners[k].fileNormal)
            continue;
        Vec3 n, e1, e2;
        const Vec3& p = corners[k].position;
        size_t first = k - k % 3;
        if (!normalised(faceNormals[k / 3], n)
            || !normalised(corners[first + (k + 1) % 3].position - p, e1)
            || !normalised(corners[first + (k + 2) % 3].position - p, e2))
            continue;   // a degenerate triangle adds nothing
        double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, dot(e1, e2))));
        Vec3& sum = sums[{corners[k].placement, keyOf(p)}];
        sum = {sum.x + angle * n.x, sum.y + angle * n.y, sum.z + angle * n.z};
    }

    // A normal that has no direction (where faces cancel out, or from a
    // degenerate triangle) becomes its face's, or +z when that has none;
    // one that points to the back of its face is flipped, or the front
    // would be lit from behind.
    for (size_t k = 0; k < corners.size(); k++)
    {
        Corner& c = corners[k];
        if (!c.fileNormal)
            c.normal = sums[{c.placement, keyOf(c.position)}];
        Vec3& n = c.normal;
        if (!normalised(n, n) && !normalised(faceNormals[k / 3], n))
            n = {0.0, 0.0, 1.0};
        if (dot(n, faceNormals[k / 3]) < 0.0)
            n = {-n.x, -n.y, -n.z};
    }
}

// Every mesh that the node tree places, node by node in the file's order
// (parents first, children in turn); false (with `why`) on a node tree that
// names no node, loops back on itself or places a mesh that is not there.
// The walk keeps its own stack: a file may nest nodes as deep as it likes.
bool addNodes(const aiScene& scene, const aiMatrix4x4& base, std::vector<Corner>& corners,
              unsigned int& placed, std::string& why)
{
    struct Visit
    {
        const aiNode* node;
        aiMatrix4x4 parent;
    };
    std::vector<Visit> stack = {{scene.mRootNode, base}};
    std::set<const aiNode*> seen;
    while (!stack.empty())
    {
        Visit visit = stack.back();
        stack.pop_back();
        const aiNode& node = *visit.node;
        if (!seen.insert(&node).second)
        {
            why = "its node tree loops back on itself";
            return false;
        }
        aiMatrix4x4 transform = visit.parent * node.mTransformation;
        for (unsigned int k = 0; k < node.mNumMeshes; k++)
        {
            unsigned int index = node.mMeshes[k];
            if (index >= scene.mNumMeshes || scene.mMeshes[index] == nullptr)
            {
                why = "a node places a mesh that is not in the file";
                return false;
            }
            const aiMesh& mesh = *scene.mMeshes[index];
            if (mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)
                placed++;
            addMesh(mesh, transform, placed, corners);
        }
        // Pushed last to first, so that the first child comes off first.
        for (unsigned int k = node.mNumChildren; k-- > 0;)
        {
            if (node.mChildren == nullptr || node.mChildren[k] == nullptr)
            {
                why = "its node tree has a missing node";
                return false;
            }
            stack.push_back({node.mChildren[k], transform});
        }
    }
    return true;
}

// The proper rotation that turns the axis `up` (x, y, z, -x, -y, -z) to
// +y; false for any other name.
bool upRotation(const std::string& up, aiMatrix3x3& turn)
{
    // Rows: where x, y and z come from.
    static const struct
    {
        const char* name;
        float m[9];
    } turns[] = {
        {"y", {1, 0, 0, 0, 1, 0, 0, 0, 1}},  {"-y", {1, 0, 0, 0, -1, 0, 0, 0, -1}},
        {"z", {1, 0, 0, 0, 0, 1, 0, -1, 0}}, {"-z", {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        {"x", {0, -1, 0, 1, 0, 0, 0, 0, 1}}, {"-x", {0, 1, 0, -1, 0, 0, 0, 0, 1}},
    };
    for (const auto& t : turns)
        if (up == t.name)
        {
            const float* m = t.m;
            turn = aiMatrix3x3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
            return true;
        }
    return false;
}

// The up axis the file declares (FBX does), or "" when it says none.
std::string filesUp(const aiScene& scene)
{
    int32_t axis = 0, sign = 1;
    if (scene.mMetaData == nullptr || !scene.mMetaData->Get("UpAxis", axis) || axis < 0
        || axis > 2)
        return "";
    scene.mMetaData->Get("UpAxisSign", sign);
    return std::string(sign < 0 ? "-" : "") + "xyz"[axis];
}

// Newer assimp (5.4) turns an FBX file to its own axes (y up) in the root
// node's transformation, from the same axis settings it reports; older ones
// (5.2) leave the file as written. Where the root holds exactly that turn,
// this is the turn back, so that the model starts as the file has it and
// --up (or the file's up axis) means the same with every assimp; else the
// identity.
aiMatrix4x4 filesOwnAxes(const aiScene& scene)
{
    static const char* const settings[3][2] = {
        {"CoordAxis", "CoordAxisSign"}, {"UpAxis", "UpAxisSign"}, {"FrontAxis", "FrontAxisSign"}};
    aiMatrix4x4 turn;
    if (scene.mMetaData == nullptr)
        return turn;
    for (int row = 0; row < 3; row++)
    {
        int32_t axis = -1, sign = 1;
        if (!scene.mMetaData->Get(settings[row][0], axis) || axis < 0 || axis > 2)
            return aiMatrix4x4();
        scene.mMetaData->Get(settings[row][1], sign);
        for (int column = 0; column < 3; column++)
            turn[row][column] = column == axis ? (sign < 0 ? -1.0f : 1.0f) : 0.0f;
    }
    if (!(scene.mRootNode->mTransformation == turn))
        return aiMatrix4x4();
    return turn.Transpose();   // a turn's inverse
}

// The default cap: room for models of several million triangles (a 100 MB
// OBJ file of a million needs about 0.8 GiB of address space), far below
// what takes a desktop down.
const double defaultMaxMemory = 4;

double maxMemory = defaultMaxMemory;
bool capped = false;   // whether the cap above is the one in force

// A number of GiB, 0 or more, as the whole of `text`.
bool readGiB(const char* text, double& gib)
{
    char* end = nullptr;
    double value = strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0 && value < 1e9))
        return false;
    gib = value;
    return true;
}

// Caps the address space at `gib` GiB (none for 0); false with errno set
// when the system refuses.
// A sanitizer's shadow memory is terabytes of reserved address space, so
// there no cap is set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GLOWFIELD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) \
    || __has_feature(memory_sanitizer)
#define GLOWFIELD_SANITIZED 1
#endif
#endif
bool capMemory(double gib)
{
#ifdef GLOWFIELD_SANITIZED
    (void)gib;
    return true;
#else
    if (gib == 0)
        return true;
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    rlim_t bytes = (rlim_t)(gib * 1024 * 1024 * 1024);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < bytes)
        return true;   // a lower limit is already set
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bytes)
        bytes = limit.rlim_max;
    limit.rlim_cur = bytes;
    capped = setrlimit(RLIMIT_AS, &limit) == 0;
    return capped;
#endif
}

std::string shown(const Bounds& b)
{
    char text[160];
    snprintf(text, sizeof text, "(%g, %g, %g) to (%g, %g, %g)", b.min.x, b.min.y, b.min.z,
             b.max.x, b.max.y, b.max.z);
    return text;
}

// Writes the corners to `file`; false with errno set when that fails.
// Each corner gets a "v", "vt" and "vn" of its own, in order, so corner k
// is entry k + 1 of each list. %.9g gives a float back exactly.
bool writeOBJ(FILE* file, const std::vector<Corner>& corners, const char* input)
{
    // The input's name in the comment, on one line whatever it holds.
    std::string name = input;
    for (char& c : name)
        if ((unsigned char)c < ' ' || c == 127)
            c = '?';
    fprintf(file, "# %zu triangles, converted by convert_model from %s\n", corners.size() / 3,
            name.c_str());
    for (const Corner& c : corners)
        fprintf(file, "v %.9g %.9g %.9g\n", (float)c.position.x, (float)c.position.y,
                (float)c.position.z);
    for (const Corner& c : corners)
        fprintf(file, "vt %.9g %.9g\n", (float)c.u, (float)c.v);
    for (const Corner& c : corners)
        fprintf(file, "vn %.9g %.9g %.9g\n", (float)c.normal.x, (float)c.normal.y,
                (float)c.normal.z);
    for (size_t k = 1; k + 2 <= corners.size(); k += 3)
        fprintf(file, "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", k, k, k, k + 1, k + 1, k + 1,
                k + 2, k + 2, k + 2);
    return fflush(file) == 0 && ferror(file) == 0;
}

#if defined(__GNUC__) || defined(__clang__)
#define PRINTF_LIKE(form, first) __attribute__((format(printf, form, first)))
#else
#define PRINTF_LIKE(form, first)
#endif

// What the reading side has to say, as records for the side that writes
// OUTPUT: a kind, a text, a NUL. In a child process they go down a pipe as
// they come; in the converter's own process they are kept until it is done.
enum RecordKind : char
{
    ReadDone = 'A',   // assimp has read the file: what follows is the converter's own work
    Said = 'O',       // a line for standard output
    Noted = 'N',      // a line for standard error, on success too
    Failed = 'E',     // the line that says why it failed
    Finished = 'W',   // the temporary file is complete; the line to print once it is OUTPUT
};

struct Report
{
    int fd = -1;          // the pipe, or -1 to keep them in `records`
    std::string records;

    void send(RecordKind kind, const std::string& text)
    {
        std::string record = std::string(1, kind) + text + '\0';
        if (fd < 0)
        {
            records += record;
            return;
        }
        for (size_t sent = 0; sent < record.size();)
        {
            ssize_t n = write(fd, record.data() + sent, record.size() - sent);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;   // the other side is gone
            sent += (size_t)n;
        }
    }
    static std::string format(const char* form, va_list args)
    {
        va_list again;
        va_copy(again, args);
        int size = vsnprintf(nullptr, 0, form, again);
        va_end(again);
        if (size <= 0)
            return "";
        std::string text((size_t)size + 1, '\0');
        vsnprintf(&text[0], text.size(), form, args);
        text.resize((size_t)size);
        return text;
    }
    PRINTF_LIKE(3, 4) void line(RecordKind kind, const char* form, ...)
    {
        va_list args;
        va_start(args, form);
        send(kind, format(form, args));
        va_end(args);
    }
    // "convert_model: " and the line that says why; returns 1, the exit status.
    PRINTF_LIKE(2, 3) int fail(const char* form, ...)
    {
        va_list args;
        va_start(args, form);
        send(Failed, "convert_model: " + format(form, args));
        va_end(args);
        return 1;
    }
    void readDone() { send(ReadDone, ""); }
};

// Lights, cameras and animations play no part in the model: they go before
// the scene is checked, so that a fault in one of them cannot refuse a
// sound mesh. (The importer still owns the scene and frees what is left.)
void dropAllButMeshes(aiScene* scene)
{
    for (unsigned int k = 0; k < scene->mNumLights; k++)
        delete scene->mLights[k];
    delete[] scene->mLights;
    scene->mLights = nullptr;
    scene->mNumLights = 0;
    for (unsigned int k = 0; k < scene->mNumCameras; k++)
        delete scene->mCameras[k];
    delete[] scene->mCameras;
    scene->mCameras = nullptr;
    scene->mNumCameras = 0;
    for (unsigned int k = 0; k < scene->mNumAnimations; k++)
        delete scene->mAnimations[k];
    delete[] scene->mAnimations;
    scene->mAnimations = nullptr;
    scene->mNumAnimations = 0;
}

// Why `input` cannot be read, or "" when it can be opened.
std::string unreadable(const char* input)
{
    struct stat st;
    if (stat(input, &st) != 0)
        return strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a model file";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";   // a pipe would hang the reader
    FILE* file = fopen(input, "rb");
    if (file == nullptr)
        return std::string("cannot be read: ") + strerror(errno);
    fclose(file);
    return "";
}

// assimp's word for why it failed, never empty, and plain about memory.
std::string assimpsReason(const Assimp::Importer& importer)
{
    std::string why = importer.GetErrorString();
    if (why == std::bad_alloc().what())
        throw std::bad_alloc();
    if (why.find_first_not_of(" \t\r\n") == std::string::npos)
        return "assimp cannot read it and gives no reason";
    return why;
}

// Reads INPUT, converts it and writes it to `fd`, the temporary file beside
// OUTPUT; what it has to say goes to `report`. 0 once the file is complete,
// 1 after a message.
int convert(bool fit, const char* up, const char* input, const char* output, int fd, Report& report)
{
    std::string why;

    // No stand-in meshes for bones: a file of nothing but a skeleton,
    // cameras or lights has no model in it. The scene is checked before
    // anything works on it, so that a broken one is a message; Triangulate
    // cuts polygons into triangles keeping their winding; SortByPType
    // leaves points and lines in meshes of their own.
    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const aiScene* scene = importer.ReadFile(input, 0);
    if (scene == nullptr)
    {
        // A reader that turns down a file of its own kind makes assimp say
        // it has no reader for the format, which sends the user off to the
        // wrong fault.
        std::string reason = assimpsReason(importer);
        const char* extension = strrchr(input, '.');
        if (reason.rfind("No suitable reader found", 0) == 0 && extension != nullptr
            && importer.IsExtensionSupported(extension))
            reason = std::string("not a ") + extension + " file that assimp can read: broken or cut short";
        return report.fail("%s: %s", input, reason.c_str());
    }
    if (scene->mNumMeshes == 0)
        return report.fail("%s: no mesh in it, nothing to convert", input);
    dropAllButMeshes(const_cast<aiScene*>(scene));
    scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure | aiProcess_Triangulate
                                         | aiProcess_SortByPType);
    report.readDone();
    if (scene == nullptr || scene->mRootNode == nullptr)
    {
        std::string reason = scene == nullptr ? assimpsReason(importer) : "it has no node tree";
        return report.fail("%s: a broken file: %s", input, reason.c_str());
    }

    std::vector<Corner> corners;
    unsigned int placed = 0;
    if (!addNodes(*scene, filesOwnAxes(*scene), corners, placed, why))
        return report.fail("%s: a broken file: %s", input, why.c_str());
    if (corners.empty())
        return report.fail("%s: no triangles to convert", input);
    // Checked as written, in float.
    Bounds read;
    for (const Corner& c : corners)
    {
        if (!std::isfinite((float)c.position.x) || !std::isfinite((float)c.position.y)
            || !std::isfinite((float)c.position.z))
            return report.fail("%s: a position is not finite", input);
        read.add(c.position);
    }
    // Pieces of one surface often come in meshes of their own (one per
    // material), so the whole model is looked at at once.
    turnClosedPiecesOutwards(corners);
    finishNormals(corners);

    std::string upAxis = up != nullptr ? up : filesUp(*scene);
    const char* upFrom = up != nullptr ? "--up" : !upAxis.empty() ? "the file's" : "the default";
    if (upAxis.empty())
        upAxis = "y";
    aiMatrix3x3 turn;
    upRotation(upAxis, turn);
    for (Corner& c : corners)
    {
        c.position = turned(turn, c.position);
        c.normal = turned(turn, c.normal);
    }

    // Points and lines were sorted into meshes of their own; only those
    // with triangles count.
    unsigned int meshes = 0;
    for (unsigned int k = 0; k < scene->mNumMeshes; k++)
        meshes += (scene->mMeshes[k]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0;
    report.line(Said, "Read %s: %u mesh%s placed %u time%s, %zu triangles, bounds %s, up %s (%s)", input,
           meshes, meshes == 1 ? "" : "es", placed, placed == 1 ? "" : "s", corners.size() / 3,
           shown(read).c_str(), upAxis.c_str(), upFrom);

    if (fit)
    {
        Bounds now;
        for (const Corner& c : corners)
            now.add(c.position);
        Vec3 size = now.max - now.min;
        double largest = std::fmax(size.x, std::fmax(size.y, size.z));
        if (!(largest > 0.0))
            return report.fail("%s: the mesh has no extent to fit", input);
        // Centred in x and z, standing on y = -1.
        Vec3 base = {(now.min.x + now.max.x) / 2, now.min.y, (now.min.z + now.max.z) / 2};
        double scale = 2.0 / largest;
        for (Corner& c : corners)
        {
            Vec3 p = c.position - base;
            // Rounding must not carry a corner past the cube.
            c.position = {std::fmax(-1.0, std::fmin(1.0, p.x * scale)),
                          std::fmax(-1.0, std::fmin(1.0, p.y * scale - 1.0)),
                          std::fmax(-1.0, std::fmin(1.0, p.z * scale))};
        }
    }

    // A copy of the descriptor: the caller closes its own.
    int copy = dup(fd);
    FILE* file = copy >= 0 ? fdopen(copy, "w") : nullptr;
    if (file == nullptr)
    {
        int error = errno;
        if (copy >= 0)
            close(copy);
        return report.fail("%s: cannot write: %s", output, strerror(error));
    }
    bool written = writeOBJ(file, corners, input);
    int error = errno;
    if (fclose(file) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (!written)
        return report.fail("%s: cannot write: %s", output, strerror(error));

    Bounds wrote;
    for (const Corner& c : corners)
        wrote.add({(float)c.position.x, (float)c.position.y, (float)c.position.z});
    report.line(Finished, "Wrote %s: %zu triangles, bounds %s%s", output, corners.size() / 3,
                shown(wrote).c_str(), fit ? " (fitted: largest extent 2, standing on y = -1)" : "");
    return 0;
}

// ---------------------------------------------------------------- OUTPUT

// Where OUTPUT is written, and what it keeps of the file it replaces.
struct Target
{
    std::string path;   // OUTPUT, or the file its symlink leads to
    bool exists = false;
    struct stat was;    // the file it replaces, when it exists
};

// Whether `output` may be written, and where; "" when it may, else why not.
// Only a regular file is ever replaced, never the input itself (by any
// name: a symlink, a hard link or another path to it all have its device
// and inode); a symlink to a regular file is written through, so the link
// stays and its target gets the model.
std::string outputTarget(const char* input, const char* output, Target& target)
{
    struct stat link;
    target = Target();
    target.path = output;
    if (lstat(output, &link) != 0)
        return errno == ENOENT ? "" : std::string("cannot write: ") + strerror(errno);
    if (stat(output, &target.was) != 0)
        return "cannot write: a symlink that leads nowhere";
    struct stat in;
    if (stat(input, &in) == 0 && in.st_dev == target.was.st_dev && in.st_ino == target.was.st_ino)
        return std::string("cannot write: it is the input file, ") + input + ", which would be lost";
    if (S_ISDIR(target.was.st_mode))
        return "cannot write: is a folder";
    if (!S_ISREG(target.was.st_mode))
        return "cannot write: not a regular file (a device, a pipe or a socket), which is never replaced";
    if (S_ISLNK(link.st_mode))
    {
        char* real = realpath(output, nullptr);
        if (real == nullptr)
            return std::string("cannot write: ") + strerror(errno);
        target.path = real;
        free(real);
    }
    target.exists = true;
    return "";
}

// The temporary file's name while it stands beside OUTPUT, for the signal
// handler to remove; and the child that reads INPUT, for it to end.
char* volatile temporaryName = nullptr;
volatile pid_t reader = 0;

// An interrupt leaves no temporary file and no reader behind, then ends
// the converter the way the signal ends any program.
extern "C" void onSignal(int signal)
{
    if (reader > 0)
        kill(reader, SIGKILL);
    if (temporaryName != nullptr)
        unlink(temporaryName);
    // The handler was reset to the default as it was called; the signal is
    // delivered again once it returns, and that ends the process.
    raise(signal);
}

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void blockEndingSignals(bool block)
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : endingSignals)
        sigaddset(&set, s);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void handleEndingSignals(void (*handler)(int))
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : endingSignals)
        sigaction(s, &action, nullptr);
}

// Makes the temporary file beside `target` (so that the rename stays on one
// file system), with the permission bits (and, where allowed, the owner)
// of the file it replaces, or what a new file gets. Its name is left in
// `temporaryName`; -1 with errno set when it cannot be made.
int makeTemporary(const Target& target)
{
    std::string pattern = target.path + ".XXXXXX";
    char* name = strdup(pattern.c_str());
    if (name == nullptr)
        return -1;
    blockEndingSignals(true);
    int fd = mkstemp(name);
    int error = errno;
    if (fd >= 0)
    {
        temporaryName = name;
        handleEndingSignals(onSignal);
        mode_t mask = umask(0);
        umask(mask);
        if (target.exists)
        {
            if (fchown(fd, target.was.st_uid, target.was.st_gid) != 0)
            {
                // Only root may give a file away; it stays the user's.
            }
            fchmod(fd, target.was.st_mode & 07777);
        }
        else
            fchmod(fd, 0666 & ~mask);   // mkstemp makes it private
    }
    else
        free(name);
    blockEndingSignals(false);
    errno = error;
    return fd;
}

// Forgets the temporary file, removing it first unless it has become
// OUTPUT; signals wait meanwhile.
void dropTemporary(bool remove)
{
    blockEndingSignals(true);
    char* name = temporaryName;
    temporaryName = nullptr;
    if (name != nullptr && remove)
        unlink(name);
    free(name);
    blockEndingSignals(false);
}

// ---------------------------------------------------------------- the reader

struct Job
{
    bool fit;
    const char* up;
    const char* input;
    const char* output;
    int fd;   // the temporary file
    Report* report;
    int status = 1;
};

// assimp's readers recurse once per level of a node tree, and a file may
// nest its nodes a hundred thousand deep: the reading runs on a thread with
// a stack of this size (or a quarter of the memory cap, if that is less).
const size_t readerStack = (size_t)512 << 20;

void* runJob(void* argument)
{
    Job& job = *static_cast<Job*>(argument);
    try
    {
        job.status = convert(job.fit, job.up, job.input, job.output, job.fd, *job.report);
    }
    catch (const std::bad_alloc&)
    {
        if (capped)
            job.status = job.report->fail(
                "%s: out of memory: it needs more than %g GiB (--max-memory GIB allows more, 0 for no "
                "cap)",
                job.input, maxMemory);
        else
            job.status = job.report->fail("%s: out of memory", job.input);
    }
    return nullptr;
}

// The whole job, with the memory cap in force and a large stack.
int readJob(Job& job)
{
    // A system that refuses the cap still gets its model, with a word.
    if (!capMemory(maxMemory))
        job.report->line(Noted, "convert_model: converting without a memory cap: %s", strerror(errno));
    size_t stack = readerStack;
    if (capped && maxMemory * (1 << 30) / 4 < stack)
        stack = (size_t)(maxMemory * (1 << 30) / 4);
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = pthread_attr_init(&attributes) == 0
                   && pthread_attr_setstacksize(&attributes, std::max(stack, (size_t)PTHREAD_STACK_MIN)) == 0
                   && pthread_create(&thread, &attributes, runJob, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(thread, nullptr);
    else
        runJob(&job);   // on this thread's own stack
    return job.status;
}

// What the records of a reader said, and what of it is printed at once.
struct Heard
{
    bool readDone = false;
    std::string failed, finished;
    std::string pending;   // a record not complete yet
};

void hear(Heard& heard, const char* data, size_t size)
{
    heard.pending.append(data, size);
    size_t end;
    while ((end = heard.pending.find('\0')) != std::string::npos)
    {
        std::string text = heard.pending.substr(1, end - 1);
        switch (heard.pending[0])
        {
        case ReadDone:
            heard.readDone = true;
            break;
        case Said:
            printf("%s\n", text.c_str());
            fflush(stdout);
            break;
        case Noted:
            fprintf(stderr, "%s\n", text.c_str());
            break;
        case Failed:
            heard.failed = text;
            break;
        case Finished:
            heard.finished = text;
            break;
        }
        heard.pending.erase(0, end + 1);
    }
}

std::string signalName(int signal)
{
    static const struct
    {
        int number;
        const char* name;
    } names[] = {{SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"},
                 {SIGILL, "SIGILL"},   {SIGKILL, "SIGKILL"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},
                 {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}};
    for (const auto& n : names)
        if (n.number == signal)
            return n.name;
    return "signal " + std::to_string(signal);
}

double timeLimit = 60;   // seconds; 0 for none

double secondsSince(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
}

// Why the reader failed without saying so itself (a crash, a hang), in
// the converter's line; "" when it said what it had to.
std::string unsaid(const char* input, const Heard& heard, bool timedOut, int status)
{
    char line[512];
    if (timedOut)
        snprintf(line, sizeof line,
                 heard.readDone ? "%s: converting it took more than %g s (--time-limit SECONDS allows more, 0 for none)"
                                : "%s: assimp gave no answer in %g s (--time-limit SECONDS allows more, 0 for none)",
                 input, timeLimit);
    else if (WIFSIGNALED(status) && !heard.readDone)
        snprintf(line, sizeof line,
                 "%s: assimp crashed while reading it (%s): the file is damaged or uses a part of the format "
                 "that assimp cannot read",
                 input, signalName(WTERMSIG(status)).c_str());
    else if (WIFSIGNALED(status))
        snprintf(line, sizeof line, "%s: the converter crashed while converting it (%s)", input,
                 signalName(WTERMSIG(status)).c_str());
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !heard.finished.empty())
        return "";
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && !heard.failed.empty())
        return "";
    else
        snprintf(line, sizeof line, "%s: the reader ended with status %d and no word of why", input,
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return std::string("convert_model: ") + line;
}

#ifndef _WIN32
// Reads INPUT in a child process, so that a crash, an abort or a hang in
// assimp ends only the child: the converter is left to say so and to keep
// OUTPUT as it was. The child's own standard error (where the C library
// reports a corrupted heap) is dropped; what it has to say comes back as
// records. 0 when the temporary file is complete, else 1 once the reason
// is printed.
int readApart(Job& job, Heard& heard)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
    {
        fprintf(stderr, "convert_model: %s: cannot start the reader: %s\n", job.input, strerror(errno));
        return 1;
    }
    fflush(stdout);
    fflush(stderr);
    blockEndingSignals(true);
    pid_t pid = fork();
    if (pid == 0)
    {
        handleEndingSignals(SIG_DFL);
        blockEndingSignals(false);
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGKILL);   // never outlives the converter
#endif
        close(pipeFds[0]);
#ifndef GLOWFIELD_SANITIZED
        // A sanitizer's report is the point of a sanitizer build: it stays.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 2);
        setenv("LIBC_FATAL_STDERR_", "1", 1);   // not the terminal either
#endif
        Report report;
        report.fd = pipeFds[1];
        job.report = &report;
        int status = readJob(job);
        fflush(stdout);
        exit(status);
    }
    int error = errno;
    if (pid > 0)
        reader = pid;
    blockEndingSignals(false);
    close(pipeFds[1]);
    if (pid < 0)
    {
        close(pipeFds[0]);
        fprintf(stderr, "convert_model: %s: cannot start the reader: %s\n", job.input, strerror(error));
        return 1;
    }

    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    auto msLeft = [&]() {
        return timeLimit > 0 ? (int)std::max(0.0, std::ceil((timeLimit - secondsSince(start)) * 1000)) : -1;
    };
    bool timedOut = false, listening = true;
    while (listening && !timedOut)
    {
        pollfd p = {pipeFds[0], POLLIN, 0};
        int ready = poll(&p, 1, msLeft());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
        {
            timedOut = true;
            break;
        }
        char data[4096];
        ssize_t n = ::read(pipeFds[0], data, sizeof data);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            listening = false;
        else
            hear(heard, data, (size_t)n);
    }
    close(pipeFds[0]);
    // The pipe closes as the child exits; it may still take a moment.
    int status = 0;
    while (!timedOut && waitpid(pid, &status, WNOHANG) == 0)
    {
        if (msLeft() == 0)
            timedOut = true;
        else
            poll(nullptr, 0, 5);
    }
    if (timedOut)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    reader = 0;
    std::string why = unsaid(job.input, heard, timedOut, status);
    if (!why.empty())
    {
        fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    return heard.finished.empty() ? 1 : 0;
}
#endif

// The same in the converter's own process, where there is no fork (a
// Windows build): a crash or a hang in assimp is the converter's own.
[[maybe_unused]] int readHere(Job& job, Heard& heard)
{
    Report report;
    job.report = &report;
    int status = readJob(job);
    hear(heard, report.records.data(), report.records.size());
    return status == 0 && !heard.finished.empty() ? 0 : 1;
}

int usage()
{
    fprintf(stderr, "usage: convert_model [--fit] [--up AXIS] [--max-memory GIB] [--time-limit SECONDS] "
                    "INPUT OUTPUT.obj\n");
    return 2;
}

// A number of seconds, 0 or more, as the whole of `text`.
bool readSeconds(const char* text, double& seconds)
{
    char* end = nullptr;
    double value = strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0 && value < 1e9))
        return false;
    seconds = value;
    return true;
}

int convertFile(bool fit, const char* up, const char* input, const char* output)
{
    std::string why = unreadable(input);
    if (!why.empty())
    {
        fprintf(stderr, "convert_model: %s: %s\n", input, why.c_str());
        return 1;
    }
    Target target;
    why = outputTarget(input, output, target);
    if (!why.empty())
    {
        fprintf(stderr, "convert_model: %s: %s\n", output, why.c_str());
        return 1;
    }
    int fd = makeTemporary(target);
    if (fd < 0)
    {
        fprintf(stderr, "convert_model: %s: cannot write: %s\n", output, strerror(errno));
        return 1;
    }

    Job job = {fit, up, input, output, fd, nullptr};
    Heard heard;
#ifdef _WIN32
    int status = readHere(job, heard);
#else
    int status = readApart(job, heard);
#endif
    close(fd);
    if (status != 0)
    {
        if (!heard.failed.empty())
            fprintf(stderr, "%s\n", heard.failed.c_str());
        dropTemporary(true);
        return 1;
    }

    // OUTPUT is looked at again: it may have changed while the model was
    // read. Signals wait while the file takes its place.
    Target now;
    why = outputTarget(input, output, now);
    if (why.empty() && now.path != target.path)
        why = "cannot write: it changed while the model was read";
    blockEndingSignals(true);
    if (why.empty() && rename(temporaryName, target.path.c_str()) != 0)
        why = std::string("cannot write: ") + strerror(errno);
    dropTemporary(!why.empty());
    blockEndingSignals(false);
    if (!why.empty())
    {
        fprintf(stderr, "convert_model: %s: %s\n", output, why.c_str());
        return 1;
    }
    printf("%s\n", heard.finished.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool fit = false;
    const char* up = nullptr;
    std::vector<const char*> paths;
    for (int k = 1; k < argc; k++)
    {
        aiMatrix3x3 turn;
        if (strcmp(argv[k], "--fit") == 0)
            fit = true;
        else if (strcmp(argv[k], "--up") == 0 && k + 1 < argc && upRotation(argv[k + 1], turn))
            up = argv[++k];
        else if (strcmp(argv[k], "--max-memory") == 0 && k + 1 < argc
                 && readGiB(argv[k + 1], maxMemory))
            k++;
        else if (strcmp(argv[k], "--time-limit") == 0 && k + 1 < argc
                 && readSeconds(argv[k + 1], timeLimit))
            k++;
        else if (strcmp(argv[k], "--up") == 0)
        {
            fprintf(stderr, "convert_model: --up takes x, y, z, -x, -y or -z\n");
            return usage();
        }
        else if (strcmp(argv[k], "--max-memory") == 0)
        {
            fprintf(stderr, "convert_model: --max-memory takes a number of GiB, 0 for no cap\n");
            return usage();
        }
        else if (strcmp(argv[k], "--time-limit") == 0)
        {
            fprintf(stderr, "convert_model: --time-limit takes a number of seconds, 0 for none\n");
            return usage();
        }
        else if (argv[k][0] == '-' && argv[k][1] != '\0')
            return usage();
        else
            paths.push_back(argv[k]);
    }
    if (paths.size() != 2)
        return usage();
    return convertFile(fit, up, paths[0], paths[1]);
}
