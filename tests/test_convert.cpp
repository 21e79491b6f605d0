// SPDX-License-Identifier: MIT
// The model converter, the real build/convert_model run on the files in
// convert/ and on the demo's models: what it writes must load with loadOBJ,
// with as many triangles and the same bounds as assimp itself finds (the
// node transforms applied by assimp's own PreTransformVertices step), unit
// normals and texture coordinates kept; every triangle faces out, under a
// mirroring node, with inverted file normals or an inward winding; --up
// and the file's own up axis turn the model; --fit stands it on y = -1;
// and a failure (no mesh, a broken file, too much memory, a hang) says why
// in one line and leaves OUTPUT as it was; the input, and anything but a
// regular file, is never written over, and an interrupt leaves nothing.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "convert_run.h"
#include "objloader.h"
#include "obj_child.h"

using namespace vmath;
using namespace convert_run;

namespace
{

std::string fixture(const std::string& name)
{
    return std::string(GLOWFIELD_TESTS_DIR) + "/convert/" + name;
}

struct Box
{
    double min[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double max[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};

    void add(const float* p)
    {
        for (int k = 0; k < 3; k++)
        {
            min[k] = std::min(min[k], (double)p[k]);
            max[k] = std::max(max[k], (double)p[k]);
        }
    }
    double largest() const
    {
        return std::max({max[0] - min[0], max[1] - min[1], max[2] - min[2]});
    }
};

// What assimp makes of a file by its own means: the triangles with the node
// transforms baked in, and the box around their corners.
struct Oracle
{
    size_t triangles = 0;
    Box box;
    // The side each triangle faces, by its corners' positions: where the
    // file has normals, their sum (assimp carries them through mirrors
    // right, though not the winding), else the side its winding gives.
    std::vector<std::pair<std::array<float, 9>, vec3>> fronts;

    // The front of the triangle with these corners, to within rounding;
    // null when the file has no such triangle.
    const vec3* frontOf(const std::array<float, 9>& key) const
    {
        double tolerance = 1e-6 * std::max(1.0, box.largest());
        for (const auto& f : fronts)
        {
            bool same = true;
            for (int k = 0; k < 9; k++)
                same = same && std::fabs(f.first[k] - key[k]) <= tolerance;
            if (same)
                return &f.second;
        }
        return nullptr;
    }
};

// Triangle corners as a key that does not depend on their order.
std::array<float, 9> cornersKey(const float* a, const float* b, const float* c)
{
    std::array<std::array<float, 3>, 3> p = {{{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}}};
    std::sort(p.begin(), p.end());
    return {p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2]};
}

vec3 triangleNormal(const float* a, const float* b, const float* c)
{
    float e1[3], e2[3];
    for (int k = 0; k < 3; k++)
    {
        e1[k] = b[k] - a[k];
        e2[k] = c[k] - a[k];
    }
    return vec3(e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                e1[0] * e2[1] - e1[1] * e2[0]);
}

Oracle assimpOracle(const std::string& path)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_PreTransformVertices);
    Oracle o;
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    if (scene == nullptr)
        return o;
    for (unsigned int m = 0; m < scene->mNumMeshes; m++)
    {
        const aiMesh& mesh = *scene->mMeshes[m];
        for (unsigned int f = 0; f < mesh.mNumFaces; f++)
        {
            if (mesh.mFaces[f].mNumIndices != 3)
                continue;
            o.triangles++;
            const unsigned int* i = mesh.mFaces[f].mIndices;
            const float* p[3];
            for (int k = 0; k < 3; k++)
            {
                p[k] = &mesh.mVertices[i[k]].x;
                o.box.add(p[k]);
            }
            vec3 front = triangleNormal(p[0], p[1], p[2]);
            if (mesh.HasNormals())
                for (int c = 0; c < 3; c++)
                    front[c] = mesh.mNormals[i[0]][c] + mesh.mNormals[i[1]][c] + mesh.mNormals[i[2]][c];
            o.fronts.push_back({cornersKey(p[0], p[1], p[2]), front});
        }
    }
    return o;
}

// An OBJ file through the program's own reader.
Arrays load(const std::string& path)
{
    Arrays a;
    EXPECT_TRUE(loadOBJ(path.c_str(), a.vertices, a.uvs, a.normals)) << path;
    return a;
}

Box boxOf(const Arrays& a)
{
    Box b;
    for (const vec4& v : a.vertices)
        b.add(&v[0]);
    return b;
}

// The normal that triangle `t`'s corner order gives, unnormalised.
vec3 faceNormal(const Arrays& a, size_t t)
{
    return triangleNormal(&a.vertices[3 * t][0], &a.vertices[3 * t + 1][0], &a.vertices[3 * t + 2][0]);
}

float dot3(const vec3& a, const vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool samePosition(const vec4& a, const vec4& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// One file of each family the converter meets.
const char* const inputs[] = {
    "tent_positions_only.obj",          // "f v" quads and triangles, no normals
    "two_objects_position_normal.obj",  // "f v//vn", two objects, a quad
    "square.stl",                       // facets with their normals
    "box_quads.ply",                    // quads with texture coordinates
    "placed_twice.gltf",                // one mesh placed by two nodes under a third
    "mirrored.gltf",                    // boxes and a square under mirroring nodes
};

class Converts : public ::testing::TestWithParam<const char*>
{
};

std::string caseName(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!isalnum((unsigned char)c))
            c = '_';
    return name;
}

TEST_P(Converts, LoadsWithAssimpsTrianglesAndBounds)
{
    Folder folder;
    std::string output = folder / "out.obj";
    Outcome run = convert({fixture(GetParam()), output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Oracle oracle = assimpOracle(fixture(GetParam()));
    ASSERT_GT(oracle.triangles, 0u);
    EXPECT_NE(run.out.find(std::to_string(oracle.triangles) + " triangles"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Wrote " + output), std::string::npos) << run.out;

    Arrays a = load(output);
    EXPECT_EQ(a.vertices.size(), 3 * oracle.triangles);
    Box box = boxOf(a);
    double tolerance = 1e-6 * std::max(1.0, oracle.box.largest());
    for (int k = 0; k < 3; k++)
    {
        EXPECT_NEAR(box.min[k], oracle.box.min[k], tolerance) << "axis " << k;
        EXPECT_NEAR(box.max[k], oracle.box.max[k], tolerance) << "axis " << k;
    }
    for (size_t k = 0; k < a.normals.size(); k++)
        EXPECT_NEAR(length(a.normals[k]), 1.0f, 1e-6f) << "corner " << k;
    // Every file here means the side it gives, so each triangle faces
    // that way, and its normals with it.
    for (size_t t = 0; t < a.vertices.size() / 3; t++)
    {
        const vec3* front = oracle.frontOf(
            cornersKey(&a.vertices[3 * t][0], &a.vertices[3 * t + 1][0], &a.vertices[3 * t + 2][0]));
        ASSERT_NE(front, nullptr) << "triangle " << t << " is not in the file";
        EXPECT_GT(dot3(faceNormal(a, t), *front), 0.0f) << "triangle " << t;
        for (size_t k = 0; k < 3; k++)
            EXPECT_GT(dot3(faceNormal(a, t), a.normals[3 * t + k]), 0.0f)
                << "triangle " << t << " corner " << k;
    }
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"out.obj"});
}

// Largest extent 2, centred in x and z, the lowest point on y = -1: where
// the demo's own models stand on the table.
TEST_P(Converts, FitStandsOnTheTable)
{
    Folder folder;
    std::string output = folder / "fit.obj";
    Outcome run = convert({"--fit", fixture(GetParam()), output});
    ASSERT_EQ(run.status, 0) << run.err;
    Arrays a = load(output);
    ASSERT_FALSE(a.vertices.empty());
    Box box = boxOf(a);
    EXPECT_NEAR(box.largest(), 2.0, 1e-6);
    EXPECT_EQ(box.min[1], -1.0);
    EXPECT_LE(box.max[1], 1.0);
    for (int k : {0, 2})
    {
        EXPECT_GE(box.min[k], -1.0);
        EXPECT_LE(box.max[k], 1.0);
        EXPECT_NEAR(box.min[k], -box.max[k], 1e-6) << "axis " << k << " is not centred";
    }
    // The same shape: the fitted box is the unfitted one scaled evenly.
    Box original = assimpOracle(fixture(GetParam())).box;
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR((box.max[k] - box.min[k]) / 2.0,
                    (original.max[k] - original.min[k]) / original.largest(), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Families, Converts, ::testing::ValuesIn(inputs), caseName);

// Normals the file gives are carried with their faces through the node
// transforms: in these files every face is flat and its normal stands
// square on it, so it still must after a turn and an uneven stretch.
TEST(Convert, FileNormalsStaySquareOnTheirFaces)
{
    Folder folder;
    for (const char* input : {"placed_twice.gltf", "square.stl", "two_objects_position_normal.obj"})
    {
        SCOPED_TRACE(input);
        ASSERT_EQ(convert({fixture(input), folder / "out.obj"}).status, 0);
        Arrays a = load(folder / "out.obj");
        ASSERT_FALSE(a.vertices.empty());
        for (size_t t = 0; t < a.vertices.size() / 3; t++)
        {
            vec3 n = faceNormal(a, t);
            vec3 unit = n / length(n);
            for (size_t k = 0; k < 3; k++)
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(a.normals[3 * t + k][c], unit[c], 1e-5f)
                        << "triangle " << t << " corner " << k;
        }
    }
}

// Where the file has no normals, each position gets one normal shared by
// all its corners: at the tent's ridge that is the slopes' average, which
// points straight up between them (and out of the gable).
TEST(Convert, MissingNormalsAreSmooth)
{
    Folder folder;
    ASSERT_EQ(convert({fixture("tent_positions_only.obj"), folder / "tent.obj"}).status, 0);
    Arrays a = load(folder / "tent.obj");
    int ridge = 0;
    for (size_t i = 0; i < a.vertices.size(); i++)
    {
        for (size_t j = 0; j < a.vertices.size(); j++)
        {
            if (!samePosition(a.vertices[i], a.vertices[j]))
                continue;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a.normals[i][k], a.normals[j][k], 1e-6f) << i << " " << j;
        }
        if (a.vertices[i][1] == 1.0f)
        {
            ridge++;
            EXPECT_NEAR(a.normals[i][0], 0.0f, 1e-6f);
            EXPECT_GT(a.normals[i][1], 0.0f);
        }
    }
    EXPECT_GT(ridge, 0);
}

// The file's first texture coordinate set goes through (loadOBJ gives v
// negated); a file without any gets 0 0.
TEST(Convert, TextureCoordinatesAreTheFilesOrZero)
{
    Folder folder;
    ASSERT_EQ(convert({fixture("box_quads.ply"), folder / "box.obj"}).status, 0);
    Arrays box = load(folder / "box.obj");
    // Each corner looked up among the file's own vertices (x y z s t).
    const float file[8][5] = {{0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {2, 1, 0, 1, 1}, {0, 1, 0, 0, 1},
                              {0, 0, 4, 0, 0}, {2, 0, 4, 1, 0}, {2, 1, 4, 1, 1}, {0, 1, 4, 0, 1}};
    ASSERT_EQ(box.vertices.size(), 36u);
    for (size_t k = 0; k < box.vertices.size(); k++)
    {
        const float* match = nullptr;
        for (const float* v : file)
            if (samePosition(vec4(v[0], v[1], v[2], 1.0f), box.vertices[k]))
                match = v;
        ASSERT_NE(match, nullptr) << "corner " << k;
        EXPECT_EQ(box.uvs[k][0], match[3]) << "corner " << k;
        EXPECT_EQ(box.uvs[k][1], -match[4]) << "corner " << k;
    }

    ASSERT_EQ(convert({fixture("square.stl"), folder / "square.obj"}).status, 0);
    for (const vec2& uv : load(folder / "square.obj").uvs)
        EXPECT_TRUE(uv[0] == 0.0f && uv[1] == 0.0f);
}

// The demo's own models come back as they were, corner for corner: the
// same positions, texture coordinates and normals in the same order.
TEST(Convert, DemoModelsSurviveARoundTrip)
{
    Folder folder;
    for (const char* model : {"cube", "sphere", "octahedron", "half_circle", "cylinder"})
    {
        SCOPED_TRACE(model);
        std::string input = std::string(GLOWFIELD_SOURCE_DIR) + "/models/" + model + ".obj";
        std::string output = folder / (std::string(model) + ".obj");
        Outcome run = convert({input, output});
        ASSERT_EQ(run.status, 0) << run.err;
        Arrays want = load(input), got = load(output);
        ASSERT_EQ(got.vertices.size(), want.vertices.size());
        for (size_t k = 0; k < want.vertices.size(); k++)
        {
            for (int c = 0; c < 4; c++)
                ASSERT_NEAR(got.vertices[k][c], want.vertices[k][c], 1e-6f) << "corner " << k;
            for (int c = 0; c < 2; c++)
                ASSERT_NEAR(got.uvs[k][c], want.uvs[k][c], 1e-6f) << "corner " << k;
            for (int c = 0; c < 3; c++)
                ASSERT_NEAR(got.normals[k][c], want.normals[k][c], 1e-5f) << "corner " << k;
        }
    }
}

// Pieces of the output: triangles that share a corner position, so that a
// closed shape is one piece and a lone face another.
std::vector<std::vector<size_t>> piecesOf(const Arrays& a)
{
    size_t triangles = a.vertices.size() / 3;
    std::vector<size_t> root(triangles);
    for (size_t t = 0; t < triangles; t++)
        root[t] = t;
    auto find = [&root](size_t t) {
        while (root[t] != t)
            t = root[t];
        return t;
    };
    for (size_t i = 0; i < a.vertices.size(); i++)
        for (size_t j = 0; j < i; j++)
            if (samePosition(a.vertices[i], a.vertices[j]))
                root[find(i / 3)] = find(j / 3);
    std::map<size_t, std::vector<size_t>> pieces;
    for (size_t t = 0; t < triangles; t++)
        pieces[find(t)].push_back(t);
    std::vector<std::vector<size_t>> list;
    for (const auto& p : pieces)
        list.push_back(p.second);
    return list;
}

// Files whose sides are wrong, and a Z-up box. Each solid piece here is
// convex, so facing out means facing away from its centre; each flat piece
// must face `flatFront`: an open surface keeps the front its winding
// gives, turned by the placement.
struct FacingCase
{
    const char* file;
    vec3 flatFront;
};

void PrintTo(const FacingCase& c, std::ostream* os)
{
    *os << c.file;
}

class FacesOut : public ::testing::TestWithParam<FacingCase>
{
};

TEST_P(FacesOut, EveryTriangleAndNormalFacesOut)
{
    Folder folder;
    Outcome run = convert({fixture(GetParam().file), folder / "out.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    Arrays a = load(folder / "out.obj");
    ASSERT_FALSE(a.vertices.empty());
    int solids = 0;
    for (const std::vector<size_t>& piece : piecesOf(a))
    {
        float centre[3] = {0, 0, 0};
        bool flat = true;
        vec3 first = faceNormal(a, piece[0]);
        for (size_t t : piece)
        {
            vec3 n = faceNormal(a, t);
            vec3 across = vec3(first[1] * n[2] - first[2] * n[1], first[2] * n[0] - first[0] * n[2],
                               first[0] * n[1] - first[1] * n[0]);
            flat = flat && length(across) <= 1e-6f * length(first) * length(n);
            for (int k = 0; k < 3; k++)
                for (int c = 0; c < 3; c++)
                    centre[c] += a.vertices[3 * t + k][c] / (3.0f * piece.size());
        }
        solids += !flat;
        for (size_t t : piece)
        {
            vec3 n = faceNormal(a, t);
            if (flat)
                EXPECT_GT(dot3(n / length(n), GetParam().flatFront), 0.999f) << "triangle " << t;
            else
            {
                vec3 out;
                for (int c = 0; c < 3; c++)
                    out[c] = (a.vertices[3 * t][c] + a.vertices[3 * t + 1][c] + a.vertices[3 * t + 2][c]) / 3.0f
                             - centre[c];
                EXPECT_GT(dot3(n, out), 0.0f) << "triangle " << t << " faces into its piece";
            }
            for (size_t k = 0; k < 3; k++)
                EXPECT_GT(dot3(n, a.normals[3 * t + k]), 0.0f) << "triangle " << t << " corner " << k;
        }
    }
    EXPECT_GT(solids, 0);
}

const FacingCase facingCases[] = {
    // A box mirrored once (turned round), a box mirrored twice (kept) and
    // a square facing +z mirrored in z.
    {"mirrored.gltf", vec3(0.0f, 0.0f, -1.0f)},
    // Wound outwards, every facet normal inverted: a tetrahedron and a lone
    // triangle facing +y.
    {"inverted_normals.stl", vec3(0.0f, 1.0f, 0.0f)},
    // A closed box wound inwards, no normals.
    {"inside_out_box.obj", vec3(0.0f, 0.0f, 0.0f)},
    // A box in a file that says z is up: turned by a rotation, not a mirror.
    {"z_up.fbx", vec3(0.0f, 0.0f, 0.0f)},
};

INSTANTIATE_TEST_SUITE_P(WrongSides, FacesOut, ::testing::ValuesIn(facingCases),
                         [](const ::testing::TestParamInfo<FacingCase>& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });

// The axis that points up becomes +y. The box of box_quads.ply spans
// x 0..2, y 0..1, z 0..4 and says nothing of its up axis; z_up.fbx is the
// box x 0..1, y 0..2, z 0..3 in a file whose up axis is z.
TEST(Convert, TheUpAxisBecomesY)
{
    const struct
    {
        const char* file;
        const char* up;   // --up, or null for the default
        double yMin, yMax;
        const char* said;
    } cases[] = {
        {"box_quads.ply", nullptr, 0, 1, "up y (the default)"},
        {"box_quads.ply", "y", 0, 1, "up y (--up)"},
        {"box_quads.ply", "-y", -1, 0, "up -y (--up)"},
        {"box_quads.ply", "x", 0, 2, "up x (--up)"},
        {"box_quads.ply", "-x", -2, 0, "up -x (--up)"},
        {"box_quads.ply", "z", 0, 4, "up z (--up)"},
        {"box_quads.ply", "-z", -4, 0, "up -z (--up)"},
        {"z_up.fbx", nullptr, 0, 3, "up z (the file's)"},
        {"z_up.fbx", "y", 0, 2, "up y (--up)"},
    };
    Folder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " --up " + (c.up != nullptr ? c.up : "(none)"));
        std::vector<std::string> args = {fixture(c.file), folder / "up.obj"};
        if (c.up != nullptr)
            args.insert(args.begin(), {"--up", c.up});
        Outcome run = convert(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        Arrays a = load(folder / "up.obj");
        Box box = boxOf(a), file = assimpOracle(fixture(c.file)).box;
        EXPECT_EQ(box.min[1], c.yMin);
        EXPECT_EQ(box.max[1], c.yMax);
        // A turn keeps the size; the winding and normals it must keep
        // facing out are checked above, on z_up.fbx.
        std::vector<double> sizes, fileSizes;
        for (int k = 0; k < 3; k++)
        {
            sizes.push_back(box.max[k] - box.min[k]);
            fileSizes.push_back(file.max[k] - file.min[k]);
        }
        std::sort(sizes.begin(), sizes.end());
        std::sort(fileSizes.begin(), fileSizes.end());
        EXPECT_EQ(sizes, fileSizes);
        for (size_t t = 0; t < a.vertices.size() / 3; t++)
            for (size_t k = 0; k < 3; k++)
                EXPECT_GT(dot3(faceNormal(a, t), a.normals[3 * t + k]), 0.0f);
    }
}

// ---------------------------------------------------------------- deep trees

// A node tree `depth` nodes deep, one inside the next, whose innermost node
// places one triangle when `mesh` is set: in Collada, whose nodes nest in
// the XML itself, and in glTF, a chain of children by index.
std::string deepCollada(int depth, bool mesh)
{
    std::string text = "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
                       "version=\"1.4.1\">\n";
    if (mesh)
        text += "<library_geometries><geometry id=\"tri\"><mesh>"
                "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>"
                "<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" "
                "type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
                "</accessor></technique_common></source>"
                "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
                "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p>"
                "</triangles></mesh></geometry></library_geometries>\n";
    text += "<library_visual_scenes><visual_scene id=\"scene\">";
    for (int k = 0; k < depth; k++)
        text += "<node id=\"n" + std::to_string(k) + "\">";
    if (mesh)
        text += "<instance_geometry url=\"#tri\"/>";
    for (int k = 0; k < depth; k++)
        text += "</node>";
    text += "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#scene\"/></scene>"
            "</COLLADA>\n";
    return text;
}

std::string deepGltf(int depth, bool mesh)
{
    std::string text = "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [0]}],\n"
                       "\"nodes\": [";
    for (int k = 0; k + 1 < depth; k++)
        text += "{\"children\": [" + std::to_string(k + 1) + "]},";
    text += mesh ? "{\"mesh\": 0}]" : "{}]";
    if (mesh)
        // The triangle (0 0 0) (1 0 0) (0 1 0) as 9 little-endian floats.
        text += ",\n\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}],\n"
                "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\", "
                "\"min\": [0, 0, 0], \"max\": [1, 1, 0]}],\n"
                "\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 36}],\n"
                "\"buffers\": [{\"byteLength\": 36, \"uri\": "
                "\"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\"}]";
    return text + "}\n";
}

// Deep enough to overflow any thread's usual stack in a recursive reader.
const int deepNodes = 100000;

// With no depth limit of its own, the converter takes what assimp reads.
TEST(Convert, DeepNodeTreesConvert)
{
    Folder folder;
    const struct
    {
        const char* name;
        std::string text;
    } files[] = {{"deep.dae", deepCollada(deepNodes, true)}, {"deep.gltf", deepGltf(deepNodes, true)}};
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.name);
        writeFile(folder / f.name, f.text);
        Outcome run = convert({folder / f.name, folder / "out.obj"});
        ASSERT_EQ(run.status, 0) << run.err;
        Arrays a = load(folder / "out.obj");
        ASSERT_EQ(a.vertices.size(), 3u);
        Box box = boxOf(a);
        EXPECT_EQ(box.min[0], 0.0);
        EXPECT_EQ(box.max[0], 1.0);
        EXPECT_EQ(box.max[1], 1.0);
    }
}

// ---------------------------------------------------------------- failures

struct BadInput
{
    const char* name;
    const char* file;   // in convert/, or made by the test when `text`, `make` or `pipe` is set
    const char* text;
    const char* says;   // part of the message, after "convert_model: INPUT: "
    bool pipe = false;
    bool libraryLeaks = false;   // assimp loses memory on it (see convert())
    std::string (*make)() = nullptr;   // the file's contents, made by the test
};

// The --time-limit that the failure table runs with: a file that makes
// assimp hang must end within it.
const char* const tableTimeLimit = "5";

void PrintTo(const BadInput& b, std::ostream* os)
{
    *os << b.name;
}

class Fails : public ::testing::TestWithParam<BadInput>
{
};

bool needsTheCap(const BadInput& b)
{
    return strstr(b.says, "out of memory") != nullptr;
}

// Exit status 1, a message naming the input and saying why, nothing
// written: an OUTPUT that was there is left byte for byte, and no
// temporary file stays.
TEST_P(Fails, LeavesOutputUntouched)
{
    if (needsTheCap(GetParam()) && sanitized)
        GTEST_SKIP() << "no memory cap in a sanitizer build";
    Folder folder;
    bool made = GetParam().text != nullptr || GetParam().make != nullptr || GetParam().pipe;
    std::string input = made                        ? folder / GetParam().file
                        : GetParam().file[0] == '/' ? GetParam().file
                                                    : fixture(GetParam().file);
    if (GetParam().text != nullptr)
        writeFile(input, GetParam().text);
    if (GetParam().make != nullptr)
        writeFile(input, GetParam().make());
    if (GetParam().pipe)
    {
        ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    }
    std::string output = folder / "kept.obj";
    const std::string before = "# an earlier model\nv 0 0 0\n";
    writeFile(output, before);
    std::vector<std::string> filesBefore = filesIn(folder.path());

    // Should the cap fail, 8 GiB of the test's own stops the converter.
    // The test waits well past the time limit, for a converter that
    // ignores it.
    Outcome run = Converter({"--time-limit", tableTimeLimit, input, output},
                            needsTheCap(GetParam()) ? (rlim_t)8 << 30 : RLIM_INFINITY, GetParam().libraryLeaks)
                      .finish(atof(tableTimeLimit) + 60);
    EXPECT_FALSE(run.hung) << "still running long past its time limit";
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("convert_model: " + input + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out.find("Wrote"), std::string::npos) << run.out;
    EXPECT_EQ(readFile(output), before);
    EXPECT_EQ(filesIn(folder.path()), filesBefore);
}

const BadInput badInputs[] = {
    {"Missing", "no_such_model.obj", nullptr, "No such file or directory"},
    {"Directory", "/", nullptr, "is a folder, not a model file"},
    {"Pipe", "a_pipe", nullptr, "is not a regular file", true},
    {"Unsupported", "notes.txt", "Shopping: milk, bread, a new model.\n", "No suitable reader"},
    {"BrokenGltf", "broken.gltf", "{ \"asset\": { \"version\": \"2.0\" }, \"meshes\": [ { \"primi",
     "not a .gltf file that assimp can read"},
    {"NoTriangles", "lines_and_points.obj", nullptr, "no triangles to convert"},
    // assimp would make a stick figure of pyramids for the bones.
    {"SkeletonOnly", "skeleton_only.bvh", nullptr, "no mesh in it"},
    {"CameraOnly", "camera_only.gltf", nullptr, "no mesh in it"},
    // assimp's RAW reader leaves a missing node in the tree (and loses the
    // node that should be there).
    {"BrokenNodeTree", "two_groups_coloured.raw", nullptr, "a broken file: ", false, true},
    // The header claims 10^11 vertices for a file of three.
    {"ClaimsAHugeCount", "claims_huge_count.off", nullptr, "out of memory"},
    // A download that stopped inside the header: assimp 5.2 spins on it
    // for ever, and the time limit ends it.
    {"PlyCutInItsHeader", "cut.ply", "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nprop", ""},
    // A hundred thousand nodes deep and no mesh in any: recursive readers
    // run out of stack long before they can say so.
    {"DeepColladaTree", "deep.dae", nullptr, "no mesh in it", false, false,
     [] { return deepCollada(deepNodes, false); }},
    {"DeepGltfTree", "deep.gltf", nullptr, "no mesh in it", false, false,
     [] { return deepGltf(deepNodes, false); }},
};

INSTANTIATE_TEST_SUITE_P(BadInputs, Fails, ::testing::ValuesIn(badInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                             return std::string(info.param.name);
                         });

// An OUTPUT in a folder that is not there cannot even be begun; one that
// is a folder fails at the rename, and the written file must go with it.
TEST(Convert, UnwritableOutputFailsCleanly)
{
    Folder folder;
    std::string missing = folder / "no_such_folder/out.obj";
    Outcome run = convert({fixture("square.stl"), missing});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("convert_model: " + missing + ": cannot write", 0), 0u) << run.err;
    EXPECT_TRUE(filesIn(folder.path()).empty());

    std::string directory = folder / "a_folder";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    run = convert({fixture("square.stl"), directory});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("convert_model: " + directory + ": cannot write", 0), 0u) << run.err;
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"a_folder"});
    rmdir(directory.c_str());
}

// The input, by any name, is never written over: the same path, another
// path to it, a symlink and a hard link all name its file.
TEST(Convert, TheInputIsNeverItsOwnOutput)
{
    Folder folder;
    std::string input = folder / "model.stl";
    writeFile(input, readFile(fixture("square.stl")));
    ASSERT_EQ(symlink("model.stl", (folder / "link.stl").c_str()), 0);
    ASSERT_EQ(link(input.c_str(), (folder / "hard.stl").c_str()), 0);
    ASSERT_EQ(mkdir((folder / "sub").c_str(), 0700), 0);
    const std::string before = readFile(input);
    for (const std::string& output :
         {input, folder / "link.stl", folder / "hard.stl", folder / "sub/../model.stl"})
    {
        SCOPED_TRACE(output);
        Outcome run = convert({input, output});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "convert_model: " + output + ": cannot write: it is the input file, " + input +
                               ", which would be lost\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(input), before);
    }
    // And the input named through the link, the output its file.
    Outcome run = convert({folder / "link.stl", input});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(input), before);
    EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"hard.stl", "link.stl", "model.stl", "sub"}));
    rmdir((folder / "sub").c_str());
}

// Only a regular file is ever replaced: a device, a pipe, a folder, or a
// symlink to one of them (or to nothing) is left alone.
TEST(Convert, OnlyARegularFileIsReplaced)
{
    Folder folder;
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((folder / "dir").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/null", (folder / "to_null").c_str()), 0);
    ASSERT_EQ(symlink("fifo", (folder / "to_fifo").c_str()), 0);
    ASSERT_EQ(symlink("dir", (folder / "to_dir").c_str()), 0);
    ASSERT_EQ(symlink("nothing", (folder / "to_nothing").c_str()), 0);
    struct stat null;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    const std::vector<std::string> before = filesIn(folder.path());
    const struct
    {
        std::string output;
        const char* says;
    } cases[] = {
        {"/dev/null", "not a regular file"},      {folder / "fifo", "not a regular file"},
        {folder / "dir", "is a folder"},          {folder / "to_null", "not a regular file"},
        {folder / "to_fifo", "not a regular file"}, {folder / "to_dir", "is a folder"},
        {folder / "to_nothing", "a symlink that leads nowhere"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.output);
        Outcome run = convert({fixture("square.stl"), c.output});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("convert_model: " + c.output + ": cannot write: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(filesIn(folder.path()), before);
    struct stat now;
    ASSERT_EQ(stat("/dev/null", &now), 0);
    EXPECT_TRUE(S_ISCHR(now.st_mode) && now.st_rdev == null.st_rdev) << "/dev/null is no longer the device";
    for (const char* name : {"fifo", "to_null", "to_fifo", "to_dir", "to_nothing"})
    {
        struct stat st;
        ASSERT_EQ(lstat((folder / name).c_str(), &st), 0) << name;
        EXPECT_EQ(name[0] == 't' ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode), true) << name;
    }
    rmdir((folder / "dir").c_str());
}

// A symlink to a regular file stays a symlink, and its target gets the
// model; a file that is replaced keeps its permission bits.
TEST(Convert, ASymlinkIsWrittenThroughAndModesAreKept)
{
    Folder folder;
    writeFile(folder / "target.obj", "# old\n");
    ASSERT_EQ(chmod((folder / "target.obj").c_str(), 0600), 0);
    ASSERT_EQ(symlink("target.obj", (folder / "link.obj").c_str()), 0);
    Outcome run = convert({fixture("square.stl"), folder / "link.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat st;
    ASSERT_EQ(lstat((folder / "link.obj").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((folder / "target.obj").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(load(folder / "target.obj").vertices.size(), 9u);

    writeFile(folder / "shared.obj", "# old\n");
    ASSERT_EQ(chmod((folder / "shared.obj").c_str(), 0664), 0);
    ASSERT_EQ(convert({fixture("square.stl"), folder / "shared.obj"}).status, 0);
    ASSERT_EQ(stat((folder / "shared.obj").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"link.obj", "shared.obj", "target.obj"}));
}

// SIGINT, SIGTERM or SIGHUP while OUTPUT is being written: the converter
// ends as that signal ends a program, the temporary file is gone and
// OUTPUT is as it was.
TEST(Convert, AnInterruptDuringTheWriteLeavesNothingBehind)
{
    Folder folder;
    // A sheet of 200,000 triangles as binary STL: the OBJ text takes a
    // while to write.
    const uint32_t triangles = 200000;
    std::string stl(80, '\0');
    stl.append((const char*)&triangles, 4);
    for (uint32_t t = 0; t < triangles; t++)
    {
        float x = (float)(t % 1000), y = (float)(t / 1000);
        const float facet[12] = {0, 0, 1, x, y, 0, x + 1, y, 0, x, y + 1, 0};
        stl.append((const char*)facet, sizeof facet);
        stl.append(2, '\0');
    }
    writeFile(folder / "sheet.stl", stl);
    const std::string before = "# an earlier model\nv 0 0 0\n";
    writeFile(folder / "kept.obj", before);

    for (int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        Converter converter({folder / "sheet.stl", folder / "kept.obj"});
        // The temporary file stands beside OUTPUT from the start; the
        // signal goes once it has begun to fill.
        bool writing = false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!writing && std::chrono::steady_clock::now() < until)
        {
            for (const std::string& name : filesIn(folder.path()))
            {
                struct stat st;
                writing = writing || (name.rfind("kept.obj.", 0) == 0 && stat((folder / name).c_str(), &st) == 0
                                      && st.st_size > 0);
            }
            if (!writing)
                usleep(500);
        }
        ASSERT_TRUE(writing) << "no temporary file was ever written";
        ASSERT_EQ(kill(converter.pid(), signal), 0);
        Outcome run = converter.finish(60);
        EXPECT_EQ(run.signal, signal) << "status " << run.status << ": " << run.err;
        EXPECT_EQ(readFile(folder / "kept.obj"), before);
        // The reader it started must be gone too: nothing writes there now.
        usleep(100000);
        EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"kept.obj", "sheet.stl"}));
    }
}

TEST(Convert, WrongCommandLinesShowTheUsage)
{
    const std::string usage =
        "usage: convert_model [--fit] [--up AXIS] [--max-memory GIB] [--time-limit SECONDS] INPUT OUTPUT.obj\n";
    const std::string in = fixture("square.stl");
    const std::vector<std::vector<std::string>> lines = {
        {}, {in}, {"--fit"}, {"--size", in, "out.obj"}, {in, "a.obj", "b.obj"},
        {"--up", "w", in, "out.obj"}, {in, "out.obj", "--up"}, {"--up", "+y", in, "out.obj"},
        {"--max-memory", "lots", in, "out.obj"}, {"--max-memory", "-1", in, "out.obj"},
        {"--max-memory", "2GiB", in, "out.obj"}, {in, "out.obj", "--max-memory"}};
    for (const std::vector<std::string>& line : lines)
    {
        Outcome run = convert(line);
        EXPECT_EQ(run.status, 2);
        ASSERT_GE(run.err.size(), usage.size());
        EXPECT_EQ(run.err.substr(run.err.size() - usage.size()), usage);
    }
}

// The cap is what --max-memory says, and a model that fits converts.
TEST(Convert, MaxMemorySetsTheCap)
{
    if (sanitized)
        GTEST_SKIP() << "no memory cap in a sanitizer build";
    Folder folder;
    Outcome run = convert({"--max-memory", "1.5", fixture("claims_huge_count.off"), folder / "out.obj"},
                          (rlim_t)8 << 30);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("out of memory: it needs more than 1.5 GiB"), std::string::npos) << run.err;
    run = convert({"--max-memory", "1.5", fixture("box_quads.ply"), folder / "out.obj"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(load(folder / "out.obj").vertices.size(), 36u);
}

}  // namespace
