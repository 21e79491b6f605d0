// SPDX-License-Identifier: MIT
// The OBJ reader against small fixture files in tests/obj/, one per case:
// what it appends, what it prints, what it leaves alone when it fails, and
// how much of standard input it takes. tinyobjloader is the oracle for the
// files that both readers read alike.
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "objloader.h"
#include "obj_child.h"

using namespace vmath;

namespace
{

std::string fixture(const std::string& name)
{
    return std::string(GLOWFIELD_TESTS_DIR) + "/obj/" + name;
}

// One flattened face corner: position, texture coordinate, normal.
struct Corner
{
    float x, y, z, u, v, nx, ny, nz;
};

// Arrays already holding one corner that no fixture contains, so that every
// load also shows it appends behind what is there and never touches it.
Arrays prefilled()
{
    Arrays a;
    a.vertices.push_back(vec4(-7.5f, 8.25f, -9.125f, 3.0f));
    a.uvs.push_back(vec2(0.375f, -4.5f));
    a.normals.push_back(vec3(11.0f, -12.0f, 13.5f));
    return a;
}

bool sameFloats(const float* a, const float* b, size_t n)
{
    return memcmp(a, b, n * sizeof(float)) == 0;
}

// Equal down to the bits, and not even reallocated.
void expectUntouched(const Arrays& got, const Arrays& before)
{
    ASSERT_EQ(got.vertices.size(), before.vertices.size());
    ASSERT_EQ(got.uvs.size(), before.uvs.size());
    ASSERT_EQ(got.normals.size(), before.normals.size());
    EXPECT_EQ(got.vertices.capacity(), before.vertices.capacity());
    EXPECT_EQ(got.uvs.capacity(), before.uvs.capacity());
    EXPECT_EQ(got.normals.capacity(), before.normals.capacity());
    EXPECT_TRUE(sameFloats(&got.vertices[0][0], &before.vertices[0][0], 4 * got.vertices.size()));
    EXPECT_TRUE(sameFloats(&got.uvs[0][0], &before.uvs[0][0], 2 * got.uvs.size()));
    EXPECT_TRUE(sameFloats(&got.normals[0][0], &before.normals[0][0], 3 * got.normals.size()));
}

// The corners from entry `from` on; every position must have w = 1.
std::vector<Corner> corners(const Arrays& a, size_t from)
{
    EXPECT_EQ(a.uvs.size(), a.vertices.size());
    EXPECT_EQ(a.normals.size(), a.vertices.size());
    std::vector<Corner> result;
    for (size_t k = from; k < a.vertices.size() && k < a.uvs.size() && k < a.normals.size(); k++)
    {
        EXPECT_EQ(a.vertices[k][3], 1.0f) << "corner " << k;
        result.push_back({a.vertices[k][0], a.vertices[k][1], a.vertices[k][2], a.uvs[k][0],
                          a.uvs[k][1], a.normals[k][0], a.normals[k][1], a.normals[k][2]});
    }
    return result;
}

void expectCorners(const std::vector<Corner>& got, const std::vector<Corner>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); k++)
    {
        SCOPED_TRACE("corner " + std::to_string(k));
        const float* g = &got[k].x;
        const float* w = &want[k].x;
        for (int c = 0; c < 8; c++)
            EXPECT_FLOAT_EQ(g[c], w[c]) << "component " << c;
    }
}

// The same file through tinyobjloader, flattened the way loadOBJ does it
// (texture v negated), each polygon cut into the fan (c0, c1, c2), (c0, c2,
// c3), ... in file order.
std::vector<Corner> oracleCorners(const std::string& path)
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr,
                               false);
    EXPECT_TRUE(ok) << err;
    std::vector<Corner> result;
    for (const tinyobj::shape_t& shape : shapes)
    {
        std::vector<Corner> face;
        size_t next = 0;
        for (unsigned int count : shape.mesh.num_face_vertices)
        {
            face.clear();
            for (size_t k = 0; k < count; k++)
            {
                const tinyobj::index_t& i = shape.mesh.indices[next++];
                EXPECT_TRUE(i.vertex_index >= 0 && i.texcoord_index >= 0 && i.normal_index >= 0);
                if (i.vertex_index < 0 || i.texcoord_index < 0 || i.normal_index < 0)
                    continue;
                const float* p = &attrib.vertices[3 * i.vertex_index];
                const float* t = &attrib.texcoords[2 * i.texcoord_index];
                const float* n = &attrib.normals[3 * i.normal_index];
                face.push_back({p[0], p[1], p[2], t[0], -t[1], n[0], n[1], n[2]});
            }
            EXPECT_GE(face.size(), 3u);
            for (size_t k = 2; k < face.size(); k++)
            {
                result.push_back(face[0]);
                result.push_back(face[k - 1]);
                result.push_back(face[k]);
            }
        }
    }
    return result;
}

int openDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr)
        count++;
    closedir(dir);
    return count;
}

struct Call
{
    bool ok;
    std::string out;          // everything printed on standard output
    bool closedItsFile;       // no descriptor left open
};

// One loadOBJ call with its standard output captured.
Call load(const std::string& path, Arrays& a)
{
    fflush(stdout);
    FILE* capture = tmpfile();
    int saved = dup(1);
    dup2(fileno(capture), 1);

    int before = openDescriptors();
    bool ok = loadOBJ(path.c_str(), a.vertices, a.uvs, a.normals);
    fflush(stdout);
    int after = openDescriptors();

    dup2(saved, 1);
    close(saved);
    rewind(capture);
    std::string out = readAll(fileno(capture));
    fclose(capture);
    return {ok, out, before == after};
}

std::string loadedText(const std::string& path, size_t total)
{
    return "Loading OBJ file " + path + "...\nModel loaded\nVertices read: " + std::to_string(total) +
           "\n";
}

std::string rejectedText(const std::string& path)
{
    return "Loading OBJ file " + path +
           "...\nFile can't be read by our simple parser :-( Try exporting with other options\n";
}

std::string unopenedText(const std::string& path)
{
    return "Loading OBJ file " + path +
           "...\nImpossible to open the file ! Are you in the right path ? See Tutorial 1 for "
           "details\n";
}

// Loads a fixture behind one pre-filled corner; it must succeed and print
// the new total. Returns the corners it added.
std::vector<Corner> loadGood(const std::string& name)
{
    std::string path = fixture(name);
    Arrays a = prefilled();
    Arrays before = prefilled();
    Call call = load(path, a);
    EXPECT_TRUE(call.ok);
    EXPECT_EQ(call.out, loadedText(path, a.vertices.size()));
    EXPECT_TRUE(call.closedItsFile);
    EXPECT_TRUE(sameFloats(&a.vertices[0][0], &before.vertices[0][0], 4));
    EXPECT_TRUE(sameFloats(&a.uvs[0][0], &before.uvs[0][0], 2));
    EXPECT_TRUE(sameFloats(&a.normals[0][0], &before.normals[0][0], 3));
    return corners(a, 1);
}

// A fixture's name without ".obj", to name its test case.
std::string caseName(const char* file)
{
    std::string name = file;
    return name.substr(0, name.find('.'));
}

std::string fileCaseName(const ::testing::TestParamInfo<const char*>& info)
{
    return caseName(info.param);
}

// ---------------------------------------------------------------- accepted files

// Files in the subset both readers share: the corners must agree.
class AgreesWithTinyobjloader : public ::testing::TestWithParam<const char*>
{
};

TEST_P(AgreesWithTinyobjloader, SameCorners)
{
    std::vector<Corner> ours = loadGood(GetParam());
    std::vector<Corner> oracle = oracleCorners(fixture(GetParam()));
    EXPECT_FALSE(oracle.empty());
    expectCorners(ours, oracle);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AgreesWithTinyobjloader,
                         ::testing::Values("triangle.obj",
                                           "forward_reference.obj",
                                           "capital_keyword.obj",
                                           "position_with_weight.obj",
                                           "texture_negation.obj",
                                           "normal_not_unit.obj",
                                           "crlf.obj",
                                           "skipped_statements.obj",
                                           "negative_index.obj",
                                           // polygons
                                           "quad.obj",
                                           "polygon_pentagon.obj",
                                           "polygon_then_statements.obj",
                                           "polygon_crlf.obj",
                                           "polygon_relative_forward.obj"),
                         fileCaseName);

// Files where the reader's own rules decide; the corners are written out.
struct Expected
{
    const char* file;
    std::vector<Corner> corners;
};

void PrintTo(const Expected& e, std::ostream* os)
{
    *os << e.file;
}

class ReadsAs : public ::testing::TestWithParam<Expected>
{
};

TEST_P(ReadsAs, ExpectedCorners)
{
    expectCorners(loadGood(GetParam().file), GetParam().corners);
}

const Expected readsAs[] = {
    // Two triangles of the quad, then the face after it.
    {"quad.obj",
     {{0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 0, 0, 1, -0.0f, 0, 0, 1}, {1, 1, 0, 1, -1, 0, 0, 1},
      {0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 1, 0, 1, -1, 0, 0, 1}, {0, 1, 0, 0, -1, 0, 0, 1},
      {0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 1, 0, 1, -1, 0, 0, 1}, {0, 1, 0, 0, -1, 0, 0, 1}}},
    // The comment ends the face; the face on the next line is read.
    {"triangle_comment_behind.obj",
     {{0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 0, 0, 1, -0.0f, 0, 0, 1}, {0, 1, 0, 0, -1, 0, 0, 1},
      {1, 0, 0, 1, -0.0f, 0, 0, 1}, {1, 1, 0, 0, -1, 0, 0, 1}, {0, 1, 0, 0, -1, 0, 0, 1}}},
    // The "4/1/1" line is skipped whole, its "v 9 9 9" with it.
    {"polygon_corner_next_line.obj",
     {{0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 1, 0, 0, -0.0f, 0, 0, 1},
      {0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 1, 0, 0, -0.0f, 0, 0, 1}, {0, 1, 0, 0, -0.0f, 0, 0, 1}}},
    {"texture_negation.obj",
     {{0, 0, 0, 0.25f, -0.75f, 0, 0, 1}, {1, 0, 0, 0.5f, -0.0f, 0, 0, 1},
      {0, 1, 0, 0.25f, -0.75f, 0, 0, 1}}},
    {"normal_not_unit.obj",
     {{0, 0, 0, 0, -0.0f, 0, 0, 2}, {1, 0, 0, 1, -0.0f, 3, 4, 0}, {0, 1, 0, 0, -1, 0, 0, 2}}},
    // Statements run over line ends, and several share a line.
    {"multi_line.obj",
     {{0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 0, 0, 1, -0.0f, 0, 0, 1}, {0, 1, 0, 0, -1, 0, 0, 1}}},
    // Components a short statement does not supply are 0.
    {"short_statements.obj",
     {{1, 2, 0, 0.5f, -0.0f, 0, 1, 0}, {3, 0, 0, 0.5f, -0.0f, 0, 1, 0},
      {1, 2, 0, 0.5f, -0.0f, 0, 0, 0}}},
    // A comment of 1000 characters and more: the skip takes 999 of them and
    // the "v 5 6 7" behind them is a position.
    {"long_line.obj",
     {{0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 0, 0, 1, -0.0f, 0, 0, 1}, {5, 6, 7, 0, -1, 0, 0, 1}}},
    // A keyword of 300 characters is cut and skipped with its whole line, so
    // the "v 5 6 7" on it is not read and -1 still names the third position.
    {"long_keyword.obj",
     {{0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 0, 0, 1, -0.0f, 0, 0, 1}, {0, 1, 0, 0, -1, 0, 0, 1}}},
    // Cut after 127 characters, the rest of the token ("v") is no keyword.
    {"long_keyword_no_space.obj",
     {{0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 0, 0, 1, -0.0f, 0, 0, 1}, {0, 1, 0, 0, -1, 0, 0, 1}}},
    {"empty.obj", {}},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, ReadsAs, ::testing::ValuesIn(readsAs),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                             return caseName(info.param.file);
                         });

// Numbers and keywords in the forms that the scan formats take as they
// take them, checked bit for bit: NaNs, infinities and the sign of zero
// included. "vt u v" gives (u, -v).
class ReadsBitsAs : public ::testing::TestWithParam<Expected>
{
};

TEST_P(ReadsBitsAs, ExactCorners)
{
    std::vector<Corner> got = loadGood(GetParam().file);
    const std::vector<Corner>& want = GetParam().corners;
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); k++)
    {
        const float* g = &got[k].x;
        const float* w = &want[k].x;
        for (int c = 0; c < 8; c++)
            EXPECT_EQ(memcmp(&g[c], &w[c], sizeof(float)), 0)
                << "corner " << k << " component " << c << ": " << g[c] << " for " << w[c];
    }
}

const float infinity = std::numeric_limits<float>::infinity();
const float notANumber = strtof("nan", nullptr);   // the NaN that strtof makes

// Three corners of one entry each.
std::vector<Corner> thrice(const Corner& c)
{
    return {c, c, c};
}

const Expected readsBitsAs[] = {
    // "1e+", "2e" and "3E-": the exponent's letter and sign are taken, its
    // missing digits are no error.
    {"number_partial_exponent.obj", thrice({1, 2, 3, 0.5f, -1, 0, 0, 1})},
    {"number_special_values.obj",
     thrice({infinity, -infinity, notANumber, -infinity, -notANumber, infinity, -notANumber, 1})},
    {"number_nan_payload.obj",
     thrice({strtof("nan(1)", nullptr), strtof("NAN(abc_9)", nullptr), strtof("-nan()", nullptr),
             notANumber, -2, 1, notANumber, 3})},
    {"number_hex.obj", thrice({8, 1.5f, -1, 16, -0.5f, 0, 0, 1})},
    {"number_leading_plus.obj", thrice({1, 0.5f, 0, 2, 0.0f, 0, 0, 1})},
    // Too large and too small for a float.
    {"number_out_of_range.obj", thrice({infinity, -infinity, 0, 1e-40f, -3.4028235e38f, 0, 0, 1})},
    {"number_two_points.obj", thrice({1.5f, 0.3f, 2, 0, -0.0f, 0, 0, 1})},
    // The letters that looked like "nan" are gone with the "v" after them...
    {"number_eaten_letters.obj",
     {{0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 2, 0, 0, -0.0f, 0, 0, 1}, {1, 2, 0, 0, -0.0f, 0, 0, 1}}},
    // ... where a lone sign leaves the "v" behind it to begin a position.
    {"number_sign_alone.obj",
     {{0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 2, 0, 0, -0.0f, 0, 0, 1}, {3, 4, 5, 0, -0.0f, 0, 0, 1}}},
    {"keyword_with_nul.obj", thrice({1, 2, 3, 0.5f, -0.25f, 0, 0, 1})},
    {"index_plus_and_zeros.obj",
     {{0, 0, 0, 0, -0.0f, 0, 0, 1}, {1, 0, 0, 0, -0.0f, 0, 0, 1}, {0, 1, 0, 0, -0.0f, 0, 0, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, ReadsBitsAs, ::testing::ValuesIn(readsBitsAs),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                             return caseName(info.param.file);
                         });

TEST(LoadOBJ, EmptyArraysAndNoFacesPrintZero)
{
    std::string path = fixture("empty.obj");
    Arrays a;
    Call call = load(path, a);
    EXPECT_TRUE(call.ok);
    EXPECT_EQ(call.out, loadedText(path, 0));
    EXPECT_TRUE(a.vertices.empty() && a.uvs.empty() && a.normals.empty());
}

TEST(LoadOBJ, SecondCallAppendsBehindTheFirst)
{
    std::string first = fixture("triangle.obj");
    std::string second = fixture("quad.obj");
    Arrays a;
    EXPECT_EQ(load(first, a).out, loadedText(first, 3));
    Call call = load(second, a);
    EXPECT_TRUE(call.ok);
    EXPECT_EQ(call.out, loadedText(second, 12));

    std::vector<Corner> want = loadGood("triangle.obj");
    std::vector<Corner> quad = loadGood("quad.obj");
    want.insert(want.end(), quad.begin(), quad.end());
    expectCorners(corners(a, 0), want);
}

// ---------------------------------------------------------------- rejected files

// Each fails the whole file with the parse message, closes it, and leaves
// the arrays exactly as they were.
class Rejects : public ::testing::TestWithParam<const char*>
{
};

TEST_P(Rejects, LeavesArraysAlone)
{
    std::string path = fixture(GetParam());
    Arrays a = prefilled();
    Arrays before = prefilled();
    a.vertices.reserve(5);
    before.vertices.reserve(5);
    Call call = load(path, a);
    EXPECT_FALSE(call.ok);
    EXPECT_EQ(call.out, rejectedText(path));
    EXPECT_TRUE(call.closedItsFile);
    expectUntouched(a, before);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Rejects,
                         ::testing::Values(
                             // corner forms other than v/vt/vn
                             "corner_position_normal.obj",
                             "corner_position_only.obj",
                             "corner_position_texture.obj",
                             "face_not_a_number.obj",
                             "face_cut_by_end.obj",
                             // a further corner of a polygon in another form
                             "polygon_corner_position_normal.obj",
                             "polygon_corner_cut.obj",
                             // indices that name no entry
                             "index_zero.obj",
                             "index_out_of_range_position.obj",
                             "index_out_of_range_texture.obj",
                             "index_out_of_range_normal.obj",
                             // would wrap onto index 1 and -1 in an int
                             "index_huge.obj",
                             "index_huge_inner.obj",
                             "polygon_index_out_of_range.obj",
                             // counts back past the first entry read so far,
                             // though more entries follow later
                             "negative_index_out_of_range.obj",
                             "negative_index_out_of_range_texture.obj"),
                         fileCaseName);

// ---------------------------------------------------------------- standard input

// loadOBJ in a child process, into arrays that already hold a corner.
ChildRun loadInChild(const std::string& path, const std::string& input)
{
    return callInChild(loadOBJ, path, input, prefilled());
}

TEST(MissingFile, TakesExactlyOneCharacterOfInput)
{
    std::string path = fixture("no_such_file.obj");
    ChildRun run = loadInChild(path, "XYZ\n");
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.untouched);
    EXPECT_EQ(run.out, unopenedText(path));
    EXPECT_EQ(run.unread, "YZ\n");
}

TEST(MissingFile, ReturnsAtOnceWhenInputHasEnded)
{
    std::string path = fixture("no_such_file.obj");
    ChildRun run = loadInChild(path, "");
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.untouched);
    EXPECT_EQ(run.out, unopenedText(path));
}

// A directory opens for reading but cannot be read: that is a failure, not
// an empty model, and it is no missing file either (no wait for input).
TEST(UnreadableFile, FailsWithoutTouchingInput)
{
    std::string path = std::string(GLOWFIELD_TESTS_DIR) + "/obj";
    ChildRun run = loadInChild(path, "XYZ\n");
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.untouched);
    EXPECT_EQ(run.out, rejectedText(path));
    EXPECT_EQ(run.unread, "XYZ\n");
}

// ---------------------------------------------------------------- fuzz regressions

// Inputs the fuzzer once found harmful: each must load whole or not at all.
TEST(FuzzRegressions, LoadWholeOrNotAtAll)
{
    std::string dirPath = std::string(GLOWFIELD_SOURCE_DIR) + "/fuzz/regressions";
    DIR* dir = opendir(dirPath.c_str());
    ASSERT_NE(dir, nullptr);
    int replayed = 0;
    while (dirent* entry = readdir(dir))
    {
        std::string name = entry->d_name;
        if (name[0] == '.' || name == "README.md")
            continue;
        SCOPED_TRACE(name);
        Arrays a = prefilled();
        Arrays before = prefilled();
        Call call = load(dirPath + "/" + name, a);
        EXPECT_TRUE(call.closedItsFile);
        if (!call.ok)
        {
            expectUntouched(a, before);
        }
        else
        {
            EXPECT_EQ((a.vertices.size() - 1) % 3, 0u);
            corners(a, 1);
        }
        replayed++;
    }
    closedir(dir);
    EXPECT_GT(replayed, 0);
}

}  // namespace
