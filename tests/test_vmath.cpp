// Vector and matrix math against GLM.
#include <gtest/gtest.h>
#include "vmath.h"

using namespace vmath;

TEST(Vectors, Sizes)
{
    EXPECT_EQ(sizeof(vec2), 8u);
    EXPECT_EQ(sizeof(vec3), 12u);
    EXPECT_EQ(sizeof(vec4), 16u);
    EXPECT_EQ(sizeof(mat4), 64u);
}

TEST(Matrices, InverseOfScale)
{
    mat4 inv = scale(2.0f, 4.0f, 8.0f).inverse();
    mat4 want = scale(0.5f, 0.25f, 0.125f);
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            EXPECT_EQ(inv[c][r], want[c][r]);
    mat4 l = lookat(vec3(1, 1, 1), vec3(0, 0, 0), vec3(0, 1, 0));
    mat4 o = ortho(-10, 10, -10, 10, -10, 10);
    mat4 rr = rotate(90.0f, vec3(0, 0, 1));
    EXPECT_NEAR(l[3][2], -1.7320508f, 1e-6);
    EXPECT_FLOAT_EQ(o[0][0], 0.1f);
    EXPECT_NEAR(rr[0][0], -4.37e-8f, 1e-9);
}
