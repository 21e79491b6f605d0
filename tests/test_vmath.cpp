// SPDX-License-Identifier: MIT
// test_vmath.cpp: the vectors, matrices and transform builders of vmath.h.
//
// GLM is the independent implementation the random cases are held against.
// Beside it: the layout GL relies on, the IEEE results of degenerate input,
// and the bit-exact results that follow from the header's fixed order of
// operations (the order is what makes the picture the same on every machine,
// so a reordered sum is a fault even when it is "just as accurate").
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vmath.h"

using namespace vmath;

namespace {

// ------------------------------------------------------------------ helpers

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Keeps the compiler from folding a constant through sinf/cosf at compile
// time with a different rounding than the library's run-time functions.
float Opaque(float f)
{
    volatile float v = f;
    return v;
}

glm::mat4 ToGlm(const mat4& m)
{
    glm::mat4 g;
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            g[c][r] = m[c][r];
    return g;
}

glm::vec3 ToGlm(const vec3& v) { return glm::vec3(v[0], v[1], v[2]); }

std::string Show(const mat4& m)
{
    std::ostringstream out;
    out.precision(9);
    for (int r = 0; r < 4; r++) {
        out << "\n  row " << r << ":";
        for (int c = 0; c < 4; c++)
            out << ' ' << m[c][r];
    }
    return out.str();
}

std::string Show(const glm::mat4& g)
{
    mat4 m;
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            m[c][r] = g[c][r];
    return Show(m);
}

// Every entry within tol of GLM's.
::testing::AssertionResult MatNear(const mat4& got, const glm::mat4& want, float tol)
{
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            if (!(std::fabs(got[c][r] - want[c][r]) <= tol))
                return ::testing::AssertionFailure()
                       << "entry [" << c << "][" << r << "] off by "
                       << std::fabs(got[c][r] - want[c][r]) << " (tolerance " << tol << ")"
                       << "\ngot:" << Show(got) << "\nwant:" << Show(want);
    return ::testing::AssertionSuccess();
}

// Every entry equal as a float (so +0 == -0, NaN never matches).
::testing::AssertionResult MatEq(const mat4& got, const glm::mat4& want)
{
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            if (!(got[c][r] == want[c][r]))
                return ::testing::AssertionFailure()
                       << "entry [" << c << "][" << r << "] differs"
                       << "\ngot:" << Show(got) << "\nwant:" << Show(want);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatEq(const mat4& got, const mat4& want)
{
    return MatEq(got, ToGlm(want));
}

// Every entry identical bit for bit.
::testing::AssertionResult MatSameBits(const mat4& got, const mat4& want)
{
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            if (Bits(got[c][r]) != Bits(want[c][r]))
                return ::testing::AssertionFailure()
                       << "entry [" << c << "][" << r << "]: bits " << std::hex
                       << Bits(got[c][r]) << " want " << Bits(want[c][r])
                       << "\ngot:" << Show(got) << "\nwant:" << Show(want);
    return ::testing::AssertionSuccess();
}

float MaxAbs(const glm::mat4& g)
{
    float m = 0.0f;
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            m = std::fmax(m, std::fabs(g[c][r]));
    return m;
}

vec4 Apply(const mat4& m, const vec4& p)
{
    vec4 out;
    for (int r = 0; r < 4; r++)
        out[r] = m[0][r] * p[0] + m[1][r] * p[1] + m[2][r] * p[2] + m[3][r] * p[3];
    return out;
}

// Fixed-seed random numbers. The floats are made from the raw 32-bit draws
// rather than std::uniform_real_distribution, whose results differ between
// standard libraries, so gcc and clang builds see the same cases.
class Random
{
public:
    explicit Random(uint32_t seed) : gen_(seed) {}

    float uniform(float lo, float hi)
    {
        return lo + (hi - lo) * (float(gen_() >> 8) * 0x1p-24f);
    }

    int integer(int lo, int hi)  // lo..hi inclusive
    {
        return lo + int(gen_() % uint32_t(hi - lo + 1));
    }

    vec3 vector(float lo, float hi)
    {
        // Braces fix the order of the three draws.
        return vec3{uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)};
    }

    // A unit axis as the program makes one: normalised in single precision.
    vec3 axis()
    {
        for (;;) {
            vec3 v = vector(-1.0f, 1.0f);
            if (length(v) > 0.25f)
                return normalize(v);
        }
    }

    mat4 general(float lo, float hi)
    {
        mat4 m;
        for (int c = 0; c < 4; c++)
            for (int r = 0; r < 4; r++)
                m[c][r] = uniform(lo, hi);
        return m;
    }

    // Nearly singular: the last column almost the sum of two others, so the
    // determinant is small beside its 24 terms and every partial sum's
    // rounding shows in it.
    mat4 nearly_singular()
    {
        mat4 m = general(-1.0f, 1.0f);
        for (int r = 0; r < 4; r++)
            m[3][r] = m[0][r] + m[1][r] + uniform(-1e-3f, 1e-3f);
        return m;
    }

    // A model matrix like the program's: translation x rotation x scale.
    mat4 model()
    {
        const vec3 t = vector(-10.0f, 10.0f);
        const vec3 s = vector(0.25f, 4.0f);
        const float angle = uniform(-360.0f, 360.0f);
        const vec3 a = axis();
        return translate(t) * rotate(angle, a) * scale(s[0], s[1], s[2]);
    }

    // A well-conditioned general matrix: a dominant diagonal of either sign.
    mat4 invertible()
    {
        mat4 m = general(-1.0f, 1.0f);
        for (int i = 0; i < 4; i++) {
            const float sign = gen_() & 1 ? 1.0f : -1.0f;
            m[i][i] = sign * uniform(4.0f, 6.0f);
        }
        return m;
    }

private:
    std::mt19937 gen_;
};

constexpr int kCases = 500;

// ------------------------------------------------------------------ layout

TEST(MathLayout, TypesAreExactlyTheirFloats)
{
    EXPECT_EQ(sizeof(vec2), 8u);
    EXPECT_EQ(sizeof(vec3), 12u);
    EXPECT_EQ(sizeof(vec4), 16u);
    EXPECT_EQ(sizeof(mat4), 64u);
    // The GPU records put vectors at fixed offsets, which needs this.
    EXPECT_TRUE(std::is_standard_layout<vec4>::value);
    EXPECT_TRUE(std::is_standard_layout<mat4>::value);
}

TEST(MathLayout, StandardVectorOfVectorsIsOnePackedFloatArray)
{
    const int n = 7;
    std::vector<vec3> normals;
    std::vector<vec4> positions;
    for (int i = 0; i < n; i++) {
        normals.push_back(vec3(float(3 * i), float(3 * i + 1), float(3 * i + 2)));
        positions.push_back(vec4(vec3(float(i), float(-i), float(2 * i)), 1.0f));
    }
    const char* first = reinterpret_cast<const char*>(&normals[0]);
    EXPECT_EQ(reinterpret_cast<const char*>(&normals[n - 1]) - first, 12 * (n - 1));

    // What glBufferData reads: 3 and 4 floats per vertex, stride 0.
    std::vector<float> flat(3 * n);
    std::memcpy(flat.data(), normals.data(), sizeof(vec3) * n);
    for (int i = 0; i < 3 * n; i++)
        EXPECT_EQ(flat[i], float(i)) << "float " << i;
    flat.assign(4 * n, 0.0f);
    std::memcpy(flat.data(), positions.data(), sizeof(vec4) * n);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(flat[4 * i + 0], float(i));
        EXPECT_EQ(flat[4 * i + 1], float(-i));
        EXPECT_EQ(flat[4 * i + 2], float(2 * i));
        EXPECT_EQ(flat[4 * i + 3], 1.0f);
    }
}

TEST(MathLayout, MatrixFloatsAreColumnMajor)
{
    mat4 m = translate(1.0f, 2.0f, 3.0f);
    const float* p = m;  // operator T*, as handed to glUniformMatrix4fv
    EXPECT_EQ(p, &m[0][0]);
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(p[i], want[i]) << "float " << i;

    const mat4& cm = m;
    EXPECT_EQ(static_cast<const float*>(cm), p);
    const vec3 eye(1.0f, 2.0f, 3.0f);
    const float* e = eye;  // as handed to glUniform3fv
    EXPECT_EQ(e[0], 1.0f);
    EXPECT_EQ(e[2], 3.0f);

    // The four-column constructor takes columns, not rows.
    mat4 cols(vec4(1, 2, 3, 4), vec4(5, 6, 7, 8), vec4(9, 10, 11, 12), vec4(13, 14, 15, 16));
    const float* q = cols;
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(q[i], float(i + 1));
}

// ------------------------------------------------------------------ vectors

TEST(Vectors, KnownValues)
{
    struct Case {
        const char* what;
        vec4 got, want;
    };
    const Case cases[] = {
        {"fill constructor", vecN<float, 4>(2.5f), vec4(2.5f, 2.5f, 2.5f, 2.5f)},
        {"subtraction", vec4(vec3(vec3(5, 7, 9) - vec3(1, 2, 3)), 0), vec4(4, 5, 6, 0)},
        {"cross x,y", vec4(vec3(cross(vec3(1, 0, 0), vec3(0, 1, 0))), 0), vec4(0, 0, 1, 0)},
        {"cross y,z", vec4(vec3(cross(vec3(0, 1, 0), vec3(0, 0, 1))), 0), vec4(1, 0, 0, 0)},
        {"cross of parallels", vec4(vec3(cross(vec3(1, 2, 3), vec3(-2, -4, -6))), 0), vec4(0, 0, 0, 0)},
        {"length", vec4(length(vec3(3, 4, 0)), length(vec3(0, 0, 0)), length(vec4(1, 1, 1, 1)), length(vec2(-5, 12))),
         vec4(5, 0, 2, 13)},
        {"normalize", vec4(vec3(normalize(vec3(0, 3, 4))), 0), vec4(0, 0.6f, 0.8f, 0)},
        {"vec4 from vec3", vec4(vec3(1, 2, 3), 1), vec4(1, 2, 3, 1)},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(c.got[i], c.want[i]) << c.what << ", component " << i;
}

TEST(Vectors, NegationFlipsTheSignOfZero)
{
    const vec3 v = -vec3(0.0f, 1.0f, -2.0f);
    EXPECT_EQ(Bits(v[0]), Bits(-0.0f));
    EXPECT_EQ(v[1], -1.0f);
    EXPECT_EQ(v[2], 2.0f);
    // lookat negates the eye this way; -0 must stay -0 through the copy.
    const vec3 back = -v;
    EXPECT_EQ(Bits(back[0]), Bits(0.0f));
}

TEST(Vectors, DegenerateInputGivesIeeeResults)
{
    const vec3 zero = normalize(vec3(0, 0, 0));
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(std::isnan(zero[i])) << i;

    // The squares underflow, so the length is 0 and the division blows up.
    const vec3 tiny = normalize(vec3(-1e-30f, 0, 0));
    EXPECT_EQ(tiny[0], -INFINITY);
    EXPECT_TRUE(std::isnan(tiny[1]));
    EXPECT_TRUE(std::isnan(tiny[2]));

    const vec3 q = vec3(1, -1, 0) / Opaque(0.0f);
    EXPECT_EQ(q[0], INFINITY);
    EXPECT_EQ(q[1], -INFINITY);
    EXPECT_TRUE(std::isnan(q[2]));
}

TEST(Vectors, CrossLengthNormalizeMatchGlm)
{
    Random rnd(20240601);
    for (int k = 0; k < kCases; k++) {
        SCOPED_TRACE("case " + std::to_string(k));
        const float range = k % 2 ? 100.0f : 1.0f;
        const vec3 a = rnd.vector(-range, range), b = rnd.vector(-range, range);
        const glm::vec3 ga = ToGlm(a), gb = ToGlm(b);

        // GLM forms both products and subtracts, and sums the squares from
        // x to z in single precision, as the header does: identical results.
        const vec3 c = cross(a, b);
        const glm::vec3 gc = glm::cross(ga, gb);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(c[i], gc[i]) << "cross component " << i;
        EXPECT_EQ(length(a), glm::length(ga));

        // Anticommutative, to the bit.
        const vec3 ba = cross(b, a);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(ba[i], -c[i]);

        // GLM multiplies by an inverse square root; the header divides by
        // the length, each component on its own.
        const vec3 n = normalize(a);
        const glm::vec3 gn = glm::normalize(ga);
        const float len = length(a);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(n[i], gn[i], 1.2e-7f) << "normalize component " << i;
            EXPECT_EQ(n[i], a[i] / len) << "normalize component " << i;
        }
    }
}

// ------------------------------------------------------------------ matrices

TEST(Matrices, ProductMatchesGlmBitForBit)
{
    // GLM adds the four products of each entry from n = 0 up, like the
    // header; any other order or a fused multiply-add shows here.
    Random rnd(7);
    for (int k = 0; k < kCases; k++) {
        const mat4 a = rnd.general(-10.0f, 10.0f), b = rnd.general(-10.0f, 10.0f);
        EXPECT_TRUE(MatEq(a * b, ToGlm(a) * ToGlm(b))) << "case " << k;
    }
}

// Compiles only when `a == b` and `a != b` do.
template <typename A, typename B, typename = void>
struct Comparable : std::false_type {};
template <typename A, typename B>
struct Comparable<A, B, std::void_t<decltype(std::declval<A>() == std::declval<B>()),
                                    decltype(std::declval<A>() != std::declval<B>())>> : std::true_type {};

TEST(Matrices, TimesVectorIsTheMatrixVectorProduct)
{
    static_assert(std::is_same<decltype(mat4() * vec4()), vecN<float, 4>>::value,
                  "mat4 * vec4 must give a vector, not a matrix");
    // Against GLM's product with the vector as a matrix column: the same
    // sums in the same order, so the same floats; and near GLM's own
    // matrix-vector product, which pairs its sums differently.
    Random rnd(11);
    for (int k = 0; k < kCases; k++) {
        const mat4 m = k % 2 ? rnd.general(-10.0f, 10.0f) : rnd.model();
        const vec4 v(rnd.uniform(-10, 10), rnd.uniform(-10, 10), rnd.uniform(-10, 10), k % 3 ? 1.0f : 0.0f);
        const vec4 got = m * v;
        const glm::vec4 gv(v[0], v[1], v[2], v[3]);
        const glm::vec4 column = (ToGlm(m) * glm::mat4(gv, glm::vec4(0), glm::vec4(0), glm::vec4(0)))[0];
        const glm::vec4 direct = ToGlm(m) * gv;
        for (int r = 0; r < 4; r++) {
            EXPECT_EQ(got[r], column[r]) << "case " << k << ", row " << r;
            EXPECT_NEAR(got[r], direct[r], 1e-4f * (1.0f + std::fabs(direct[r]))) << "case " << k << ", row " << r;
        }
        // And the same floats as column 0 of the header's own product.
        const vec4 col0 = (m * mat4(v, vec4(0, 0, 0, 0), vec4(0, 0, 0, 0), vec4(0, 0, 0, 0)))[0];
        for (int r = 0; r < 4; r++)
            EXPECT_EQ(Bits(got[r]), Bits(col0[r])) << "case " << k << ", row " << r;
    }
    // Rows times the vector: a translation moves a point and leaves a direction.
    const vec4 p = translate(1.0f, 2.0f, 3.0f) * vec4(1, 1, 1, 1), d = translate(1.0f, 2.0f, 3.0f) * vec4(1, 1, 1, 0);
    EXPECT_EQ(std::vector<float>({p[0], p[1], p[2], p[3]}), std::vector<float>({2, 3, 4, 1}));
    EXPECT_EQ(std::vector<float>({d[0], d[1], d[2], d[3]}), std::vector<float>({1, 1, 1, 0}));
    const mat4 rows(vec4(1, 5, 9, 13), vec4(2, 6, 10, 14), vec4(3, 7, 11, 15), vec4(4, 8, 12, 16));
    const vec4 q = rows * vec4(1, 0, -1, 2);
    EXPECT_EQ(std::vector<float>({q[0], q[1], q[2], q[3]}), std::vector<float>({6, 14, 22, 30}));
}

TEST(Comparisons, VectorsAndMatricesCompareTheirComponents)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        vec4 a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same values, two objects", vec4(1, 2, 3, 4), vec4(1, 2, 3, 4), true},
        {"last component differs", vec4(1, 2, 3, 4), vec4(1, 2, 3, 5), false},
        {"first component differs", vec4(0, 2, 3, 4), vec4(1, 2, 3, 4), false},
        {"+0 and -0", vec4(0, 0, 0, 0), vec4(-0.0f, 0, -0.0f, 0), true},
        {"a NaN on one side", vec4(1, nan, 3, 4), vec4(1, 2, 3, 4), false},
        {"the same NaN on both", vec4(1, nan, 3, 4), vec4(1, nan, 3, 4), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.what;
        EXPECT_EQ(vec3(c.a[0], c.a[1], c.a[2]) == vec3(c.b[0], c.b[1], c.b[2]),
                  c.a[0] == c.b[0] && c.a[1] == c.b[1] && c.a[2] == c.b[2]) << c.what;
        EXPECT_EQ(vec2(c.a[2], c.a[3]) != vec2(c.b[2], c.b[3]), !(c.a[2] == c.b[2] && c.a[3] == c.b[3])) << c.what;
        // The vector as one column of a matrix, and in every column.
        const mat4 ma(c.a, vec4(5, 6, 7, 8), vec4(9), vec4(0)), mb(c.b, vec4(5, 6, 7, 8), vec4(9), vec4(0));
        EXPECT_EQ(ma == mb, c.equal) << c.what;
        EXPECT_EQ(ma != mb, !c.equal) << c.what;
        EXPECT_EQ(mat4(vec4(0), vec4(0), vec4(0), c.a) == mat4(vec4(0), vec4(0), vec4(0), c.b), c.equal) << c.what;
    }
    const vec4 self(1, nan, 3, 4);
    EXPECT_FALSE(self == self);
    EXPECT_TRUE(self != self);
    EXPECT_TRUE(mat4::identity() == mat4::identity());
    EXPECT_TRUE(lookat(vec3(1, 1, 1), vec3(0, 0, 0), vec3(0, 1, 0)) == lookat(vec3(1, 1, 1), vec3(0, 0, 0), vec3(0, 1, 0)));
    EXPECT_TRUE(mat4::identity() != translate(0.0f, 0.0f, 1e-30f));

    // Vectors of other sizes, and vectors with matrices, do not compare at
    // all (they did, as addresses).
    static_assert(Comparable<vec4, vec4>::value && Comparable<vec3, vec3>::value && Comparable<mat4, mat4>::value,
                  "like values compare");
    static_assert(!Comparable<vec3, vec4>::value && !Comparable<vec4, mat4>::value && !Comparable<mat4, vec4>::value,
                  "unlike values must not compare");
}

TEST(Matrices, ProductKnownValues)
{
    Random rnd(11);
    const mat4 I = mat4::identity();
    for (int k = 0; k < 50; k++) {
        const mat4 m = rnd.general(-100.0f, 100.0f);
        EXPECT_TRUE(MatSameBits(I * m, m)) << "case " << k;
        EXPECT_TRUE(MatSameBits(m * I, m)) << "case " << k;
    }

    // Small integers multiply and add exactly in any order.
    for (int k = 0; k < 50; k++) {
        mat4 a, b;
        for (int c = 0; c < 4; c++)
            for (int r = 0; r < 4; r++) {
                a[c][r] = float(rnd.integer(-9, 9));
                b[c][r] = float(rnd.integer(-9, 9));
            }
        const mat4 p = a * b;
        for (int c = 0; c < 4; c++)
            for (int r = 0; r < 4; r++) {
                int want = 0;
                for (int n = 0; n < 4; n++)
                    want += int(a[n][r]) * int(b[c][n]);
                EXPECT_EQ(p[c][r], float(want)) << "case " << k << " [" << c << "][" << r << "]";
            }
    }

    // Into one of its own factors: the result is built apart first.
    const mat4 a = rnd.general(-1.0f, 1.0f), b = rnd.general(-1.0f, 1.0f);
    mat4 into = a;
    into = into * b;
    EXPECT_TRUE(MatSameBits(into, a * b));
    into = b;
    into = a * into;
    EXPECT_TRUE(MatSameBits(into, a * b));

    // The right-hand factor acts first on a point.
    const vec4 p(1, 0, 0, 1);
    const vec4 ts = Apply(translate(1.0f, 0.0f, 0.0f) * scale(2.0f, 2.0f, 2.0f), p);
    const vec4 st = Apply(scale(2.0f, 2.0f, 2.0f) * translate(1.0f, 0.0f, 0.0f), p);
    EXPECT_EQ(ts[0], 3.0f);
    EXPECT_EQ(st[0], 4.0f);
    EXPECT_EQ(ts[3], 1.0f);
    EXPECT_EQ(st[3], 1.0f);

    // Each sum starts from +0, so products that are all -0 add up to +0.
    const mat4 z = mat4(-1.0f) * mat4(0.0f);
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            EXPECT_EQ(Bits(z[c][r]), Bits(0.0f)) << "[" << c << "][" << r << "]";
}

TEST(Matrices, IdentityAndFill)
{
    const mat4 I = mat4::identity();
    const mat4 f(2.5f);
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            EXPECT_EQ(I[c][r], c == r ? 1.0f : 0.0f);
            EXPECT_EQ(Bits(I[c][r]), Bits(c == r ? 1.0f : 0.0f));
            EXPECT_EQ(f[c][r], 2.5f);
        }
}

TEST(Matrices, TransposeMatchesGlm)
{
    Random rnd(3);
    for (int k = 0; k < 50; k++) {
        const mat4 m = rnd.general(-1.0f, 1.0f);
        EXPECT_TRUE(MatEq(m.transpose(), glm::transpose(ToGlm(m)))) << k;
        EXPECT_TRUE(MatSameBits(m.transpose().transpose(), m)) << k;
    }
    // Into itself, as the normal matrix is made.
    mat4 m = translate(1.0f, 2.0f, 3.0f);
    m = m.transpose();
    EXPECT_EQ(m[0][3], 1.0f);
    EXPECT_EQ(m[2][3], 3.0f);
    EXPECT_EQ(m[3][0], 0.0f);
}

TEST(Matrices, InverseMatchesGlm)
{
    Random rnd(99);
    for (int k = 0; k < kCases; k++) {
        SCOPED_TRACE("case " + std::to_string(k));
        const mat4 m = k % 2 ? rnd.model() : rnd.invertible();
        const mat4 inv = m.inverse();
        const glm::mat4 want = glm::inverse(ToGlm(m));
        // A handful of float epsilons, relative to the size of the entries.
        EXPECT_TRUE(MatNear(inv, want, 1e-6f * MaxAbs(want)));
        const float spread = MaxAbs(ToGlm(m)) * MaxAbs(ToGlm(inv));
        EXPECT_TRUE(MatNear(m * inv, glm::mat4(1.0f), 1e-6f * spread));
        EXPECT_TRUE(MatNear(inv * m, glm::mat4(1.0f), 1e-6f * spread));
    }
}

// The inverse spelled out from its definition, in the order of evaluation
// the header keeps: the determinant over all 24 column permutations sigma
// (sigma[row] = column of that row's factor), grouped by sigma[3] = 0..3 and
// within a group in a fixed order over the other three columns; then every
// cofactor as a six-term chain, divided by the determinant.
int Parity(const int* p, int n)
{
    int inversions = 0;
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++)
            inversions += p[a] > p[b];
    return inversions % 2;
}

// The three values of 0..3 other than skip, ascending: lo, mid, hi.
void Others(int skip, int* out)
{
    for (int v = 0, n = 0; v < 4; v++)
        if (v != skip)
            out[n++] = v;
}

float ReferenceDeterminant(const mat4& m)
{
    // (sigma0, sigma1, sigma2) as positions in (lo, mid, hi).
    static const int kGroup[6][3] = {{2, 1, 0}, {1, 2, 0}, {2, 0, 1},
                                     {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};
    float det = 0.0f;
    bool first = true;
    for (int s3 = 0; s3 < 4; s3++) {
        int rest[3];
        Others(s3, rest);
        for (const auto& g : kGroup) {
            const int s[4] = {rest[g[0]], rest[g[1]], rest[g[2]], s3};
            const float sign = Parity(s, 4) ? -1.0f : 1.0f;
            const float term = sign * m[s[0]][0] * m[s[1]][1] * m[s[2]][2] * m[s[3]][3];
            det = first ? term : det + term;
            first = false;
        }
    }
    return det;
}

float ReferenceCofactor(const mat4& m, int c, int r)
{
    // (x, y, z) as positions in (lo, mid, hi): the two with z = lo, the
    // positive first, then z = mid, then z = hi.
    static const int kOrder[6][3] = {{1, 2, 0}, {2, 1, 0}, {2, 0, 1},
                                     {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};
    int rows[3], cols[3];
    Others(c, rows);
    Others(r, cols);
    float sum = 0.0f;
    bool first = true;
    for (const auto& o : kOrder) {
        const float sign = (Parity(o, 3) + c + r) % 2 ? -1.0f : 1.0f;
        const float term =
            sign * (m[cols[o[0]]][rows[0]] * m[cols[o[1]]][rows[1]] * m[cols[o[2]]][rows[2]]);
        sum = first ? term : sum + term;
        first = false;
    }
    return sum;
}

TEST(Matrices, InverseFollowsTheClosedFormBitForBit)
{
    Random rnd(4242);
    for (int k = 0; k < 200; k++) {
        // Sums that cancel make the rounding of each partial sum matter, so
        // a reordered chain lands on other bits.
        const mat4 m = k % 3 == 0 ? rnd.model() : k % 3 == 1 ? rnd.general(-1.0f, 1.0f) : rnd.nearly_singular();
        const float det = ReferenceDeterminant(m);
        mat4 want;
        for (int c = 0; c < 4; c++)
            for (int r = 0; r < 4; r++)
                want[c][r] = ReferenceCofactor(m, c, r) / det;
        EXPECT_TRUE(MatSameBits(m.inverse(), want)) << "case " << k << Show(m);
    }
}

TEST(Matrices, InverseExactCases)
{
    const mat4 I = mat4::identity();
    EXPECT_TRUE(MatSameBits(I.inverse(), I));
    EXPECT_TRUE(MatSameBits(scale(2.0f, 4.0f, 8.0f).inverse(), scale(0.5f, 0.25f, 0.125f)));
    EXPECT_TRUE(MatEq(translate(1.0f, 2.0f, 3.0f).inverse(), translate(-1.0f, -2.0f, -3.0f)));
    EXPECT_TRUE(MatEq(mat4(scale(2.0f, 4.0f, 8.0f).inverse().inverse()), scale(2.0f, 4.0f, 8.0f)));
}

TEST(Matrices, InverseOfSingularMatrices)
{
    const mat4 zero = mat4(0.0f).inverse();
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            EXPECT_TRUE(std::isnan(zero[c][r])) << "[" << c << "][" << r << "]";

    const mat4 flat = scale(1.0f, 1.0f, 0.0f).inverse();
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            if (c == 2 && r == 2)
                EXPECT_EQ(flat[c][r], INFINITY);
            else
                EXPECT_TRUE(std::isnan(flat[c][r])) << "[" << c << "][" << r << "] = " << flat[c][r];
        }

    // NaN flows on through products and transposes.
    const mat4 p = (flat * mat4::identity()).transpose();
    EXPECT_TRUE(std::isnan(p[0][0]));
}

// ------------------------------------------------------------------ builders

TEST(Builders, TranslateAndScaleMovePoints)
{
    struct Case {
        const char* what;
        mat4 m;
        vec4 p, want;
    };
    const Case cases[] = {
        {"translate", translate(1.0f, 2.0f, 3.0f), vec4(0, 0, 0, 1), vec4(1, 2, 3, 1)},
        {"translate vector", translate(vec3(-1, 5, 0.5f)), vec4(1, 1, 1, 1), vec4(0, 6, 1.5f, 1)},
        {"translate leaves directions", translate(7.0f, 8.0f, 9.0f), vec4(1, 2, 3, 0), vec4(1, 2, 3, 0)},
        {"scale", scale(2.0f, 3.0f, 4.0f), vec4(1, 1, 1, 1), vec4(2, 3, 4, 1)},
    };
    for (const Case& c : cases) {
        const vec4 got = Apply(c.m, c.p);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(got[i], c.want[i]) << c.what << ", component " << i;
    }
    EXPECT_TRUE(MatEq(translate(1.0f, -2.0f, 3.5f), glm::translate(glm::mat4(1.0f), glm::vec3(1, -2, 3.5f))));
    EXPECT_TRUE(MatEq(scale(1.0f, -2.0f, 3.5f), glm::scale(glm::mat4(1.0f), glm::vec3(1, -2, 3.5f))));
}

TEST(Builders, RotateMatchesGlm)
{
    Random rnd(1234);
    for (int k = 0; k < kCases; k++) {
        const float angle = rnd.uniform(-360.0f, 360.0f);
        const vec3 axis = rnd.axis();
        const glm::mat4 want = glm::rotate(glm::mat4(1.0f), glm::radians(angle), ToGlm(axis));
        // GLM normalises the axis again and groups the products otherwise:
        // a few units in the last place of entries no larger than 1.
        EXPECT_TRUE(MatNear(rotate(angle, axis), want, 6e-7f)) << "case " << k << ": " << angle << " degrees";
    }
    // Counter-clockwise seen from the tip of the axis.
    const vec4 y = Apply(rotate(90.0f, 0.0f, 0.0f, 1.0f), vec4(1, 0, 0, 1));
    EXPECT_NEAR(y[0], 0.0f, 1e-7f);
    EXPECT_EQ(y[1], 1.0f);
    const vec4 z = Apply(rotate(90.0f, vec3(1, 0, 0)), vec4(0, 1, 0, 0));
    EXPECT_EQ(z[2], 1.0f);
}

TEST(Builders, RotateTakesSinglePrecisionSineAndCosine)
{
    // The entries must come from sinf/cosf of the float product
    // 0.0174532924f * angle. Several of these angles give a different last
    // bit when the radians or the sine and cosine are taken in double.
    const float angles[] = {0, 30, 45, 90, 180, 270, -90, 12.5f, -668, -660, -705, -700, 359, 720};
    for (float a : angles) {
        const float angle = Opaque(a);
        const float rads = 0.0174532924f * angle;
        const mat4 m = rotate(angle, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(Bits(m[0][0] + 0.0f), Bits(cosf(rads) + 0.0f)) << a << " degrees";
        EXPECT_EQ(Bits(m[1][1] + 0.0f), Bits(cosf(rads) + 0.0f)) << a << " degrees";
        EXPECT_EQ(Bits(m[0][1] + 0.0f), Bits(sinf(rads) + 0.0f)) << a << " degrees";
        EXPECT_EQ(Bits(m[1][0] + 0.0f), Bits(-sinf(rads) + 0.0f)) << a << " degrees";
    }

    // About any axis: the nine entries as products taken left to right.
    Random rnd(77);
    for (int k = 0; k < 100; k++) {
        const float angle = rnd.uniform(-360.0f, 360.0f);
        const vec3 v = rnd.axis();
        const float x = v[0], y = v[1], z = v[2];
        const float c = cosf(0.0174532924f * angle), s = sinf(0.0174532924f * angle);
        const float omc = 1.0f - c;
        const mat4 want(vec4(x * x * omc + c, y * x * omc + z * s, x * z * omc - y * s, 0),
                        vec4(x * y * omc - z * s, y * y * omc + c, y * z * omc + x * s, 0),
                        vec4(x * z * omc + y * s, y * z * omc - x * s, z * z * omc + c, 0),
                        vec4(0, 0, 0, 1));
        EXPECT_TRUE(MatSameBits(rotate(angle, v), want)) << "case " << k;
    }
}

TEST(Builders, RotateKnownValues)
{
    const float half_pi = 1.57079637f;  // the float nearest pi/2
    const mat4 quarter = rotate(Opaque(90.0f), 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(quarter[0][0], cosf(Opaque(half_pi)));
    EXPECT_NEAR(quarter[0][0], -4.37e-8f, 1e-10f);
    EXPECT_NE(quarter[0][0], 0.0f);

    // Half a turn about y: diag(-1, 1, -1, 1) but for the sine of the float pi.
    const mat4 half = rotate(Opaque(180.0f), 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(half[0][0], -1.0f);
    EXPECT_EQ(half[1][1], 1.0f);
    EXPECT_EQ(half[2][2], -1.0f);
    EXPECT_EQ(half[3][3], 1.0f);
    EXPECT_NEAR(half[0][2], 8.74e-8f, 1e-10f);  // row 2, column 0
    EXPECT_NEAR(half[2][0], -8.74e-8f, 1e-10f);  // row 0, column 2
    EXPECT_EQ(half[0][2], -half[2][0]);

    // No turn about any unit axis is the identity.
    Random rnd(5);
    for (int k = 0; k < 20; k++)
        EXPECT_TRUE(MatEq(rotate(0.0f, rnd.axis()), glm::mat4(1.0f))) << k;

    // The axis is used as given: zero gives diag(c, c, c, 1), a longer one
    // is not shortened.
    const float c = cosf(0.0174532924f * Opaque(60.0f));
    EXPECT_TRUE(MatEq(rotate(Opaque(60.0f), 0.0f, 0.0f, 0.0f), scale(c, c, c)));
    const mat4 longer = rotate(Opaque(90.0f), 0.0f, 0.0f, 2.0f);
    EXPECT_NEAR(longer[2][2], 4.0f, 1e-6f);
    EXPECT_NEAR(longer[0][1], 2.0f, 1e-6f);
}

TEST(Builders, LookatMatchesGlm)
{
    Random rnd(31337);
    int done = 0;
    while (done < kCases) {
        const vec3 eye = rnd.vector(-10.0f, 10.0f);
        const vec3 center = rnd.vector(-10.0f, 10.0f);
        const vec3 up = rnd.vector(-1.0f, 1.0f);
        // Keep the view direction well defined and away from up.
        if (length(center - eye) < 1.0f || length(up) < 0.25f ||
            length(cross(normalize(center - eye), normalize(up))) < 0.2f)
            continue;
        const glm::mat4 want = glm::lookAtRH(ToGlm(eye), ToGlm(center), ToGlm(up));
        EXPECT_TRUE(MatNear(lookat(eye, center, up), want, 1e-6f * (1.0f + length(eye))))
            << "case " << done;
        done++;
    }
}

// lookat written out in plain floats: every vector made unit by a division
// through sqrtf of its squares summed from x (up and u too, although GLM
// leaves them as they are), then the rotation times the translation by -eye
// with each sum started at 0 and taken from n = 0 up.
mat4 ReferenceLookat(const vec3& eye, const vec3& center, const vec3& up)
{
    struct V {
        float x, y, z;
    };
    auto unit = [](V v) {
        const float len = sqrtf(0.0f + v.x * v.x + v.y * v.y + v.z * v.z);
        return V{v.x / len, v.y / len, v.z / len};
    };
    auto cross3 = [](V a, V b) {
        return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const V f = unit(V{center[0] - eye[0], center[1] - eye[1], center[2] - eye[2]});
    const V s = unit(cross3(f, unit(V{up[0], up[1], up[2]})));
    const V u = unit(cross3(s, f));
    const V rows[3] = {s, u, V{-f.x, -f.y, -f.z}};
    mat4 m(0.0f);
    for (int r = 0; r < 3; r++) {
        m[0][r] = 0.0f + rows[r].x * 1.0f + rows[r].y * 0.0f + rows[r].z * 0.0f + 0.0f * 0.0f;
        m[1][r] = 0.0f + rows[r].x * 0.0f + rows[r].y * 1.0f + rows[r].z * 0.0f + 0.0f * 0.0f;
        m[2][r] = 0.0f + rows[r].x * 0.0f + rows[r].y * 0.0f + rows[r].z * 1.0f + 0.0f * 0.0f;
        m[3][r] = 0.0f + rows[r].x * -eye[0] + rows[r].y * -eye[1] + rows[r].z * -eye[2] + 0.0f * 1.0f;
    }
    m[3][3] = 1.0f;
    return m;
}

TEST(Builders, LookatFollowsItsStepsBitForBit)
{
    // The program's camera first: its side row cancels to exactly zero in
    // column 3, which must come out as +0 from a sum that starts at +0.
    const vec3 eye(1, 1, 1), center(0, 0, 0), up(0, 1, 0);
    EXPECT_TRUE(MatSameBits(lookat(eye, center, up), ReferenceLookat(eye, center, up)));
    EXPECT_EQ(Bits(lookat(eye, center, up)[3][0]), Bits(0.0f));

    Random rnd(2718);
    for (int k = 0; k < 200; k++) {
        const vec3 e = rnd.vector(-10.0f, 10.0f);
        const vec3 c = rnd.vector(-10.0f, 10.0f);
        const vec3 u = rnd.vector(-1.0f, 1.0f);
        EXPECT_TRUE(MatSameBits(lookat(e, c, u), ReferenceLookat(e, c, u))) << "case " << k;
    }
}

TEST(Builders, LookatFromOneOneOne)
{
    const vec3 eye(1, 1, 1), center(0, 0, 0), up(0, 1, 0);
    const mat4 m = lookat(eye, center, up);
    const float want[4][4] = {  // rows
        {0.7071068f, 0.0f, -0.7071068f, 0.0f},
        {-0.4082483f, 0.8164966f, -0.4082483f, 0.0f},
        {0.5773503f, 0.5773503f, 0.5773503f, -1.7320508f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(m[c][r], want[r][c], 2e-7f) << "row " << r << ", column " << c;

    const vec4 e = Apply(m, vec4(eye, 1));
    const vec4 o = Apply(m, vec4(center, 1));
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(e[i], 0.0f, 4e-7f) << i;
    EXPECT_NEAR(o[0], 0.0f, 1e-7f);
    EXPECT_NEAR(o[1], 0.0f, 1e-7f);
    EXPECT_NEAR(o[2], -1.7320508f, 2e-7f);
    EXPECT_EQ(o[3], 1.0f);
}

TEST(Builders, LookatDegenerate)
{
    // The eye on the centre: nothing to look along.
    const mat4 same = lookat(vec3(1, 2, 3), vec3(1, 2, 3), vec3(0, 1, 0));
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 3; r++)
            EXPECT_TRUE(std::isnan(same[c][r])) << "[" << c << "][" << r << "]";
        EXPECT_EQ(same[c][3], c == 3 ? 1.0f : 0.0f);
    }

    // Up along the view: no side vector, but the view row is still sound.
    const mat4 along = lookat(vec3(0, 5, 0), vec3(0, 0, 0), vec3(0, 1, 0));
    for (int c = 0; c < 4; c++) {
        EXPECT_TRUE(std::isnan(along[c][0])) << c;
        EXPECT_TRUE(std::isnan(along[c][1])) << c;
        EXPECT_EQ(along[c][3], c == 3 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(along[1][2], 1.0f);
    EXPECT_EQ(along[3][2], -5.0f);
}

TEST(Builders, OrthoMatchesGlm)
{
    // The same quotients as GLM's up to exact sign flips: identical floats.
    Random rnd(8);
    for (int k = 0; k < kCases; k++) {
        const float l = rnd.uniform(-50.0f, 50.0f), r = l + rnd.uniform(0.5f, 50.0f);
        const float b = rnd.uniform(-50.0f, 50.0f), t = b + rnd.uniform(0.5f, 50.0f);
        const float n = rnd.uniform(-20.0f, 20.0f), f = n + rnd.uniform(0.5f, 50.0f);
        EXPECT_TRUE(MatEq(ortho(l, r, b, t, n, f), glm::orthoRH_NO(l, r, b, t, n, f))) << "case " << k;
    }
}

TEST(Builders, OrthoKnownValues)
{
    // The program's slab from 10 behind the eye to 10 in front of it.
    EXPECT_TRUE(MatEq(ortho(-10, 10, -10, 10, -10, 10), scale(0.1f, 0.1f, -0.1f)));
    EXPECT_TRUE(MatEq(ortho(-20, 20, -10, 10, -10, 10), scale(0.05f, 0.1f, -0.1f)));

    struct Case {
        float l, r, b, t;
    };
    const Case boxes[] = {{-1, 1, -1, 1}, {0, 640, 0, 480}, {-13.3f, 13.3f, -10, 10}, {3, 7, -2, -1}};
    for (const Case& c : boxes) {
        const mat4 m = ortho(c.l, c.r, c.b, c.t, 1, 100);
        const vec4 near_corner = Apply(m, vec4(c.l, c.b, -1, 1));
        const vec4 far_corner = Apply(m, vec4(c.r, c.t, -100, 1));
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(near_corner[i], -1.0f, 1e-6f) << c.l << ' ' << c.r << ", component " << i;
            EXPECT_NEAR(far_corner[i], 1.0f, 1e-6f) << c.l << ' ' << c.r << ", component " << i;
        }
        EXPECT_EQ(near_corner[3], 1.0f);
    }
}

TEST(Builders, OrthoDegenerate)
{
    const float one = Opaque(1.0f), zero = Opaque(0.0f);
    const mat4 x = ortho(one, one, -1, 1, -1, 1);  // empty width
    EXPECT_EQ(x[0][0], INFINITY);
    EXPECT_EQ(x[3][0], INFINITY);  // 2 / +0
    EXPECT_EQ(x[1][1], 1.0f);
    const mat4 y = ortho(-1, 1, zero, zero, -1, 1);  // empty height at 0
    EXPECT_EQ(y[1][1], INFINITY);
    EXPECT_TRUE(std::isnan(y[3][1]));  // 0 / 0
    const mat4 z = ortho(-1, 1, -1, 1, -one, -one);  // no depth
    EXPECT_EQ(z[2][2], INFINITY);
    EXPECT_EQ(z[3][2], -INFINITY);  // -2 / +0
}

// ------------------------------------------------------------------ the rest

// Members nothing in the program calls yet: componentwise, in place where
// they say so.
TEST(UnusedMembers, BehaveComponentwise)
{
    const vec4 a(1, 2, 3, 4), b(8, 4, 2, 1);
    const mat4 m(a, b, a, b), n = mat4::identity();
    mat4 acc = m;
    auto vec = [](const vecN<float, 4>& v) { return std::vector<float>{v[0], v[1], v[2], v[3]}; };
    auto mat = [](const mat4& x) { return std::vector<float>(static_cast<const float*>(x), static_cast<const float*>(x) + 16); };
    auto rep = [](std::vector<float> v, int times) {
        std::vector<float> r;
        for (int i = 0; i < times; i++)
            r.insert(r.end(), v.begin(), v.end());
        return r;
    };
    vec4 v;
    struct Case {
        const char* what;
        std::vector<float> got, want;
    };
    const Case cases[] = {
        {"a + b", vec(a + b), {9, 6, 5, 5}},
        {"a * b", vec(a * b), {8, 8, 6, 4}},
        {"a * 2", vec(a * 2.0f), {2, 4, 6, 8}},
        {"b / a", vec(b / a), {8, 2, 2.0f / 3.0f, 0.25f}},
        {"+=", vec((v = a) += b), {9, 6, 5, 5}},
        {"-=", vec((v = a) -= b), {-7, -2, 1, 3}},
        {"*= vector", vec((v = a) *= b), {8, 8, 6, 4}},
        {"*= scalar", vec((v = a) *= 0.5f), {0.5f, 1, 1.5f, 2}},
        {"/= vector", vec((v = b) /= a), {8, 2, 2.0f / 3.0f, 0.25f}},
        {"/= scalar", vec((v = a) /= 3.0f), {1.0f / 3.0f, 2.0f / 3.0f, 1, 4.0f / 3.0f}},
        {"vec2", {vec2(5, 6)[0], vec2(5, 6)[1]}, {5, 6}},
        {"vec2 from base", {vec2(vecN<float, 2>(7))[0], vec2(vecN<float, 2>(7))[1]}, {7, 7}},
        {"vec3(vec2, z)", vec(vec4(vec3(vec2(1, 2), 3), 0)), {1, 2, 3, 0}},
        {"vec3(x, vec2)", vec(vec4(vec3(1, vec2(2, 3)), 0)), {1, 2, 3, 0}},
        {"vec4(vec2, z, w)", vec(vec4(vec2(1, 2), 3, 4)), {1, 2, 3, 4}},
        {"vec4(x, vec2, w)", vec(vec4(1, vec2(2, 3), 4)), {1, 2, 3, 4}},
        {"vec4(x, y, vec2)", vec(vec4(1, 2, vec2(3, 4))), {1, 2, 3, 4}},
        {"vec4(vec2, vec2)", vec(vec4(vec2(1, 2), vec2(3, 4))), {1, 2, 3, 4}},
        {"vec4(x, vec3)", vec(vec4(1, vec3(2, 3, 4))), {1, 2, 3, 4}},
        {"vec4 from base", vec(vec4(vecN<float, 4>(a))), {1, 2, 3, 4}},
        {"sizes", {float(vec2::size()), float(vec3::size()), float(vec4::size()),
                   float(mat4::width()), float(mat4::height())}, {2, 3, 4, 4, 4}},
        {"mat from column", mat(mat4(a)), rep(vec(a), 4)},
        {"mat from base column", mat(mat4::base(vecN<float, 4>(a))), rep(vec(a), 4)},
        {"m + m", mat(m + m), rep({2, 4, 6, 8, 16, 8, 4, 2}, 2)},
        {"m - m", mat(m - m), rep({0, 0, 0, 0}, 4)},
        {"+=", mat(acc += n), {2, 2, 3, 4, 8, 5, 2, 1, 1, 2, 4, 4, 8, 4, 2, 2}},
        {"-=", mat(acc -= n), mat(m)},
        {"*= in place", mat(acc *= scale(2.0f, 2.0f, 2.0f)), mat(m * scale(2.0f, 2.0f, 2.0f))},
        {"copy", mat(mat4(mat4::my_type(m))), mat(m)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < c.got.size(); i++)
            EXPECT_EQ(c.got[i], c.want[i]) << c.what << ", float " << i;
    }
}

}  // namespace
