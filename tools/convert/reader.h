// SPDX-License-Identifier: MIT
// tools/convert/reader.h: INPUT read and converted in a child process, whose crash or hang ends only the child, and what it says on the way.
#ifndef CONVERT_READER_H
#define CONVERT_READER_H

#include <assimp/Importer.hpp>

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#if defined(__GNUC__) || defined(__clang__)
#define PRINTF_LIKE(form, first) __attribute__((format(printf, form, first)))
#else
#define PRINTF_LIKE(form, first)
#endif

// What the reading side has to say, as records for the side that writes
// OUTPUT: a kind, a text, a NUL. In a child process they go down a pipe as
// they come; in the converter's own process they are kept until it is done.
enum RecordKind : char
{
    ReadDone = 'A',   // assimp has read the file: what follows is the converter's own work
    Said = 'O',       // a line for standard output
    Noted = 'N',      // a line for standard error, on success too
    Failed = 'E',     // the line that says why it failed
    Finished = 'W',   // the temporary file is complete; the line to print once it is OUTPUT
};

struct Report
{
    int fd = -1;          // the pipe, or -1 to keep them in `records`
    std::string records;

    void send(RecordKind kind, const std::string& text)
    {
        std::string record = std::string(1, kind) + text + '\0';
        if (fd < 0)
        {
            records += record;
            return;
        }
        for (size_t sent = 0; sent < record.size();)
        {
            ssize_t n = write(fd, record.data() + sent, record.size() - sent);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;   // the other side is gone
            sent += (size_t)n;
        }
    }
    static std::string format(const char* form, va_list args)
    {
        va_list again;
        va_copy(again, args);
        int size = vsnprintf(nullptr, 0, form, again);
        va_end(again);
        if (size <= 0)
            return "";
        std::string text((size_t)size + 1, '\0');
        vsnprintf(&text[0], text.size(), form, args);
        text.resize((size_t)size);
        return text;
    }
    PRINTF_LIKE(3, 4) void line(RecordKind kind, const char* form, ...)
    {
        va_list args;
        va_start(args, form);
        send(kind, format(form, args));
        va_end(args);
    }
    // "convert_model: " and the line that says why; returns 1, the exit status.
    PRINTF_LIKE(2, 3) int fail(const char* form, ...)
    {
        va_list args;
        va_start(args, form);
        send(Failed, "convert_model: " + format(form, args));
        va_end(args);
        return 1;
    }
    void readDone() { send(ReadDone, ""); }
};

struct Job
{
    bool fit;
    const char* up;
    const char* input;
    const char* output;
    int fd;   // the temporary file
    Report* report;
    int status = 1;
};

// What the records of a reader said, and what of it is printed at once.
struct Heard
{
    bool readDone = false;
    std::string failed, finished;
    std::string pending;   // a record not complete yet
};

extern double timeLimit;   // seconds (--time-limit); 0 for none

// Why `input` cannot be read, or "" when it can be opened.
std::string unreadable(const char* input);

// assimp's word for why it failed, never empty, and plain about memory.
std::string assimpsReason(const Assimp::Importer& importer);

#ifndef _WIN32
// Reads INPUT in a child process, so that a crash, an abort or a hang in
// assimp ends only the child: the converter is left to say so and to keep
// OUTPUT as it was. The child's own standard error (where the C library
// reports a corrupted heap) is dropped; what it has to say comes back as
// records. 0 when the temporary file is complete, else 1 once the reason
// is printed.
int readApart(Job& job, Heard& heard);
#endif

// The same in the converter's own process, where there is no fork (a
// Windows build): a crash or a hang in assimp is the converter's own.
int readHere(Job& job, Heard& heard);

// The work that the reader runs (in main.cpp): reads INPUT, converts it and
// writes it to `fd`.
int convert(bool fit, const char* up, const char* input, const char* output, int fd, Report& report);

#endif
