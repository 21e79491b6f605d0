// SPDX-License-Identifier: MIT
// tools/convert/command_line.h: the converter's options, INPUT and OUTPUT, read from its command line.
#ifndef CONVERT_COMMAND_LINE_H
#define CONVERT_COMMAND_LINE_H

struct CommandLine
{
    bool fit = false;
    const char* up = nullptr;   // --up, or null for the file's (else y)
    const char* input = nullptr;
    const char* output = nullptr;
};

// Reads the command line into `line`; --max-memory and --time-limit go
// straight to the memory cap (maxMemory) and the reader (timeLimit). 0, or
// the exit status 2 once the usage is printed.
int readCommandLine(int argc, char** argv, CommandLine& line);

#endif
