// SPDX-License-Identifier: MIT
// gl_window.h: what the GL tests share: the display they run on, a hidden
// window with a fresh context per test (so GL object names start afresh),
// and whole-file reads.
#ifndef GL_WINDOW_H
#define GL_WINDOW_H

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "e2e_harness.h"
#include "utils.h"

// Set up once per test program, before its first test: a private Xvfb with
// Mesa's llvmpipe, whatever display the desktop has, so that every machine
// runs the tests on the same X server and GL. GLOWFIELD_TEST_DISPLAY=1 keeps
// $DISPLAY and its GL driver instead, on purpose. Either way a runtime folder
// and a shader cache of the program's own where the run gives none. The
// server is the end-to-end scenarios' own, started the same way.
class TestDisplay : public ::testing::Environment
{
public:
    // A failure here fails the program, and each test that needs the display
    // fails too, naming it (a fatal one would report the tests as skipped).
    void SetUp() override
    {
        if (auto started = Start(); !started) {
            problem() = started.message();
            ADD_FAILURE() << problem();
        }
    }

    void TearDown() override { session_.reset(); }

    // Why there is no display, if so.
    static std::string& problem()
    {
        static std::string text;
        return text;
    }

private:
    ::testing::AssertionResult Start()
    {
        for (const auto& [name, value] : e2e::private_folders([this] { return session().dir(); }))
            setenv(name.c_str(), value.c_str(), 1);

        const char* own = getenv("GLOWFIELD_TEST_DISPLAY");
        if (own != nullptr && std::string(own) == "1") {
            const char* display = getenv("DISPLAY");
            if (display == nullptr || *display == '\0')
                return ::testing::AssertionFailure()
                       << "GLOWFIELD_TEST_DISPLAY=1 asks for your display, but DISPLAY is not set";
            return ::testing::AssertionSuccess();
        }
        unsetenv("WAYLAND_DISPLAY");
        for (const auto& [name, value] : e2e::software_gl())
            setenv(name.c_str(), value.c_str(), 1);
        if (auto started = session().start_x(); !started)
            return started;
        setenv("DISPLAY", session().display().c_str(), 1);
        // A death test's child process runs this set-up again: it takes the
        // server started here, as a display of its own.
        setenv("GLOWFIELD_TEST_DISPLAY", "1", 1);
        return ::testing::AssertionSuccess();
    }

    // The server and the folders, with its log, live in one scratch folder,
    // made only when one of them is needed.
    e2e::Session& session()
    {
        if (!session_)
            session_ = std::make_unique<e2e::Session>();
        return *session_;
    }

    std::unique_ptr<e2e::Session> session_;
};

inline ::testing::Environment* const kTestDisplay = ::testing::AddGlobalTestEnvironment(new TestDisplay);

// The reason GLFW gives nothing, for a failed glfwInit.
inline std::string NoDisplayMessage()
{
    const char* display = getenv("DISPLAY");
    std::string text = std::string("GLFW could not start on DISPLAY=") + (display != nullptr ? display : "(none)");
    if (!TestDisplay::problem().empty())
        text += ": " + TestDisplay::problem();
    return text;
}

class GLWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(glfwInit()) << NoDisplayMessage();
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
