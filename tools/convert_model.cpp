// convert_model.cpp: turns any mesh file that assimp reads into an OBJ file that Glowfield reads.
//
//   convert_model [--fit] INPUT OUTPUT.obj
//
// Every mesh that the scene's nodes place is written with its node's
// transform applied (normals by the inverse transpose), cut into triangles;
// points and lines are dropped. Normals come from the file, or are made
// smooth (averaged over the faces that meet at a position) where a mesh has
// none, and all are written at unit length. Texture coordinates are the
// file's first set, or 0 0. The output uses only what loadOBJ accepts:
// "v x y z", "vt u v", "vn x y z" and "f a/b/c a/b/c a/b/c", corners in the
// order the input gives them, so the winding is kept.
//
// --fit centres the mesh on the origin and scales it uniformly so that it
// fills [-1, 1]^3, touching it on its largest axis: the size of the demo's
// own models.
//
// It prints what it read and what it wrote. On any error it prints assimp's
// or its own message, exits 1 (2 for a wrong command line) and leaves
// OUTPUT untouched: the file is written under a temporary name beside it
// and renamed only once it is complete.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <map>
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

// The triangles of `mesh` placed by `transform`, appended to `corners`.
// A mesh without normals gets smooth ones: at each position, the sum of
// the unit normals of the triangles that meet there, each weighted by the
// triangle's angle at that corner, so that how a polygon was cut into
// triangles does not tilt it. (assimp's own smoothing gives a mesh whose
// corners share vertices the normal of just one of their faces.)
void addMesh(const aiMesh& mesh, const aiMatrix4x4& transform, std::vector<Corner>& corners)
{
    aiMatrix4x4 normalTransform = transform;
    normalTransform.Inverse().Transpose();
    const aiVector3D* uvs = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0] : nullptr;
    std::vector<Corner> mine;
    std::vector<Vec3> faceNormals;
    for (unsigned int f = 0; f < mesh.mNumFaces; f++)
    {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3)
            continue;   // a point or a line
        for (int k = 0; k < 3; k++)
        {
            unsigned int i = face.mIndices[k];
            Corner c;
            c.position = apply(transform, mesh.mVertices[i], 1.0);
            c.u = uvs != nullptr ? uvs[i].x : 0.0;
            c.v = uvs != nullptr ? uvs[i].y : 0.0;
            c.normal = mesh.HasNormals() ? apply(normalTransform, mesh.mNormals[i], 0.0)
                                         : Vec3{0.0, 0.0, 0.0};
            mine.push_back(c);
        }
        const Corner* c = &mine[mine.size() - 3];
        faceNormals.push_back(cross(c[1].position - c[0].position, c[2].position - c[0].position));
    }

    if (!mesh.HasNormals())
    {
        std::map<std::array<double, 3>, Vec3> sums;
        for (size_t k = 0; k < mine.size(); k++)
        {
            Vec3 n, e1, e2;
            const Vec3& p = mine[k].position;
            size_t first = k - k % 3;
            if (!normalised(faceNormals[k / 3], n)
                || !normalised(mine[first + (k + 1) % 3].position - p, e1)
                || !normalised(mine[first + (k + 2) % 3].position - p, e2))
                continue;   // a degenerate triangle adds nothing
            double cosine = e1.x * e2.x + e1.y * e2.y + e1.z * e2.z;
            double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, cosine)));
            Vec3& sum = sums[{p.x, p.y, p.z}];
            sum = {sum.x + angle * n.x, sum.y + angle * n.y, sum.z + angle * n.z};
        }
        for (Corner& c : mine)
            c.normal = sums[{c.position.x, c.position.y, c.position.z}];
    }

    // A normal that has no direction (where faces cancel out, or from a
    // degenerate triangle) becomes its face's, or +z when that has none.
    for (size_t k = 0; k < mine.size(); k++)
    {
        if (normalised(mine[k].normal, mine[k].normal))
            continue;
        if (!normalised(faceNormals[k / 3], mine[k].normal))
            mine[k].normal = {0.0, 0.0, 1.0};
    }
    corners.insert(corners.end(), mine.begin(), mine.end());
}

// Every mesh that `node` and the nodes below it place.
void addNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
             std::vector<Corner>& corners, unsigned int& placed)
{
    aiMatrix4x4 transform = parent * node.mTransformation;
    for (unsigned int k = 0; k < node.mNumMeshes; k++)
    {
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[k]];
        if (mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)
            placed++;
        addMesh(mesh, transform, corners);
    }
    for (unsigned int k = 0; k < node.mNumChildren; k++)
        addNode(scene, *node.mChildren[k], transform, corners, placed);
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
    fprintf(stderr, "usage: convert_model [--fit] INPUT OUTPUT.obj\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    bool fit = false;
    std::vector<const char*> paths;
    for (int k = 1; k < argc; k++)
    {
        if (strcmp(argv[k], "--fit") == 0)
            fit = true;
        else if (argv[k][0] == '-' && argv[k][1] != '\0')
            return usage();
        else
            paths.push_back(argv[k]);
    }
    if (paths.size() != 2)
        return usage();
    const char* input = paths[0];
    const char* output = paths[1];

    // Triangulate cuts polygons into triangles keeping their winding;
    // SortByPType leaves points and lines in meshes of their own.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(input, aiProcess_Triangulate | aiProcess_SortByPType);
    if (scene == nullptr || scene->mRootNode == nullptr)
    {
        fprintf(stderr, "convert_model: %s: %s\n", input, importer.GetErrorString());
        return 1;
    }

    std::vector<Corner> corners;
    unsigned int placed = 0;
    addNode(*scene, *scene->mRootNode, aiMatrix4x4(), corners, placed);
    if (corners.empty())
    {
        fprintf(stderr, "convert_model: %s: no triangles to convert\n", input);
        return 1;
    }
    Bounds read;
    for (const Corner& c : corners)
    {
        if (!std::isfinite(c.position.x) || !std::isfinite(c.position.y)
            || !std::isfinite(c.position.z))
        {
            fprintf(stderr, "convert_model: %s: a position is not finite\n", input);
            return 1;
        }
        read.add(c.position);
    }
    // Points and lines were sorted into meshes of their own; only those
    // with triangles count.
    unsigned int meshes = 0;
    for (unsigned int k = 0; k < scene->mNumMeshes; k++)
        meshes += (scene->mMeshes[k]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0;
    printf("Read %s: %u mesh%s placed %u time%s, %zu triangles, bounds %s\n", input, meshes,
           meshes == 1 ? "" : "es", placed, placed == 1 ? "" : "s", corners.size() / 3,
           shown(read).c_str());

    if (fit)
    {
        Vec3 size = read.max - read.min;
        double largest = std::fmax(size.x, std::fmax(size.y, size.z));
        if (!(largest > 0.0))
        {
            fprintf(stderr, "convert_model: %s: the mesh has no extent to fit\n", input);
            return 1;
        }
        Vec3 centre = {(read.min.x + read.max.x) / 2, (read.min.y + read.max.y) / 2,
                       (read.min.z + read.max.z) / 2};
        double scale = 2.0 / largest;
        for (Corner& c : corners)
        {
            Vec3 p = c.position - centre;
            // Rounding must not carry a corner past the cube.
            c.position = {std::fmax(-1.0, std::fmin(1.0, p.x * scale)),
                          std::fmax(-1.0, std::fmin(1.0, p.y * scale)),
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
           shown(wrote).c_str(), fit ? " (fitted to the cube [-1, 1]^3)" : "");
    return 0;
}
