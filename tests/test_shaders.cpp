// SPDX-License-Identifier: MIT
// The shader pair: the names and block layouts it offers the program, and the
// picture it draws (a lit plane seen from above, read back pixel by pixel).
#include <math.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include "gl_window.h"
#include "lighting.h"
#include "scratch_dir.h"
#include "utils.h"
#include "vmath.h"

using namespace vmath;

namespace {

// The frame binds one record per row of the program's tables.
const int kLights = kSceneLightCount;
const int kMaterials = NumMaterials;

GLuint LoadPair(const std::string& vert, const std::string& frag)
{
    ShaderInfo shaders[] = {
        {GL_VERTEX_SHADER, vert.c_str(), 0},
        {GL_FRAGMENT_SHADER, frag.c_str(), 0},
        {GL_NONE, nullptr, 0},
    };
    return LoadShaders(shaders);
}

// The source with its light count, the line "const int LightCount = N;",
// set to `lights`; empty when the source has no such line.
std::string WithLightCount(const std::string& source, int lights)
{
    const std::string key = "const int LightCount = ";
    const size_t at = source.find(key);
    if (at == std::string::npos)
        return "";
    const size_t end = source.find(';', at);
    return source.substr(0, at + key.size()) + std::to_string(lights) + source.substr(end);
}

class ShaderPairTest : public GLWindowTest
{
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        program = LoadPair(GLOWFIELD_SOURCE_DIR "/phong.vert", GLOWFIELD_SOURCE_DIR "/phong.frag");
        ASSERT_NE(program, 0u) << "phong.vert and phong.frag do not build";
    }

    // The pair as it would be for a table of `lights` lights: both stages
    // with their light count changed, built from a scratch folder.
    GLuint LoadPairFor(int lights)
    {
        ScratchDir dir("glowfield-pair");
        const std::string vert = WithLightCount(ReadFileBytes(GLOWFIELD_SOURCE_DIR "/phong.vert"), lights);
        const std::string frag = WithLightCount(ReadFileBytes(GLOWFIELD_SOURCE_DIR "/phong.frag"), lights);
        EXPECT_FALSE(vert.empty()) << "phong.vert has no line \"const int LightCount = N;\"";
        EXPECT_FALSE(frag.empty()) << "phong.frag has no line \"const int LightCount = N;\"";
        if (dir.path().empty() || vert.empty() || frag.empty())
            return 0;
        for (const auto& [name, text] : {std::pair{"phong.vert", vert}, std::pair{"phong.frag", frag}}) {
            FILE* f = fopen((dir / name).c_str(), "wb");
            EXPECT_TRUE(f && fwrite(text.data(), 1, text.size(), f) == text.size()) << dir / name;
            if (f)
                fclose(f);
        }
        return LoadPair(dir / "phong.vert", dir / "phong.frag");
    }

    GLuint program = 0;
};

// ---------------------------------------------------------------- interface

struct Variable
{
    GLenum type;
    GLint size;
    bool operator==(const Variable& o) const { return type == o.type && size == o.size; }
};

void PrintTo(const Variable& v, std::ostream* os)
{
    *os << "{type 0x" << std::hex << v.type << std::dec << ", size " << v.size << "}";
}

TEST_F(ShaderPairTest, OffersExactlyTheTwelveNamesAndTheTermView)
{
    std::map<std::string, Variable> attributes, uniforms;
    GLint count = 0;
    char name[256];
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; i++) {
        Variable v;
        glGetActiveAttrib(program, i, sizeof name, nullptr, &v.size, &v.type, name);
        attributes[name] = v;
    }
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; i++) {
        GLuint index = GLuint(i);
        GLint block = 0;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        if (block != -1)
            continue; // a block member; the layout tests look at those
        Variable v;
        glGetActiveUniform(program, index, sizeof name, nullptr, &v.size, &v.type, name);
        uniforms[name] = v;
    }

    const std::map<std::string, Variable> want_attributes = {
        {"vPosition", {GL_FLOAT_VEC4, 1}},
        {"vNormal", {GL_FLOAT_VEC3, 1}},
    };
    const std::map<std::string, Variable> want_uniforms = {
        {"proj_matrix", {GL_FLOAT_MAT4, 1}},
        {"cam_matrix", {GL_FLOAT_MAT4, 1}},
        {"model_matrix", {GL_FLOAT_MAT4, 1}},
        {"norm_matrix", {GL_FLOAT_MAT4, 1}},
        {"EyePosition", {GL_FLOAT_VEC3, 1}},
        {"NumLights", {GL_INT, 1}},
        {"Material", {GL_INT, 1}},
        // The lab's term views (lab/views.h), which the program sets only
        // once one is asked for.
        {"TermView", {GL_INT, 1}},
    };
    EXPECT_EQ(attributes, want_attributes);
    // LightOn has an entry for every light of the table, and at most the
    // eight of the program's lightOn (GL may count only those it uses).
    ASSERT_EQ(uniforms.count("LightOn[0]"), 1u) << "no LightOn array";
    const Variable light_on = uniforms["LightOn[0]"];
    uniforms.erase("LightOn[0]");
    EXPECT_EQ(uniforms, want_uniforms);
    EXPECT_EQ(light_on.type, GLenum(GL_INT));
    EXPECT_GE(light_on.size, kLights);
    EXPECT_LE(light_on.size, kMaxLights);

    // The program finds each by the name it asks for.
    for (const char* attribute : {"vPosition", "vNormal"})
        EXPECT_NE(glGetAttribLocation(program, attribute), -1) << attribute;
    for (const char* uniform : {"proj_matrix", "cam_matrix", "model_matrix", "norm_matrix", "EyePosition",
                                "NumLights", "LightOn", "Material", "TermView"})
        EXPECT_NE(glGetUniformLocation(program, uniform), -1) << uniform;

    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    EXPECT_EQ(count, 2);
    EXPECT_NE(glGetUniformBlockIndex(program, "LightBuffer"), GL_INVALID_INDEX);
    EXPECT_NE(glGetUniformBlockIndex(program, "MaterialBuffer"), GL_INVALID_INDEX);
}

// One member of a record: its name in the shader's struct and in lighting.h.
struct Member
{
    const char* name;
    size_t offset;
    GLenum type;
};

const Member kLightMembers[] = {
    {"type", offsetof(LightProperties, type), GL_INT},
    {"ambient", offsetof(LightProperties, ambient), GL_FLOAT_VEC4},
    {"diffuse", offsetof(LightProperties, diffuse), GL_FLOAT_VEC4},
    {"specular", offsetof(LightProperties, specular), GL_FLOAT_VEC4},
    {"position", offsetof(LightProperties, position), GL_FLOAT_VEC4},
    {"direction", offsetof(LightProperties, direction), GL_FLOAT_VEC4},
    {"spotCutoff", offsetof(LightProperties, spotCutoff), GL_FLOAT},
    {"spotExponent", offsetof(LightProperties, spotExponent), GL_FLOAT},
};

const Member kMaterialMembers[] = {
    {"ambient", offsetof(MaterialProperties, ambient), GL_FLOAT_VEC4},
    {"diffuse", offsetof(MaterialProperties, diffuse), GL_FLOAT_VEC4},
    {"specular", offsetof(MaterialProperties, specular), GL_FLOAT_VEC4},
    {"shininess", offsetof(MaterialProperties, shininess), GL_FLOAT},
};

// The block holds `count` records named array[i] with exactly these members,
// record i at i * stride, each member where the C++ record has it.
void ExpectBlockLayout(GLuint program, const char* block_name, const char* array, int count, size_t stride,
                       const std::vector<Member>& members)
{
    GLuint block = glGetUniformBlockIndex(program, block_name);
    ASSERT_NE(block, GL_INVALID_INDEX) << block_name;

    GLint size = 0, active = 0;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &active);
    EXPECT_EQ(size, GLint(count * stride)) << block_name;
    EXPECT_EQ(active, GLint(count * members.size())) << block_name << " has members the records lack";

    for (int i = 0; i < count; i++) {
        for (const Member& m : members) {
            std::string name = std::string(array) + "[" + std::to_string(i) + "]." + m.name;
            const char* names[] = {name.c_str()};
            GLuint index = GL_INVALID_INDEX;
            glGetUniformIndices(program, 1, names, &index);
            ASSERT_NE(index, GL_INVALID_INDEX) << name;

            GLint offset = -1, type = 0, in_block = -1, array_stride = -1;
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_TYPE, &type);
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &in_block);
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &array_stride);
            EXPECT_EQ(offset, GLint(i * stride + m.offset)) << name;
            EXPECT_EQ(GLenum(type), m.type) << name;
            EXPECT_EQ(in_block, GLint(block)) << name;
            EXPECT_EQ(array_stride, 0) << name << " should be a single value";
        }
    }
}

TEST_F(ShaderPairTest, LightBlockReadsLightPropertiesByteForByte)
{
    ExpectBlockLayout(program, "LightBuffer", "Lights", kLights, sizeof(LightProperties),
                      {std::begin(kLightMembers), std::end(kLightMembers)});
}

TEST_F(ShaderPairTest, MaterialBlockReadsMaterialPropertiesByteForByte)
{
    ExpectBlockLayout(program, "MaterialBuffer", "Materials", kMaterials, sizeof(MaterialProperties),
                      {std::begin(kMaterialMembers), std::end(kMaterialMembers)});
}

// Each pair's blocks are exactly as large as the program's tables, whose
// bytes the frame binds: the light and material counts written in the
// shaders follow the rows of scene_lights and scene_materials.
TEST_F(ShaderPairTest, EveryPairsBlocksHoldTheProgramsTables)
{
    const struct
    {
        const char* name;
        std::string vert, frag;
    } pairs[] = {
        {"phong", GLOWFIELD_SOURCE_DIR "/phong.vert", GLOWFIELD_SOURCE_DIR "/phong.frag"},
        {"bench/constant", GLOWFIELD_SOURCE_DIR "/bench/constant.vert", GLOWFIELD_SOURCE_DIR "/bench/constant.frag"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.name);
        GLuint p = LoadPair(pair.vert, pair.frag);
        ASSERT_NE(p, 0u) << "does not build";
        GLint size = 0;
        glGetActiveUniformBlockiv(p, glGetUniformBlockIndex(p, "LightBuffer"), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        EXPECT_EQ(size, GLint(sizeof scene_lights / sizeof scene_lights[0] * sizeof(LightProperties)))
            << "LightBuffer: LightCount is not the number of rows of scene_lights (lighting.h)";
        glGetActiveUniformBlockiv(p, glGetUniformBlockIndex(p, "MaterialBuffer"), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        EXPECT_EQ(size, GLint(sizeof scene_materials))
            << "MaterialBuffer: MaterialCount is not the number of rows of scene_materials (lighting.h)";
        glDeleteProgram(p);
    }
}

// The pair builds for any light count the program allows, and its blocks
// follow the count.
TEST_F(ShaderPairTest, BuildsForOneToEightLights)
{
    for (int lights = 1; lights <= kMaxLights; lights++) {
        SCOPED_TRACE(testing::Message() << lights << " lights");
        GLuint p = LoadPairFor(lights);
        ASSERT_NE(p, 0u) << "does not build";
        ExpectBlockLayout(p, "LightBuffer", "Lights", lights, sizeof(LightProperties),
                          {std::begin(kLightMembers), std::end(kLightMembers)});
        glDeleteProgram(p);
    }
}

// ------------------------------------------------------------------ picture

// A light as the scene makes them (black ambient, specular as diffuse) and
// a matte material, both from the program's own builders.
LightProperties Light(LightType type, vec4 diffuse, vec4 position, vec4 direction = vec4(0, 0, 0, 0),
                      float cutoff = 0, float exponent = 0)
{
    return make_light(type, vec4(0, 0, 0, 1), diffuse, diffuse, position, direction, cutoff, exponent);
}

MaterialProperties Matte(vec4 ambient, vec4 diffuse)
{
    return make_material(ambient, diffuse, vec4(0, 0, 0, 1), 1);
}

struct Color
{
    float r, g, b;
};

// From straight above, orthographic: screen x is world x, screen up is world -z.
const mat4 kTopProj = ortho(-10, 10, -10, 10, -10, 10);
const mat4 kTopCam = lookat(vec3(0, 1, 0), vec3(0, 0, 0), vec3(0, 0, -1));

// One lit picture of the plane y = 0, x and z from -10 to 10, seen through
// `proj` and `cam` (by default orthographic from straight above); `expect`
// gives the colour at a point of the plane.
struct PictureCase
{
    const char* name;
    std::vector<LightProperties> lights; // the rest of the block is zeroed
    std::vector<GLint> on;
    GLint numLights;
    MaterialProperties material;
    vec3 normal;
    vec3 eye;
    std::vector<vec2> probes; // (x, z) on the plane
    std::function<Color(float x, float z)> expect;
    mat4 norm = mat4::identity(); // the plane's model matrix stays the identity
    mat4 proj = kTopProj;
    mat4 cam = kTopCam;
    int blockLights = 0; // the pair built for this many lights; 0: as it stands
    int view = -1;       // the term view set (phong.frag's TermView); -1: none
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

const vec4 kWhite(1, 1, 1, 1);
const vec4 kRed(1, 0, 0, 1);

// The red spot of the scene's kind: 4 above the plane, pointing down, a cone
// of 20 degrees, falloff cos^20.
Color SpotPool(float x, float z)
{
    float dx = x + 6, d = sqrtf(dx * dx + 16 + z * z);
    float cos_axis = 4 / d; // off the spot axis; also the incidence on the plane
    if (cos_axis <= cosf(20 * float(M_PI) / 180))
        return {0, 0, 0};
    return {powf(cos_axis, 20) * cos_axis, 0, 0};
}

MaterialProperties Shiny(float shininess)
{
    MaterialProperties shiny = Matte(vec4(0, 0, 0, 1), vec4(0, 0, 0, 1));
    shiny.specular = vec4(0, 0, 1, 1);
    shiny.shininess = shininess;
    return shiny;
}

mat4 FromGlm(const glm::mat4& m)
{
    mat4 out;
    memcpy(static_cast<float*>(out), glm::value_ptr(m), sizeof(float) * 16);
    return out;
}

// The reflected ray of the point light at (0, 5, 0) leaves P = (x, 0, z) as
// if from the light's mirror image (0, -5, 0): along (x, 5, z). Its cosine
// with the unit vector v towards the viewer, raised to the shininess.
float Highlight(float x, float z, glm::vec3 v, float shininess)
{
    float r_dot_v = glm::dot(glm::normalize(glm::vec3(x, 5, z)), glm::normalize(v));
    return r_dot_v > 0 ? powf(r_dot_v, shininess) : 0;
}

const PictureCase kSpecular[] = {
    // An orthographic camera sees every point along its backward axis, here
    // straight up; the eye 10 above the plane must not count.
    {"OrthographicHighlightAlongTheCameraAxis",
     {Light(POINT, kWhite, vec4(0, 5, 0, 1))},
     {1},
     1,
     Shiny(8),
     vec3(0, 1, 0),
     vec3(0, 10, 0),
     {vec2(0, 0), vec2(2, 0), vec2(-3, 1), vec2(6, 6)},
     [](float x, float z) { return Color{0, 0, Highlight(x, z, {0, 1, 0}, 8)}; }},
    // A perspective camera at (0, 10, 0), 90 degrees wide, looking down: each
    // point is seen from the eye, along (-x, 10, -z).
    {"PerspectiveHighlightFromTheEye",
     {Light(POINT, kWhite, vec4(0, 5, 0, 1))},
     {1},
     1,
     Shiny(8),
     vec3(0, 1, 0),
     vec3(0, 10, 0),
     {vec2(0, 0), vec2(2, 0), vec2(-3, 1), vec2(6, 6)},
     [](float x, float z) { return Color{0, 0, Highlight(x, z, {-x, 10, -z}, 8)}; },
     mat4::identity(),
     FromGlm(glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 20.0f)),
     lookat(vec3(0, 10, 0), vec3(0, 0, 0), vec3(0, 0, -1))},
    // The program's camera: orthographic, looking from (1, 1, 1) to the
    // origin. The light's mirror point for the direction (1, 1, 1) is
    // (5, 0, 5); (0.83, 0, 0.83) is where a viewer standing at (1, 1, 1)
    // would see it, and must stay dark.
    {"SceneCameraSeesTheHighlightAtTheMirrorPoint",
     {Light(POINT, kWhite, vec4(0, 5, 0, 1))},
     {1},
     1,
     Shiny(32),
     vec3(0, 1, 0),
     vec3(1, 1, 1),
     {vec2(5, 5), vec2(0.83f, 0.83f), vec2(4, 5), vec2(6, 4), vec2(2, 2)},
     [](float x, float z) { return Color{0, 0, Highlight(x, z, {1, 1, 1}, 32)}; },
     mat4::identity(),
     ortho(-10, 10, -10, 10, -10, 10),
     lookat(vec3(1, 1, 1), vec3(0, 0, 0), vec3(0, 1, 0))},
};

const PictureCase kPictures[] = {
    {"SpotlightPool",
     {Light(SPOT, kRed, vec4(-6, 4, 0, 1), vec4(0, -1, 0, 0), 20, 20)},
     {1},
     1,
     Matte(vec4(0, 0, 0, 1), kWhite),
     vec3(0, 1, 0),
     vec3(0, 10, 0),
     // Centre, inside, near the edge (r = 1.456), just outside, far away.
     {vec2(-6, 0), vec2(-5, 0), vec2(-6, 1.3f), vec2(-4.4f, 0), vec2(-6, -1.7f), vec2(6, 0)},
     SpotPool},
    {"PointLight",
     {Light(POINT, kWhite, vec4(0, 5, 0, 1))},
     {1},
     1,
     Matte(vec4(0, 0, 0, 1), vec4(0.25f, 0.5f, 1, 1)),
     vec3(0, 1, 0),
     vec3(0, 10, 0),
     {vec2(0, 0), vec2(4, 0), vec2(-8, 6)},
     [](float x, float z) {
         float k = 5 / sqrtf(x * x + 25 + z * z);
         return Color{0.25f * k, 0.5f * k, k};
     }},
    {"DirectionalLightComesFromMinusDirection",
     {Light(DIRECTIONAL, kWhite, vec4(0, 0, 0, 1), vec4(1, -1, 0, 0))},
     {1},
     1,
     Matte(vec4(0, 0, 0, 1), kWhite),
     vec3(0, 1, 0),
     vec3(0, 10, 0),
     {vec2(0, 0), vec2(-9, 9)},
     [](float, float) { return Color{0.70710678f, 0.70710678f, 0.70710678f}; }},
    // Normals go through norm_matrix alone: a turn about z tilts
    // the plane's normal 60 degrees away from the light overhead.
    {"NormalsGoThroughNormMatrix",
     {Light(DIRECTIONAL, kWhite, vec4(0, 0, 0, 1), vec4(0, -1, 0, 0))},
     {1},
     1,
     Matte(vec4(0, 0, 0, 1), kWhite),
     vec3(0, 1, 0),
     vec3(0, 10, 0),
     {vec2(0, 0), vec2(7, -3)},
     [](float, float) { return Color{0.5f, 0.5f, 0.5f}; },
     rotate(60.0f, vec3(0, 0, 1))},
    // A cone wider than a half turn still lights only the spot's front
    // half-space, and an exponent of 0 leaves no falloff inside it: along
    // +x from (-6, 4, 0), the plane is lit by the incidence alone where
    // x > -6 and dark behind, though (-7, 0) and (-8, 0) are within 120
    // degrees of the axis.
    {"WideSpotlightWithoutFalloffLightsOnlyItsFrontHalf",
     {Light(SPOT, kRed, vec4(-6, 4, 0, 1), vec4(1, 0, 0, 0), 120, 0)},
     {1},
     1,
     Matte(vec4(0, 0, 0, 1), kWhite),
     vec3(0, 1, 0),
     vec3(0, 10, 0),
     {vec2(-3, 0), vec2(0, 3), vec2(-7, 0), vec2(-8, 0)},
     [](float x, float z) {
         float dx = x + 6, d = sqrtf(dx * dx + 16 + z * z);
         return Color{dx > 0 ? 4 / d : 0, 0, 0};
     }},
    // At the most lights the program allows, the last one shines by itself:
    // the first seven, bright, are switched off.
    {"TheEighthOfEightLightsShinesAlone",
     {Light(POINT, kWhite, vec4(0, 5, 0, 1)), Light(POINT, kWhite, vec4(0, 5, 0, 1)),
      Light(POINT, kWhite, vec4(0, 5, 0, 1)), Light(POINT, kWhite, vec4(0, 5, 0, 1)),
      Light(POINT, kWhite, vec4(0, 5, 0, 1)), Light(POINT, kWhite, vec4(0, 5, 0, 1)),
      Light(POINT, kWhite, vec4(0, 5, 0, 1)), Light(SPOT, kRed, vec4(-6, 4, 0, 1), vec4(0, -1, 0, 0), 20, 20)},
     {0, 0, 0, 0, 0, 0, 0, 1},
     kMaxLights,
     Matte(vec4(0, 0, 0, 1), kWhite),
     vec3(0, 1, 0),
     vec3(0, 10, 0),
     {vec2(-6, 0), vec2(-5, 0), vec2(-4.4f, 0), vec2(6, 0)},
     SpotPool,
     mat4::identity(),
     kTopProj,
     kTopCam,
     kMaxLights},
    // Bright lights that must all stay dark: kind OFF, switched off, and one
    // past the light count.
    {"OffSwitchedOffAndUncountedLightsAddNothing",
     {Light(OFF, kWhite, vec4(0, 5, 0, 1)), Light(POINT, kWhite, vec4(0, 5, 0, 1)),
      Light(POINT, kWhite, vec4(0, 5, 0, 1))},
     {1, 0, 1},
     2,
     Matte(vec4(1, 1, 1, 1), kWhite),
     vec3(0, 1, 0),
     vec3(0, 10, 0),
     {vec2(0, 0), vec2(5, -5)},
     [](float, float) { return Color{0, 0, 0}; }},
};

// The term views, as lab/views.h numbers them: phong.frag's TermView.
enum View { WholeSum, AmbientOnly, DiffuseOnly, SpecularOnly, NormalColour };

// Each term in a channel of its own: a white point light with a grey
// ambient over a material that reflects ambient light in red, diffuse light
// in green and specular light in blue, seen from straight above.
PictureCase TermCase(const char* name, int view, std::function<Color(float x, float z)> expect)
{
    LightProperties light = Light(POINT, kWhite, vec4(0, 5, 0, 1));
    light.ambient = vec4(0.25f, 0.25f, 0.25f, 1);
    MaterialProperties material = Matte(vec4(1, 0, 0, 1), vec4(0, 1, 0, 1));
    material.specular = vec4(0, 0, 1, 1);
    material.shininess = 8;
    PictureCase c{name, {light}, {1}, 1, material, vec3(0, 1, 0), vec3(0, 10, 0),
                  {vec2(0, 0), vec2(2, 0), vec2(-3, 1), vec2(6, 6)}, expect};
    c.view = view;
    return c;
}

float Incidence(float x, float z)
{
    return 5 / sqrtf(x * x + 25 + z * z);
}

float HighlightFromAbove(float x, float z)
{
    return Highlight(x, z, {0, 1, 0}, 8);
}

// Each view shows its term alone, the whole sum all three, and the normal
// view the plane's up as (0.5, 1, 0.5).
const PictureCase kTerms[] = {
    TermCase("WholeSum", WholeSum,
             [](float x, float z) { return Color{0.25f, Incidence(x, z), HighlightFromAbove(x, z)}; }),
    TermCase("AmbientOnly", AmbientOnly, [](float, float) { return Color{0.25f, 0, 0}; }),
    TermCase("DiffuseOnly", DiffuseOnly, [](float x, float z) { return Color{0, Incidence(x, z), 0}; }),
    TermCase("SpecularOnly", SpecularOnly, [](float x, float z) { return Color{0, 0, HighlightFromAbove(x, z)}; }),
    TermCase("NormalColour", NormalColour, [](float, float) { return Color{0.5f, 1, 0.5f}; }),
};

// A light with some ambient, for the surfaces that catch no direct light.
LightProperties AmbientPoint()
{
    LightProperties light = Light(POINT, kWhite, vec4(0, 5, 0, 1));
    light.ambient = vec4(0.25f, 0.5f, 0.75f, 1);
    return light;
}

MaterialProperties ShinyWhite()
{
    MaterialProperties material = Matte(kWhite, kWhite);
    material.specular = kWhite;
    // pow(0, 0) is undefined: a specular term taken without care for a
    // surface that faces away from the light goes NaN here.
    material.shininess = 0;
    return material;
}

// Degenerate vectors: the colour stays finite (a NaN would read back as
// black) and only the ambient light shows.
const PictureCase kDegenerate[] = {
    {"ZeroNormal",
     {AmbientPoint()},
     {1},
     1,
     ShinyWhite(),
     vec3(0, 0, 0),
     vec3(0, 10, 0),
     {vec2(0, 0), vec2(3, 3)},
     [](float, float) { return Color{0.25f, 0.5f, 0.75f}; }},
    {"NormalFacingAway",
     {AmbientPoint()},
     {1},
     1,
     ShinyWhite(),
     vec3(0, -1, 0),
     vec3(0, 10, 0),
     {vec2(0, 0), vec2(3, 3)},
     [](float, float) { return Color{0.25f, 0.5f, 0.75f}; }},
};


class Picture : public ShaderPairTest, public ::testing::WithParamInterface<PictureCase>
{
protected:
    void SetUp() override
    {
        ShaderPairTest::SetUp();
        if (HasFatalFailure())
            return;
        glfwGetFramebufferSize(window, &width, &height);
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
    }

    // The case's plane drawn in the term view given (the whole sum unless
    // told, as GL starts the uniform), read back as RGBA rows from the
    // bottom. Empty when it cannot be drawn.
    std::vector<unsigned char> Draw(const PictureCase& c, int view = -1, vec4 clear = vec4(0.5f, 0.5f, 0.5f, 1))
    {
        // The plane as two triangles, every corner with the case's normal.
        const vec4 corners[] = {vec4(-10, 0, -10, 1), vec4(-10, 0, 10, 1), vec4(10, 0, 10, 1),
                                vec4(-10, 0, -10, 1), vec4(10, 0, 10, 1),  vec4(10, 0, -10, 1)};
        const vec3 normals[] = {c.normal, c.normal, c.normal, c.normal, c.normal, c.normal};
        GLuint vao, buffers[4];
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(4, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        GLint position = glGetAttribLocation(program, "vPosition");
        glVertexAttribPointer(position, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(position);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, sizeof normals, normals, GL_STATIC_DRAW);
        GLint normal = glGetAttribLocation(program, "vNormal");
        glVertexAttribPointer(normal, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(normal);

        // A light block as large as the pair's (unused lights zero: kind OFF)
        // and the table's number of materials, the case's at index 2 between
        // bright ones that must not show.
        const int kLights = c.blockLights ? c.blockLights : ::kLights;
        GLuint program = this->program;
        if (c.blockLights) {
            program = LoadPairFor(c.blockLights);
            EXPECT_NE(program, 0u) << "the pair does not build for " << c.blockLights << " lights";
            if (program == 0)
                return {};
        }
        EXPECT_LE(c.lights.size(), size_t(kLights));
        if (c.lights.size() > size_t(kLights))
            return {};
        const vec4 none(0, 0, 0, 0);
        std::vector<LightProperties> lights(kLights, make_light(OFF, none, none, none, none, none, 0, 0));
        std::copy(c.lights.begin(), c.lights.end(), lights.begin());
        std::vector<MaterialProperties> materials(kMaterials, Matte(kWhite, kWhite));
        materials[2] = c.material;
        glBindBuffer(GL_UNIFORM_BUFFER, buffers[2]);
        glBufferData(GL_UNIFORM_BUFFER, kLights * sizeof(LightProperties), lights.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_UNIFORM_BUFFER, buffers[3]);
        glBufferData(GL_UNIFORM_BUFFER, kMaterials * sizeof(MaterialProperties), materials.data(), GL_STATIC_DRAW);

        glUseProgram(program);
        mat4 identity = mat4::identity();
        glUniformMatrix4fv(glGetUniformLocation(program, "proj_matrix"), 1, GL_FALSE, c.proj);
        glUniformMatrix4fv(glGetUniformLocation(program, "cam_matrix"), 1, GL_FALSE, c.cam);
        glUniformMatrix4fv(glGetUniformLocation(program, "model_matrix"), 1, GL_FALSE, identity);
        glUniformMatrix4fv(glGetUniformLocation(program, "norm_matrix"), 1, GL_FALSE, c.norm);
        glUniform3fv(glGetUniformLocation(program, "EyePosition"), 1, c.eye);
        glUniform1i(glGetUniformLocation(program, "NumLights"), c.numLights);
        glUniform1iv(glGetUniformLocation(program, "LightOn"), GLsizei(c.on.size()), c.on.data());
        glUniform1i(glGetUniformLocation(program, "Material"), 2);
        if (view >= 0)
            glUniform1i(glGetUniformLocation(program, "TermView"), view);
        glUniformBlockBinding(program, glGetUniformBlockIndex(program, "LightBuffer"), 0);
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, buffers[2], 0, kLights * sizeof(LightProperties));
        glUniformBlockBinding(program, glGetUniformBlockIndex(program, "MaterialBuffer"), 1);
        glBindBufferRange(GL_UNIFORM_BUFFER, 1, buffers[3], 0, kMaterials * sizeof(MaterialProperties));

        glViewport(0, 0, width, height);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        std::vector<unsigned char> pixels(size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return pixels;
    }

    int width = 0, height = 0;
};

TEST_P(Picture, MatchesTheLightingAtEachProbe)
{
    const PictureCase& c = GetParam();
    const std::vector<unsigned char> pixels = Draw(c, c.view);
    ASSERT_FALSE(pixels.empty());

    // GLM carries probes to pixels and pixel centres back onto the plane.
    glm::mat4 to_clip = glm::make_mat4(static_cast<const float*>(c.proj)) * glm::make_mat4(static_cast<const float*>(c.cam));
    glm::mat4 from_clip = glm::inverse(to_clip);
    for (const vec2& p : c.probes) {
        glm::vec4 clip = to_clip * glm::vec4(p[0], 0, p[1], 1);
        glm::vec2 ndc = glm::vec2(clip) / clip.w;
        int px = int((ndc.x + 1) / 2 * width), py = int((ndc.y + 1) / 2 * height);
        ASSERT_TRUE(px >= 0 && px < width && py >= 0 && py < height) << "probe (" << p[0] << ", " << p[1] << ") off screen";
        // The point of the plane that this pixel's centre shows: where the
        // ray through it from the near plane to the far one meets y = 0.
        glm::vec2 centre((px + 0.5f) / width * 2 - 1, (py + 0.5f) / height * 2 - 1);
        glm::vec4 a = from_clip * glm::vec4(centre, -1, 1), b = from_clip * glm::vec4(centre, 1, 1);
        glm::vec3 near = glm::vec3(a) / a.w, far = glm::vec3(b) / b.w;
        glm::vec3 on = near + (far - near) * (near.y / (near.y - far.y));
        float x = on.x, z = on.z;
        Color want = c.expect(x, z);
        const unsigned char* got = &pixels[(size_t(py) * width + px) * 4];
        const float tolerance = 2.5f / 255;
        EXPECT_NEAR(got[0] / 255.0f, fminf(want.r, 1), tolerance) << "red at (" << x << ", " << z << ")";
        EXPECT_NEAR(got[1] / 255.0f, fminf(want.g, 1), tolerance) << "green at (" << x << ", " << z << ")";
        EXPECT_NEAR(got[2] / 255.0f, fminf(want.b, 1), tolerance) << "blue at (" << x << ", " << z << ")";
    }
}

// The term views of the lab: ambient, diffuse and specular alone add up to
// the whole sum at every pixel of the plane, within the rounding of three
// 8-bit pictures against one (2 levels); where the sum saturates, they
// reach 255 together. The normal view shows the plane's normal, turned by
// norm_matrix and each axis carried from -1..1 to 0..1. Cleared to black,
// the background adds up too; the plane is what a white clear leaves alike.
TEST_P(Picture, TermViewsAddUpToTheWholeSumAndTheNormalViewShowsTheNormal)
{
    const PictureCase& c = GetParam();
    const vec4 black(0, 0, 0, 1), white(1, 1, 1, 1);
    // First, while the program is as it was linked.
    const std::vector<unsigned char> unset = Draw(c, -1, black);
    const std::vector<unsigned char> whole = Draw(c, WholeSum, black), on_white = Draw(c, WholeSum, white);
    const std::vector<unsigned char> terms[3] = {Draw(c, AmbientOnly, black), Draw(c, DiffuseOnly, black),
                                                 Draw(c, SpecularOnly, black)};
    const std::vector<unsigned char> normal = Draw(c, NormalColour, black);
    ASSERT_FALSE(whole.empty());
    ASSERT_TRUE(unset == whole) << "a program nobody set does not draw the whole sum";

    const glm::vec3 turned = glm::mat3(glm::make_mat4(static_cast<const float*>(c.norm))) *
                             glm::vec3(c.normal[0], c.normal[1], c.normal[2]);
    const glm::vec3 n = glm::dot(turned, turned) > 0 ? glm::normalize(turned) : glm::vec3(0);
    int plane = 0, worst = 0;
    for (size_t p = 0; p < whole.size(); p += 4) {
        const bool on_plane = whole[p] == on_white[p] && whole[p + 1] == on_white[p + 1] && whole[p + 2] == on_white[p + 2];
        plane += on_plane;
        for (int k = 0; k < 3; k++) {
            const int sum = terms[0][p + k] + terms[1][p + k] + terms[2][p + k], got = whole[p + k];
            if (got == 255) {
                ASSERT_GE(sum, 253) << "pixel " << p / 4 << ", channel " << k << ": the sum saturates, its terms add up to "
                                    << sum;
            } else {
                ASSERT_LE(std::abs(sum - got), 2) << "pixel " << p / 4 << ", channel " << k << ": the whole sum is " << got
                                                  << ", its terms add up to " << sum;
                worst = std::max(worst, std::abs(sum - got));
            }
            if (on_plane) {
                const float want = (0.5f * n[k] + 0.5f) * 255;
                ASSERT_NEAR(normal[p + k], want, 1.0f) << "pixel " << p / 4 << ", channel " << k << " of the normal view";
            }
        }
    }
    EXPECT_GT(plane, 0) << "the plane was not drawn";
    RecordProperty("largest_rounding", worst);
}

std::string CaseName(const ::testing::TestParamInfo<PictureCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Lights, Picture, ::testing::ValuesIn(kPictures), CaseName);
INSTANTIATE_TEST_SUITE_P(Specular, Picture, ::testing::ValuesIn(kSpecular), CaseName);
INSTANTIATE_TEST_SUITE_P(Degenerate, Picture, ::testing::ValuesIn(kDegenerate), CaseName);
INSTANTIATE_TEST_SUITE_P(Terms, Picture, ::testing::ValuesIn(kTerms), CaseName);

} // namespace
