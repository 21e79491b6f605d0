// SPDX-License-Identifier: MIT
// tools/convert/memory.cpp: the cap on the reading process's address space.
#include "memory.h"

#include <stdlib.h>
#include <sys/resource.h>

namespace
{

// The default cap: room for models of several million triangles (a 100 MB
// OBJ file of a million needs about 0.8 GiB of address space), far below
// what takes a desktop down.
const double defaultMaxMemory = 4;

}  // namespace

double maxMemory = defaultMaxMemory;
bool capped = false;   // whether the cap above is the one in force

bool readGiB(const char* text, double& gib)
{
    char* end = nullptr;
    double value = strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0 && value < 1e9))
        return false;
    gib = value;
    return true;
}

bool capMemory(double gib)
{
#ifdef GLOWFIELD_SANITIZED
    (void)gib;
    return true;
#else
    if (gib == 0)
        return true;
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    rlim_t bytes = (rlim_t)(gib * 1024 * 1024 * 1024);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < bytes)
        return true;   // a lower limit is already set
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bytes)
        bytes = limit.rlim_max;
    limit.rlim_cur = bytes;
    capped = setrlimit(RLIMIT_AS, &limit) == 0;
    return capped;
#endif
}
