// SPDX-License-Identifier: MIT
// test_models.cpp: the five committed meshes in models/.
//
// Each mesh is read the way the program reads it, through loadOBJ, and
// cross-checked with tinyobjloader. Then its geometry is checked against the
// shape it stands for: closed (or, for the half disc, bounded by its
// outline), wound outwards, normals flat or smooth as the shape asks, every
// corner on the true surface, the unit size that the scene's placements
// scale from, and round enough to look round in the window. Last, the
// generator in tools/ must still write exactly the committed files.

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "objloader.h"
#include "scratch_dir.h"

namespace
{

using glm::dvec2;
using glm::dvec3;

const double kPi = 3.14159265358979323846;

// The files hold six decimals; the reader may round once more to float.
const double kEps = 1e-5;

// The window's shorter side spans 20 scene units, 24 pixels each at
// 640x480. A curve looks round when no chord strays more than half a pixel
// from it at the largest scale the scene draws the mesh with.
const double kHalfPixel = 0.5 / 24.0;

enum class Shape
{
    Cube,
    Sphere,
    Octahedron,
    HalfCircle,
    Cylinder
};

struct Model
{
    Shape shape;
    const char* file;
    dvec3 lo, hi;    // the exact bounding box
    double volume;   // enclosed volume of the true shape; 0 for the open half disc
    double max_sag;  // how far a chord may fall inside a curved outline; 0 when flat
};

const Model kModels[] = {
    {Shape::Cube, "cube.obj", {-1, -1, -1}, {1, 1, 1}, 8.0, 0},
    {Shape::Sphere, "sphere.obj", {-1, -1, -1}, {1, 1, 1}, 4.0 / 3.0 * kPi, kHalfPixel},
    {Shape::Octahedron, "octahedron.obj", {-1, -1, -1}, {1, 1, 1}, 4.0 / 3.0, 0},
    // Stretched 5.6 times across the table's rounded end.
    {Shape::HalfCircle, "half_circle.obj", {-1, 0, -1}, {1, 0, 0}, 0, kHalfPixel / 5.6},
    // The rounded end of the table: eight times wider than the mesh.
    {Shape::Cylinder, "cylinder.obj", {-1, -1, -1}, {1, 1, 1}, 2 * kPi, kHalfPixel / 8},
};

// Failures name the file, not the bytes of the case.
void PrintTo(const Model& m, std::ostream* os) { *os << m.file; }

std::string model_path(const char* file)
{
    return std::string(GLOWFIELD_SOURCE_DIR) + "/models/" + file;
}

// One triangle as drawn: positions and normals as the reader delivers them,
// texture coordinates turned back to the file's convention (v up).
struct Tri
{
    dvec3 p[3], n[3];
    dvec2 t[3];
};

dvec3 face_normal(const Tri& t) { return glm::normalize(glm::cross(t.p[1] - t.p[0], t.p[2] - t.p[0])); }

// The normal of the true surface at corner p of a triangle facing fn.
dvec3 surface_normal(Shape shape, dvec3 p, dvec3 fn)
{
    switch (shape)
    {
    case Shape::Sphere:
        return glm::normalize(p);
    case Shape::Cylinder:
        if (std::fabs(fn.y) > 0.5)
            return dvec3(0, fn.y > 0 ? 1 : -1, 0);
        return glm::normalize(dvec3(p.x, 0, p.z));
    default:
        return fn;
    }
}

// Whether p lies on the surface of the true shape.
bool on_surface(Shape shape, dvec3 p)
{
    const double r = std::sqrt(p.x * p.x + p.z * p.z);
    switch (shape)
    {
    case Shape::Cube:
        return std::fabs(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}) - 1) < kEps;
    case Shape::Sphere:
        return std::fabs(glm::length(p) - 1) < kEps;
    case Shape::Octahedron:
        return std::fabs(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z) - 1) < kEps;
    case Shape::HalfCircle:
        return std::fabs(p.y) < kEps && r < 1 + kEps && p.z < kEps;
    case Shape::Cylinder:
        return (std::fabs(r - 1) < kEps && std::fabs(p.y) < 1 + kEps) ||
               (std::fabs(std::fabs(p.y) - 1) < kEps && r < 1 + kEps);
    }
    return false;
}

// How far the middle of the edge a-b falls inside the curved outline that
// the edge approximates; 0 for edges that follow no curve.
double sag(Shape shape, dvec3 a, dvec3 b)
{
    const dvec3 m = (a + b) / 2.0;
    auto radius = [](dvec3 p) { return std::sqrt(p.x * p.x + p.z * p.z); };
    switch (shape)
    {
    case Shape::Sphere:
        return 1 - glm::length(m);
    case Shape::Cylinder:
    case Shape::HalfCircle:
        if (std::fabs(radius(a) - 1) < kEps && std::fabs(radius(b) - 1) < kEps)
            return 1 - radius(m);
        return 0;
    default:
        return 0;
    }
}

const char* shape_name(Shape s)
{
    switch (s)
    {
    case Shape::Cube:
        return "Cube";
    case Shape::Sphere:
        return "Sphere";
    case Shape::Octahedron:
        return "Octahedron";
    case Shape::HalfCircle:
        return "HalfCircle";
    case Shape::Cylinder:
        return "Cylinder";
    }
    return "?";
}

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ModelTest : public ::testing::TestWithParam<Model>
{
protected:
    void SetUp() override
    {
        const Model& m = GetParam();
        ASSERT_TRUE(loadOBJ(model_path(m.file).c_str(), vertices, uvs, normals)) << m.file;
        ASSERT_EQ(uvs.size(), vertices.size());
        ASSERT_EQ(normals.size(), vertices.size());
        ASSERT_GT(vertices.size(), 0u);
        ASSERT_EQ(vertices.size() % 3, 0u);
        for (size_t k = 0; k < vertices.size(); k += 3)
        {
            Tri t;
            for (int c = 0; c < 3; c++)
            {
                const size_t i = k + c;
                t.p[c] = dvec3(vertices[i][0], vertices[i][1], vertices[i][2]);
                t.n[c] = dvec3(normals[i][0], normals[i][1], normals[i][2]);
                t.t[c] = dvec2(uvs[i][0], -uvs[i][1]);
            }
            tris.push_back(t);
        }
    }

    std::vector<vmath::vec4> vertices;
    std::vector<vmath::vec2> uvs;
    std::vector<vmath::vec3> normals;
    std::vector<Tri> tris;
};

TEST_P(ModelTest, ReaderGivesWholePositions)
{
    for (const vmath::vec4& v : vertices)
        ASSERT_EQ(v[3], 1.0f);
}

// An independent reader must see the same corners in the same order, each
// face a triangle with a texture coordinate and a normal.
TEST_P(ModelTest, TinyObjLoaderReadsTheSameCorners)
{
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    ASSERT_TRUE(reader.ParseFromFile(model_path(GetParam().file), config)) << reader.Error();
    EXPECT_EQ(reader.Warning(), "");

    const tinyobj::attrib_t& a = reader.GetAttrib();
    size_t k = 0;
    for (const tinyobj::shape_t& shape : reader.GetShapes())
    {
        for (unsigned char n : shape.mesh.num_face_vertices)
            ASSERT_EQ(n, 3);
        for (const tinyobj::index_t& ix : shape.mesh.indices)
        {
            ASSERT_LT(k, vertices.size());
            ASSERT_GE(ix.texcoord_index, 0);
            ASSERT_GE(ix.normal_index, 0);
            for (int c = 0; c < 3; c++)
            {
                EXPECT_NEAR(vertices[k][c], a.vertices[3 * ix.vertex_index + c], 1e-6) << k;
                EXPECT_NEAR(normals[k][c], a.normals[3 * ix.normal_index + c], 1e-6) << k;
            }
            EXPECT_NEAR(uvs[k][0], a.texcoords[2 * ix.texcoord_index], 1e-6) << k;
            EXPECT_NEAR(uvs[k][1], -a.texcoords[2 * ix.texcoord_index + 1], 1e-6) << k;
            k++;
        }
    }
    EXPECT_EQ(k, vertices.size());
}

// A solid is closed when every edge is met by exactly two triangles that run
// along it in opposite directions: no holes, no cracks, no flipped face.
// The half disc is open, but its free edges must be exactly its outline.
TEST_P(ModelTest, SurfaceIsClosedOrBoundedByItsOutline)
{
    typedef std::array<float, 3> P;
    std::map<std::pair<P, P>, int> edges;
    for (size_t k = 0; k < vertices.size(); k += 3)
        for (int c = 0; c < 3; c++)
        {
            const vmath::vec4& a = vertices[k + c];
            const vmath::vec4& b = vertices[k + (c + 1) % 3];
            edges[{P{a[0], a[1], a[2]}, P{b[0], b[1], b[2]}}]++;
        }

    int repeated = 0, unmatched = 0;
    double outline = 0;
    for (const auto& e : edges)
    {
        if (e.second != 1)
            repeated++;
        if (edges.count({e.first.second, e.first.first}))
            continue;
        unmatched++;
        const dvec3 a(e.first.first[0], e.first.first[1], e.first.first[2]);
        const dvec3 b(e.first.second[0], e.first.second[1], e.first.second[2]);
        outline += glm::length(b - a);
        if (GetParam().shape == Shape::HalfCircle)
        {
            const bool on_arc = std::fabs(glm::length(a) - 1) < kEps && std::fabs(glm::length(b) - 1) < kEps;
            const bool on_diameter = std::fabs(a.z) < kEps && std::fabs(b.z) < kEps;
            EXPECT_TRUE(on_arc || on_diameter) << "free edge inside the half disc at " << a.x << " "
                                               << a.z << " - " << b.x << " " << b.z;
        }
    }
    EXPECT_EQ(repeated, 0) << "edges run the same way in two triangles";
    if (GetParam().shape == Shape::HalfCircle)
        EXPECT_NEAR(outline, kPi + 2, (kPi + 2) * 0.002) << "the outline is a half circle and its diameter";
    else
        EXPECT_EQ(unmatched, 0) << "edges with no triangle on the other side";
}

// Counter-clockwise seen from outside: each face normal points away from the
// centre (up, for the half disc). Every vertex normal is a unit normal of the
// true surface at its corner: the face's own normal on flat faces, the
// radial one on the sphere and the cylinder's side. On smooth faces it
// stays close to the face normal, or the lighting would show the facets.
TEST_P(ModelTest, FacesPointOutwardsAndAgreeWithTheirNormals)
{
    const Shape shape = GetParam().shape;
    const double agree = std::cos(10.0 * kPi / 180);
    int inward = 0, wrong = 0, far = 0;
    for (const Tri& t : tris)
    {
        const dvec3 fn = face_normal(t);
        if (shape == Shape::HalfCircle ? fn.y < 1 - kEps : glm::dot(fn, t.p[0]) <= 0)
            inward++;
        for (int c = 0; c < 3; c++)
        {
            EXPECT_NEAR(glm::length(t.n[c]), 1, kEps);
            if (glm::length(t.n[c] - surface_normal(shape, t.p[c], fn)) > kEps)
                wrong++;
            if (glm::dot(t.n[c], fn) < agree)
                far++;
        }
    }
    EXPECT_EQ(inward, 0) << "triangles facing inwards";
    EXPECT_EQ(wrong, 0) << "corners whose normal is not the surface normal";
    EXPECT_EQ(far, 0) << "corners whose normal is more than 10 degrees off their face";
}

// Unit size about the origin: the placements scale from it.
TEST_P(ModelTest, CornersLieOnTheShapeWithinItsBounds)
{
    const Model& m = GetParam();
    dvec3 lo(1e9), hi(-1e9);
    int off = 0;
    for (const Tri& t : tris)
        for (const dvec3& p : t.p)
        {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
            if (!on_surface(m.shape, p))
                off++;
        }
    EXPECT_EQ(off, 0) << "corners off the surface";
    for (int c = 0; c < 3; c++)
    {
        EXPECT_EQ(lo[c], m.lo[c]) << "axis " << c;
        EXPECT_EQ(hi[c], m.hi[c]) << "axis " << c;
    }
}

// No triangle may collapse, in space or in texture space, and textures are
// laid on counter-clockwise too, so they are never seen mirrored.
TEST_P(ModelTest, NoDegenerateTrianglesAndRealTextureCoordinates)
{
    double min_area = 1e9, min_uv_area = 1e9;
    for (const Tri& t : tris)
    {
        min_area = std::min(min_area, glm::length(glm::cross(t.p[1] - t.p[0], t.p[2] - t.p[0])) / 2);
        const dvec2 a = t.t[1] - t.t[0], b = t.t[2] - t.t[0];
        min_uv_area = std::min(min_uv_area, (a.x * b.y - a.y * b.x) / 2);
        for (const dvec2& uv : t.t)
        {
            EXPECT_GE(uv.x, 0);
            EXPECT_LE(uv.x, 1);
            EXPECT_GE(uv.y, 0);
            EXPECT_LE(uv.y, 1);
        }
    }
    EXPECT_GT(min_area, 1e-4);
    EXPECT_GT(min_uv_area, 1e-6);
}

// The solids and the curved meshes get the checks that only they can fail.
class SolidTest : public ModelTest
{
};
class CurvedTest : public ModelTest
{
};

TEST_P(SolidTest, EnclosesTheVolumeOfItsShape)
{
    double volume = 0;
    for (const Tri& t : tris)
        volume += glm::dot(t.p[0], glm::cross(t.p[1], t.p[2])) / 6;
    EXPECT_NEAR(volume, GetParam().volume, GetParam().volume * 0.01);
}

TEST_P(CurvedTest, CurvesLookRoundInTheWindow)
{
    double worst = 0;
    for (const Tri& t : tris)
        for (int c = 0; c < 3; c++)
            worst = std::max(worst, sag(GetParam().shape, t.p[c], t.p[(c + 1) % 3]));
    EXPECT_GT(worst, 0) << "no edge follows the curve";
    EXPECT_LE(worst, GetParam().max_sag);
}

std::string param_name(const ::testing::TestParamInfo<Model>& info)
{
    return shape_name(info.param.shape);
}

std::vector<Model> models_where(bool (*keep)(const Model&))
{
    std::vector<Model> out;
    std::copy_if(std::begin(kModels), std::end(kModels), std::back_inserter(out), keep);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Models, ModelTest, ::testing::ValuesIn(kModels), param_name);
INSTANTIATE_TEST_SUITE_P(Models, SolidTest,
                         ::testing::ValuesIn(models_where([](const Model& m) { return m.volume > 0; })),
                         param_name);
INSTANTIATE_TEST_SUITE_P(Models, CurvedTest,
                         ::testing::ValuesIn(models_where([](const Model& m) { return m.max_sag > 0; })),
                         param_name);

// The committed models are the generator's output, byte for byte: a change
// to one without the other fails here.
TEST(Generator, WritesExactlyTheCommittedModels)
{
    const ScratchDir dir("glowfield-models");
    ASSERT_FALSE(dir.path().empty()) << "no scratch folder in the temporary folder";
    // The generator is started directly, not through a shell, so that no
    // folder name (a space, an apostrophe) needs quoting.
    char* args[] = {const_cast<char*>(GLOWFIELD_MAKE_MODELS), const_cast<char*>(dir.path().c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args, environ), 0) << args[0];
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0] << " " << args[1];
    for (const Model& m : kModels)
    {
        const std::string written = read_bytes(dir / m.file);
        EXPECT_FALSE(written.empty()) << m.file;
        EXPECT_TRUE(written == read_bytes(model_path(m.file))) << m.file << " differs from the generator's output";
    }
}

}  // namespace
