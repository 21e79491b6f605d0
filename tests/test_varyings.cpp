// SPDX-License-Identifier: MIT
// The shader pair's varyings, counted from its declarations against the
// least that WebGL 2 (packed by the GLSL ES rules) and GL 3.3 guarantee.
#include <ctype.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gl_window.h"
#include "lighting.h"

namespace {

// The least that every driver offers: GL_MAX_VARYING_VECTORS of WebGL 2
// (OpenGL ES 3.0) and GL_MAX_VARYING_COMPONENTS of OpenGL 3.3.
const int kWebGL2VaryingVectors = 15;
const int kGL33VaryingComponents = 60;

// One varying: `out vec3 Diffuses[4];` is {"vec3", "Diffuses", 4}.
struct Varying
{
    std::string type;
    std::string name;
    int count; // array size, 1 for a single value
    bool operator==(const Varying& o) const { return type == o.type && name == o.name && count == o.count; }
};

void PrintTo(const Varying& v, std::ostream* os)
{
    *os << v.type << " " << v.name << "[" << v.count << "]";
}

// The components of one element; 0 for a type the packing below does not
// know (matrices, structs).
int Columns(const std::string& type)
{
    static const std::map<std::string, int> columns = {
        {"float", 1}, {"int", 1},   {"uint", 1},  {"vec2", 2},  {"ivec2", 2}, {"uvec2", 2},
        {"vec3", 3},  {"ivec3", 3}, {"uvec3", 3}, {"vec4", 4},  {"ivec4", 4}, {"uvec4", 4},
    };
    auto it = columns.find(type);
    return it == columns.end() ? 0 : it->second;
}

// ------------------------------------------------------------- the parser

// The sizes that names stand for in array declarations (LightCount = 4).
using Constants = std::map<std::string, int>;

// The global declarations of a GLSL source with storage qualifier
// `storage` ("in" or "out"), in source order; an array sized by a name
// takes its size from `constants`, and has size 0 when that lacks it.
// Comments, preprocessor lines and everything inside braces (function
// bodies, structs, blocks) are left out first, and a qualifier inside
// parentheses is a function parameter's.
std::vector<Varying> Declared(const std::string& source, const std::string& storage,
                              const Constants& constants = {})
{
    std::string text;
    int depth = 0;
    for (size_t i = 0; i < source.size(); i++) {
        const bool lineStart = i == 0 || source[i - 1] == '\n';
        if (source.compare(i, 2, "//") == 0 || (lineStart && source[i] == '#')) {
            i = std::min(source.find('\n', i), source.size()) - 1; // the newline stays
        } else if (source.compare(i, 2, "/*") == 0) {
            i = std::min(source.find("*/", i), source.size()) + 1;
            text += ' ';
        } else if (source[i] == '{') {
            depth++;
        } else if (source[i] == '}') {
            if (--depth == 0)
                text += ';'; // a function body ends its declaration
        } else if (depth == 0) {
            text += source[i];
        }
    }

    // One word or punctuation mark per token, declarations split at ';'.
    std::vector<std::vector<std::string>> statements(1);
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            statements.back().push_back(word);
        word.clear();
    };
    for (char c : text) {
        if (isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += c;
            continue;
        }
        flush();
        if (c == ';')
            statements.emplace_back();
        else if (!isspace(static_cast<unsigned char>(c)))
            statements.back().push_back(std::string(1, c));
    }
    flush();

    // [layout(...)] [interpolation] storage [precision] type name [N] {, name [N]}
    std::vector<Varying> found;
    for (const std::vector<std::string>& s : statements) {
        auto it = s.begin();
        for (int parens = 0; it != s.end() && !(parens == 0 && *it == storage); ++it)
            parens += *it == "(" ? 1 : *it == ")" ? -1 : 0;
        if (it == s.end())
            continue;
        ++it;
        while (it != s.end() && (*it == "highp" || *it == "mediump" || *it == "lowp"))
            ++it;
        if (it == s.end())
            continue;
        const std::string type = *it++;
        while (it != s.end()) {
            Varying v{type, *it++, 1};
            if (s.end() - it >= 3 && *it == "[") {
                const std::string& size = it[1];
                if (isdigit(static_cast<unsigned char>(size[0])))
                    v.count = std::stoi(size);
                else
                    v.count = constants.count(size) ? constants.at(size) : 0;
                it += 3;
            }
            found.push_back(v);
            if (it != s.end() && *it == ",")
                ++it;
        }
    }
    return found;
}

// The global integer constants of a GLSL source: "const int Name = 4;".
Constants DeclaredConstants(const std::string& source)
{
    Constants found;
    const std::string key = "const int ";
    for (size_t at = source.find(key); at != std::string::npos; at = source.find(key, at + 1)) {
        if (at > 0 && source[at - 1] != '\n')
            continue;
        char name[64];
        int value = 0;
        if (sscanf(source.c_str() + at, "const int %63[A-Za-z0-9_] = %d ;", name, &value) == 2)
            found[name] = value;
    }
    return found;
}

// ------------------------------------------------------------ the packing

int Components(const std::vector<Varying>& varyings)
{
    int sum = 0;
    for (const Varying& v : varyings)
        sum += Columns(v.type) * v.count;
    return sum;
}

// Whether the GLSL ES packing fits the varyings into a grid of `rows`
// rows of four columns. Vectors go first, widest first and within a width
// the longest array first; each takes the next rows from column 0, and an
// array never splits. When the rows run out, a vec2 takes the highest row
// and then the lowest column where it fits. Then the scalars, longest
// array first, each down the column whose free space it leaves the least
// of, from that column's lowest free row.
bool Packs(std::vector<Varying> varyings, int rows)
{
    std::stable_sort(varyings.begin(), varyings.end(), [](const Varying& a, const Varying& b) {
        int ca = Columns(a.type), cb = Columns(b.type);
        return ca != cb ? ca > cb : a.count > b.count;
    });
    std::vector<std::array<bool, 4>> used(size_t(rows), {false, false, false, false});
    auto free = [&](int row, int column, int height, int width) {
        for (int r = row; r < row + height; r++)
            for (int c = column; c < column + width; c++)
                if (used[size_t(r)][size_t(c)])
                    return false;
        return true;
    };
    auto take = [&](int row, int column, int height, int width) {
        for (int r = row; r < row + height; r++)
            for (int c = column; c < column + width; c++)
                used[size_t(r)][size_t(c)] = true;
    };

    int next = 0;        // the next row for a vector in column 0
    bool ranOut = false; // vec2s have gone over to sharing rows
    for (const Varying& v : varyings) {
        const int width = Columns(v.type), height = v.count;
        if (width == 0 || height > rows)
            return false;
        if (width > 1 && !ranOut && next + height <= rows) {
            take(next, 0, height, width);
            next += height;
        } else if (width > 2) {
            return false;
        } else if (width == 2) {
            ranOut = true;
            bool placed = false;
            for (int row = rows - height; row >= 0 && !placed; row--)
                for (int column = 0; column + width <= 4 && !placed; column++)
                    if (free(row, column, height, width)) {
                        take(row, column, height, width);
                        placed = true;
                    }
            if (!placed)
                return false;
        } else {
            // The free rows of a column are always one run.
            int best = -1, bestLeft = 0, bestRow = 0;
            for (int column = 0; column < 4; column++) {
                int left = 0, first = rows;
                for (int row = rows - 1; row >= 0; row--)
                    if (!used[size_t(row)][size_t(column)]) {
                        left++;
                        first = row;
                    }
                if (left >= height && (best < 0 || left < bestLeft)) {
                    best = column;
                    bestLeft = left;
                    bestRow = first;
                }
            }
            if (best < 0 || !free(bestRow, best, height, 1))
                return false;
            take(bestRow, best, height, 1);
        }
    }
    return true;
}

// The fewest rows that the packing fits the varyings into; as many rows as
// elements always do, unless a type is unknown.
int Rows(const std::vector<Varying>& varyings)
{
    int elements = 0;
    for (const Varying& v : varyings)
        elements += v.count;
    for (int rows = 0; rows <= elements; rows++)
        if (Packs(varyings, rows))
            return rows;
    return std::numeric_limits<int>::max();
}

// ------------------------------------------------------------------ tests

struct PackingCase
{
    const char* name;
    std::vector<Varying> varyings;
    int rows;
};

void PrintTo(const PackingCase& c, std::ostream* os)
{
    *os << c.name;
}

// The four lights' outputs: the normal, the vectors to the viewer and to
// each light, and what stays flat per draw, with the per-light scalars in
// two vec4s and in two float arrays.
const std::vector<Varying> kLightsWithVec4Scalars = {
    {"vec3", "Normal", 1},        {"vec3", "ToViewer", 1},      {"vec4", "ToLights", 4},
    {"vec4", "Cutoffs", 1},       {"vec4", "Falloffs", 1},      {"vec3", "MatAmbient", 1},
    {"vec3", "Diffuses", 4},      {"vec3", "Speculars", 4},     {"float", "Shininess", 1},
};
const std::vector<Varying> kLightsWithFloatArrays = {
    {"vec3", "Normal", 1},        {"vec3", "ToViewer", 1},      {"vec4", "ToLights", 4},
    {"float", "Cutoffs", 4},      {"float", "Falloffs", 4},     {"vec3", "MatAmbient", 1},
    {"vec3", "Diffuses", 4},      {"vec3", "Speculars", 4},     {"float", "Shininess", 1},
};

const PackingCase kPackings[] = {
    {"Nothing", {}, 0},
    // Eight lights of today's pair: the normal and the vector to the viewer
    // take a row each, the vectors to the lights one row apiece.
    {"EightLightsWithTheirVectorsOnly", {{"vec3", "Normal", 1}, {"vec3", "ToViewer", 1}, {"vec4", "ToLights", 8}}, 10},
    // 6 vec4 rows and 11 vec3 rows; the float takes a fourth column.
    {"FourLightsWithTheirScalarsInVec4s", kLightsWithVec4Scalars, 17},
    // The nine scalars fill the fourth column of the 11 vec3 rows.
    {"FourLightsWithTheirScalarsInFloatArrays", kLightsWithFloatArrays, 15},
    {"FloatsBesideVec3s", {{"vec3", "a", 3}, {"float", "b", 2}, {"float", "c", 1}}, 3},
    // An array stays in one column: three floats do not fit beside two vec3s.
    {"AFloatArrayNeverSplits", {{"vec3", "a", 2}, {"float", "b", 3}}, 3},
    // The third vec2 shares the last row with the second.
    {"Vec2sShareRowsWhenTheRowsRunOut", {{"vec2", "a", 1}, {"vec2", "b", 1}, {"vec2", "c", 1}}, 2},
    // Widest first whatever the order of declaration: the vec4 array before
    // the vec3, whose fourth column takes the float.
    {"WidestFirst", {{"float", "a", 1}, {"vec3", "b", 1}, {"vec4", "c", 2}}, 3},
    // Below the vectors, scalar arrays stand side by side in the free rows.
    {"ScalarArraysStandSideBySide",
     {{"vec4", "a", 1}, {"float", "b", 2}, {"float", "c", 2}, {"float", "d", 2}, {"float", "e", 2}},
     3},
    // A vec2 that shares the last row leaves free cells above it in columns
    // 2 and 3, which the scalars fill.
    {"ScalarsFillTheGapAboveASharedVec2",
     {{"vec3", "a", 1}, {"vec2", "b", 2}, {"vec2", "c", 1}, {"float", "d", 1}, {"float", "e", 2}},
     3},
    {"IntegersCountAsFloats", {{"ivec4", "a", 1}, {"uvec3", "b", 1}, {"int", "c", 1}}, 2},
};

class Packing : public ::testing::TestWithParam<PackingCase>
{
};

TEST_P(Packing, NeedsTheRowsTheRulesGive)
{
    const PackingCase& c = GetParam();
    EXPECT_EQ(Rows(c.varyings), c.rows);
    EXPECT_FALSE(c.rows > 0 && Packs(c.varyings, c.rows - 1));
}

std::string CaseName(const ::testing::TestParamInfo<PackingCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Grid, Packing, ::testing::ValuesIn(kPackings), CaseName);

TEST(Packing, RefusesWhatItCannotPlace)
{
    EXPECT_FALSE(Packs({{"mat3", "m", 1}}, 16));
    EXPECT_FALSE(Packs({{"vec3", "a", 2}}, 1));
}

TEST(Declared, ReadsGlobalDeclarationsOnly)
{
    const std::string source = "#version 330 core\n"
                               "// out vec4 Commented;\n"
                               "/* out vec4 AlsoCommented; */\n"
                               "in vec4 vPosition;\n"
                               "out vec3 Normal;\n"
                               "flat out float Cutoffs[4], Single, Pair[2];\n"
                               "layout(location = 3) smooth out highp vec2 Uv;\n"
                               "struct S { vec3 out_of_struct; };\n"
                               "void f(out vec3 parameter, in float x) { vec3 out_of_body; }\n"
                               "out vec4 /* { */ Last;\n";
    EXPECT_EQ(Declared(source, "out"), (std::vector<Varying>{{"vec3", "Normal", 1},
                                                            {"float", "Cutoffs", 4},
                                                            {"float", "Single", 1},
                                                            {"float", "Pair", 2},
                                                            {"vec2", "Uv", 1},
                                                            {"vec4", "Last", 1}}));
    EXPECT_EQ(Declared(source, "in"), (std::vector<Varying>{{"vec4", "vPosition", 1}}));
}

std::string Listed(const std::vector<Varying>& varyings)
{
    std::ostringstream out;
    for (const Varying& v : varyings)
        out << "\n  " << v.type << " " << v.name << (v.count > 1 ? "[" + std::to_string(v.count) + "]" : "");
    return out.str();
}

TEST(Declared, SizesArraysByTheirConstants)
{
    const std::string source = "const int LightCount = 4;\n"
                               "const int Other = 2;\n"
                               "  const int Indented = 9;\n"
                               "out vec4 ToLights[LightCount];\n"
                               "out float Unknown[Nowhere];\n";
    const Constants constants = DeclaredConstants(source);
    EXPECT_EQ(constants, (Constants{{"LightCount", 4}, {"Other", 2}}));
    EXPECT_EQ(Declared(source, "out", constants),
              (std::vector<Varying>{{"vec4", "ToLights", 4}, {"float", "Unknown", 0}}));
    EXPECT_EQ(Declared(source, "out", {{"LightCount", 8}})[0], (Varying{"vec4", "ToLights", 8}));
}

// phong.vert's outputs and phong.frag's inputs, each as the stage declares
// them, with the most lights the program allows: the light count
// (LightCount) of both stages set to the eight of lightOn.
TEST(ShaderPairVaryings, FitWebGL2AndGL33AtEightLights)
{
    const std::string vert = ReadFileBytes(GLOWFIELD_SOURCE_DIR "/phong.vert");
    const std::string frag = ReadFileBytes(GLOWFIELD_SOURCE_DIR "/phong.frag");
    Constants vert_constants = DeclaredConstants(vert), frag_constants = DeclaredConstants(frag);
    ASSERT_EQ(vert_constants.count("LightCount"), 1u) << "phong.vert has no \"const int LightCount = N;\"";
    ASSERT_EQ(frag_constants.count("LightCount"), 1u) << "phong.frag has no \"const int LightCount = N;\"";
    vert_constants["LightCount"] = frag_constants["LightCount"] = kMaxLights;
    const std::vector<Varying> outputs = Declared(vert, "out", vert_constants);
    const std::vector<Varying> inputs = Declared(frag, "in", frag_constants);
    ASSERT_FALSE(outputs.empty()) << "no outputs found in phong.vert";
    EXPECT_EQ(inputs, outputs) << "phong.frag reads other varyings than phong.vert writes";
    for (const Varying& v : outputs)
        EXPECT_GT(v.count, 0) << v.name << ": an array size that names no constant of phong.vert";

    const std::pair<const char*, const std::vector<Varying>*> stages[] = {
        {"phong.vert's outputs", &outputs},
        {"phong.frag's inputs", &inputs},
    };
    for (const auto& stage : stages) {
        const std::vector<Varying>& varyings = *stage.second;
        for (const Varying& v : varyings)
            EXPECT_NE(Columns(v.type), 0) << v.name << ": a type the packing here does not know: " << v.type;
        EXPECT_LE(Rows(varyings), kWebGL2VaryingVectors)
            << "vectors under the GLSL ES packing rules, " << stage.first << ":" << Listed(varyings);
        EXPECT_LE(Components(varyings), kGL33VaryingComponents)
            << "components, " << stage.first << ":" << Listed(varyings);
    }
}

} // namespace
