// SPDX-License-Identifier: MIT
// fuzz_file.h: the scratch files of the fuzz targets, created and unlinked
// at once, so that nothing is left behind however a run ends. The readers
// reach them through their descriptors' /proc names.
#ifndef FUZZ_FILE_H
#define FUZZ_FILE_H

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

// A new unlinked file, or -1. Memory-backed when possible: on a disk the
// file writes, not the reader, would take most of the time.
static inline int unlinkedFile()
{
    const char* tmpdir = getenv("TMPDIR");
    const char* dirs[] = {"/dev/shm", tmpdir != NULL && *tmpdir != '\0' ? tmpdir : "/tmp", "/tmp"};
    for (const char* dir : dirs)
    {
        std::string pattern = std::string(dir) + "/glowfield-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd >= 0)
        {
            unlink(name.data());
            return fd;
        }
    }
    return -1;
}

static inline std::string procPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

#endif
