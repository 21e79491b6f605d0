// convert_model.cpp: turns any mesh file that assimp reads into an OBJ file that Glowfield reads.
//
//   convert_model [--fit] [--up AXIS] [--max-memory GIB] INPUT OUTPUT.obj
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
// --max-memory GIB caps the converter's address space (default 4 GiB; 0 for
// no cap) so that a file that claims absurd sizes fails in seconds instead
// of taking the machine's memory. A sanitizer build reserves terabytes of
// address space of its own, so there the cap is not set.
//
// It prints what it read and what it wrote. On any error it prints why,
// exits 1 (2 for a wrong command line) and leaves OUTPUT untouched: the file
// is written under a temporary name beside it and renamed only once it is
// complete.
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <map>
#include <new>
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

// Every mesh that `node` and the nodes below it place; false (with `why`)
// on a node tree that names no node or a mesh that is not there.
bool addNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
             std::vector<Corner>& corners, unsigned int& placed, std::string& why)
{
    aiMatrix4x4 transform = parent * node.mTransformation;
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
    for (unsigned int k = 0; k < node.mNumChildren; k++)
    {
        if (node.mChildren == nullptr || node.mChildren[k] == nullptr)
        {
            why = "its node tree has a missing node";
            return false;
        }
        if (!addNode(scene, *node.mChildren[k], transform, corners, placed, why))
            return false;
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

int usage()
{
    fprintf(stderr, "usage: convert_model [--fit] [--up AXIS] [--max-memory GIB] INPUT OUTPUT.obj\n");
    return 2;
}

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

int convert(bool fit, const char* up, const char* input, const char* output)
{
    std::string why = unreadable(input);
    if (!why.empty())
    {
        fprintf(stderr, "convert_model: %s: %s\n", input, why.c_str());
        return 1;
    }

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
        fprintf(stderr, "convert_model: %s: %s\n", input, reason.c_str());
        return 1;
    }
    if (scene->mNumMeshes == 0)
    {
        fprintf(stderr, "convert_model: %s: no mesh in it, nothing to convert\n", input);
        return 1;
    }
    dropAllButMeshes(const_cast<aiScene*>(scene));
    scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure | aiProcess_Triangulate
                                         | aiProcess_SortByPType);
    if (scene == nullptr || scene->mRootNode == nullptr)
    {
        std::string reason = scene == nullptr ? assimpsReason(importer) : "it has no node tree";
        fprintf(stderr, "convert_model: %s: a broken file: %s\n", input, reason.c_str());
        return 1;
    }

    std::vector<Corner> corners;
    unsigned int placed = 0;
    if (!addNode(*scene, *scene->mRootNode, filesOwnAxes(*scene), corners, placed, why))
    {
        fprintf(stderr, "convert_model: %s: a broken file: %s\n", input, why.c_str());
        return 1;
    }
    if (corners.empty())
    {
        fprintf(stderr, "convert_model: %s: no triangles to convert\n", input);
        return 1;
    }
    // Checked as written, in float.
    Bounds read;
    for (const Corner& c : corners)
    {
        if (!std::isfinite((float)c.position.x) || !std::isfinite((float)c.position.y)
            || !std::isfinite((float)c.position.z))
        {
            fprintf(stderr, "convert_model: %s: a position is not finite\n", input);
            return 1;
        }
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
    printf("Read %s: %u mesh%s placed %u time%s, %zu triangles, bounds %s, up %s (%s)\n", input,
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
        {
            fprintf(stderr, "convert_model: %s: the mesh has no extent to fit\n", input);
            return 1;
        }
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

    // Written beside OUTPUT, so that the rename stays on one file system.
    std::string temporary = std::string(output) + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    // mkstemp makes it private; the result gets what a new file gets.
    mode_t mask = umask(0);
    umask(mask);
    if (fd >= 0)
        fchmod(fd, 0666 & ~mask);
    FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (file == nullptr)
    {
        fprintf(stderr, "convert_model: %s: cannot write: %s\n", output, strerror(errno));
        if (fd >= 0)
        {
            close(fd);
            unlink(name.data());
        }
        return 1;
    }
    bool written = writeOBJ(file, corners, input);
    int error = errno;
    if (fclose(file) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (!written || rename(name.data(), output) != 0)
    {
        if (written)
            error = errno;
        fprintf(stderr, "convert_model: %s: cannot write: %s\n", output, strerror(error));
        unlink(name.data());
        return 1;
    }

    Bounds wrote;
    for (const Corner& c : corners)
        wrote.add({(float)c.position.x, (float)c.position.y, (float)c.position.z});
    printf("Wrote %s: %zu triangles, bounds %s%s\n", output, corners.size() / 3,
           shown(wrote).c_str(), fit ? " (fitted: largest extent 2, standing on y = -1)" : "");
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
        else if (argv[k][0] == '-' && argv[k][1] != '\0')
            return usage();
        else
            paths.push_back(argv[k]);
    }
    if (paths.size() != 2)
        return usage();
    // A system that refuses the cap still gets its model, with a word.
    if (!capMemory(maxMemory))
        fprintf(stderr, "convert_model: converting without a memory cap: %s\n", strerror(errno));
    try
    {
        return convert(fit, up, paths[0], paths[1]);
    }
    catch (const std::bad_alloc&)
    {
        if (capped)
            fprintf(stderr,
                    "convert_model: %s: out of memory: it needs more than %g GiB (--max-memory "
                    "GIB allows more, 0 for no cap)\n",
                    paths[0], maxMemory);
        else
            fprintf(stderr, "convert_model: %s: out of memory\n", paths[0]);
        return 1;
    }
}
