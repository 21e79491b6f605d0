// SPDX-License-Identifier: MIT
// tools/convert/command_line.cpp: the converter's command line, read, or answered with its usage.
#include "command_line.h"

#include <assimp/matrix3x3.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "memory.h"
#include "nodes.h"
#include "reader.h"

namespace
{

int usage()
{
    fprintf(stderr, "usage: convert_model [--fit] [--up AXIS] [--max-memory GIB] [--time-limit SECONDS] "
                    "INPUT OUTPUT.obj\n");
    // The value is handed back through readCommandLine, so its callers see 2 for a bad command
    // line and 0 for a good one.
    return 2;
}

// A number of seconds, 0 or more, as the whole of `text`.
bool readSeconds(const char* text, double& seconds)
{
    char* end = nullptr;
    double value = strtod(text, &end);
    // Text with no number leaves `end` at the start, and "5s" leaves it on the 's'. The range test
    // is negated as a whole so that NaN, which fails every comparison, is refused too.
    if (end == text || *end != '\0' || !(value >= 0 && value < 1e9))
        return false;
    seconds = value;
    return true;
}

}  // namespace

// Options and paths may come in any order, and a repeated option overrides the earlier one. On
// failure, options already read stay stored, but the two paths are not.
int readCommandLine(int argc, char** argv, CommandLine& line)
{
    std::vector<const char*> paths;
    for (int k = 1; k < argc; k++)
    {
        // Only checks the axis here; the matrix is dropped and the text kept.
        aiMatrix3x3 turn;
        // The value tests come first, so a later branch with the same name means a missing or
        // refused value. Stepping `k` keeps "-x" after --up from being taken for an option.
        if (strcmp(argv[k], "--fit") == 0)
            line.fit = true;
        else if (strcmp(argv[k], "--up") == 0 && k + 1 < argc && upRotation(argv[k + 1], turn))
            line.up = argv[++k];
        else if (strcmp(argv[k], "--max-memory") == 0 && k + 1 < argc
                 && readGiB(argv[k + 1], maxMemory))
            k++;
        else if (strcmp(argv[k], "--time-limit") == 0 && k + 1 < argc
                 && readSeconds(argv[k + 1], timeLimit))
            k++;
        else if (strcmp(argv[k], "--up") == 0)
        {
            fprintf(stderr, "convert_model: --up takes x, y, z, -x, -y or -z\n");
            return usage();
        }
        else if (strcmp(argv[k], "--max-memory") == 0)
        {
            fprintf(stderr, "convert_model: --max-memory takes a number of GiB, 0 for no cap\n");
            return usage();
        }
        else if (strcmp(argv[k], "--time-limit") == 0)
        {
            fprintf(stderr, "convert_model: --time-limit takes a number of seconds, 0 for none\n");
            return usage();
        }
        else if (argv[k][0] == '-' && argv[k][1] != '\0')
            return usage();
        else
            paths.push_back(argv[k]);
    }
    // A lone "-" passes the option test above and counts as a path.
    if (paths.size() != 2)
        return usage();
    line.input = paths[0];
    line.output = paths[1];
    return 0;
}
