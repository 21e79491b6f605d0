// gl_window.h: what the GL tests share: a hidden window with a fresh context
// per test (so GL object names start afresh), and whole-file reads.
#ifndef GL_WINDOW_H
#define GL_WINDOW_H

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "utils.h"

class GLWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(glfwInit()) << "no X display: run the tests through scripts/test.sh";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = CreateWindow("Glowfield");
        ASSERT_NE(window, nullptr);
    }

    // Also drops the hidden-window hint, so nothing leaks into the next test.
    void TearDown() override { glfwTerminate(); }

    GLFWwindow* window = nullptr;
};

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif
