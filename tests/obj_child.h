// SPDX-License-Identifier: MIT
// obj_child.h: what the OBJ reader tests share: the caller's three arrays,
// whole-descriptor reads, and one call of a reader in a child process with
// its standard input and output in pipes, to see what it prints and how much
// of its input it takes.
#ifndef OBJ_CHILD_H
#define OBJ_CHILD_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objloader.h"

typedef bool (*Reader)(const char*, std::vector<vmath::vec4>&, std::vector<vmath::vec2>&,
                       std::vector<vmath::vec3>&);

// The three output arrays, as a caller hands them over.
struct Arrays
{
    std::vector<vmath::vec4> vertices;
    std::vector<vmath::vec2> uvs;
    std::vector<vmath::vec3> normals;
};

template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

inline std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, (size_t)n);
    return text;
}

struct ChildRun
{
    bool ok;
    bool untouched;       // the arrays are still `start`, bit for bit
    std::string out;      // what the call printed
    std::string unread;   // what it left of standard input
};

// One call of `reader` into a copy of `start`, in a child process whose
// standard input holds `input` and then ends, with standard output captured.
inline ChildRun callInChild(Reader reader, const std::string& path, const std::string& input, const Arrays& start)
{
    int in[2], out[2], result[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(result), 0);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0)
    {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        close(result[0]);
        alarm(60);   // a reader that hangs fails instead of stalling the suite

        Arrays a = start;
        bool ok = reader(path.c_str(), a.vertices, a.uvs, a.normals);
        fflush(stdout);
        bool untouched =
            sameBits(a.vertices, start.vertices) && sameBits(a.uvs, start.uvs) && sameBits(a.normals, start.normals);
        std::string report;
        report += ok ? '1' : '0';
        report += untouched ? '1' : '0';
        int c;
        while ((c = getchar()) != EOF)
            report += (char)c;
        ssize_t written = write(result[1], report.data(), report.size());
        _exit(written == (ssize_t)report.size() ? 0 : 1);
    }
    close(in[0]);
    close(out[1]);
    close(result[1]);
    EXPECT_EQ(write(in[1], input.data(), input.size()), (ssize_t)input.size());
    close(in[1]);
    std::string printed = readAll(out[0]);
    std::string report = readAll(result[0]);
    close(out[0]);
    close(result[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    if (report.size() < 2)
        return {false, false, printed, ""};
    return {report[0] == '1', report[1] == '1', printed, report.substr(2)};
}

#endif
