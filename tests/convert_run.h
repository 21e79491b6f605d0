// SPDX-License-Identifier: MIT
// convert_run.h: what the converter's tests share: scratch folders and whole
// files, and build/convert_model run in a process of its own, watched.
#ifndef CONVERT_RUN_H
#define CONVERT_RUN_H

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace convert_run
{

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

inline std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of this test's own, removed with everything in it.
class Folder
{
public:
    Folder()
    {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp")
                              + "/glowfield-convert-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        EXPECT_NE(mkdtemp(name.data()), nullptr);
        path_ = name.data();
    }
    ~Folder()
    {
        for (const std::string& name : filesIn(path_))
            unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Outcome
{
    int status;   // the exit status, or -1 when it did not exit
    int signal;   // the signal that ended it, or 0
    bool hung;    // still running at the deadline, and killed
    std::string out, err;
};

// build/convert_model with `args`, started, its output streams caught in
// files of a folder of their own, so that they never show among the
// caller's files.
// A `limit` (bytes of address space) keeps a converter whose own cap has
// failed from taking the machine's memory: the child inherits it.
// `libraryLeaks` turns a sanitizer build's leak check off for a file on
// which assimp itself loses memory.
class Converter
{
public:
    Converter(const std::vector<std::string>& args, rlim_t limit = RLIM_INFINITY, bool libraryLeaks = false)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const int create = O_WRONLY | O_CREAT | O_TRUNC;
        posix_spawn_file_actions_addopen(&actions, 1, (streams_ / "out").c_str(), create, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (streams_ / "err").c_str(), create, 0600);
        std::vector<char*> argv = {const_cast<char*>(GLOWFIELD_CONVERT_MODEL)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        rlimit own;
        getrlimit(RLIMIT_AS, &own);
        if (limit != RLIM_INFINITY)
        {
            rlimit child = own;
            child.rlim_cur = limit;
            setrlimit(RLIMIT_AS, &child);
        }
        std::vector<std::string> env;
        const char* asan = getenv("ASAN_OPTIONS");
        for (char** e = environ; *e != nullptr; e++)
            if (!libraryLeaks || strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
                env.push_back(*e);
        if (libraryLeaks)
            env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        int spawned = posix_spawn(&pid_, GLOWFIELD_CONVERT_MODEL, &actions, nullptr, argv.data(), envp.data());
        setrlimit(RLIMIT_AS, &own);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0)
            pid_ = -1;
    }
    ~Converter()
    {
        if (pid_ > 0)
            finish(0);
    }
    pid_t pid() const { return pid_; }

    // Its end, waited for up to `seconds` (0: killed at once).
    Outcome finish(double seconds = 300)
    {
        Outcome run = {-1, 0, false, "", ""};
        if (pid_ <= 0)
            return run;
        int status = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        pid_t done;
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
            usleep(2000);
        if (done == 0)
        {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            run.hung = true;
        }
        pid_ = -1;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.out = readFile(streams_ / "out");
        run.err = readFile(streams_ / "err");
        return run;
    }

private:
    Folder streams_;
    pid_t pid_ = -1;
};

inline Outcome convert(const std::vector<std::string>& args, rlim_t limit = RLIM_INFINITY,
                       bool libraryLeaks = false)
{
    return Converter(args, limit, libraryLeaks).finish();
}

// A sanitizer's shadow memory is terabytes of address space, so there the
// converter sets no cap and a file that claims absurd sizes would really
// take the memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) \
    || __has_feature(memory_sanitizer)
const bool sanitized = true;
#else
const bool sanitized = false;
#endif
#else
const bool sanitized = false;
#endif

}  // namespace convert_run

#endif
