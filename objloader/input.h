// SPDX-License-Identifier: MIT
// objloader/input.h: the OBJ reader's input, the file in blocks with one
// character of push-back, and the character classes its scans share.
// Included by objloader.cpp alone.
#ifndef OBJLOADER_INPUT_H
#define OBJLOADER_INPUT_H

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>

// Where the reader meets the system and the compiler, all in one place.
// With POSIX (Linux, macOS, the BSDs, Emscripten) the file is read with
// read(2) on its descriptor; elsewhere (Windows) stdio reads it, as that C
// library reads text. Floats go through std::from_chars where the C++
// library has it for them, otherwise through strtof, which gives the same
// bits. OBJLOADER_PORTABLE forces every portable path, so that they are
// built and tested where the others exist.
// (MinGW has a unistd.h, but its read(2) knows nothing of text mode.)
#if !defined(OBJLOADER_PORTABLE) && !defined(_WIN32) && __has_include(<unistd.h>)
#define OBJLOADER_POSIX 1
#include <unistd.h>
#endif
#if !defined(OBJLOADER_PORTABLE) && defined(__cpp_lib_to_chars)
#define OBJLOADER_FROM_CHARS 1
#endif
#ifndef S_ISREG
#define S_ISREG(mode) (((mode) & S_IFMT) == S_IFREG)
#endif
// For the few small functions of every corner that a compiler would
// otherwise call out of line, at a cost a small model's load shows.
#if defined(__GNUC__)
#define OBJLOADER_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define OBJLOADER_ALWAYS_INLINE __forceinline
#else
#define OBJLOADER_ALWAYS_INLINE inline
#endif

namespace
{

// What a read of a special file (a pipe, a terminal) asks for at a time.
// With POSIX that is the descriptor's block size, which is what stdio's
// buffer holds; elsewhere stdio's own buffer does the reading, and pieces
// that divide any buffer of a power of two take from it what a scan of
// stdio would.
size_t specialFileChunk(const struct stat& info)
{
#ifdef OBJLOADER_POSIX
    if (info.st_blksize > 0 && info.st_blksize < BUFSIZ)
        return (size_t)info.st_blksize;
    return BUFSIZ;
#else
    (void)info;
    return 512;
#endif
}

// Reads up to `count` bytes of `file` into `to`: how many, 0 at its end,
// -1 when the read failed.
long readFrom(FILE* file, char* to, size_t count)
{
#ifdef OBJLOADER_POSIX
    return (long)read(fileno(file), to, count);
#else
    size_t got = fread(to, 1, count, file);
    if (got == 0 && ferror(file))
        return -1;
    return (long)got;
#endif
}

// The file, read in blocks into a buffer of our own. A scan looks at the
// character at its position and takes it by moving on, or leaves it for the
// next scan: that is all the push-back scanf itself has, one character.
// Each scan works on a copy of the position that the compiler can keep in a
// register, and stores it back when it is done.
//
// A NUL byte stands behind the last character read. A scan stops at it as
// at any character that does not fit, so only there must it be asked
// whether the block is used up (a NUL in the file is a character like any
// other). While a number is scanned its first character is marked, and a
// new block goes in behind it, so that its whole text lies in the buffer
// when it is converted.
struct Input
{
    FILE* file;           // the open file
    size_t chunk;         // how much one read asks for
    std::unique_ptr<char[]> data;
    size_t size;          // of data, the NUL and the padding behind the text included
    const char* p;        // the next character, between scans
    const char* end;      // the end of what has been read, where the NUL is
    const char* mark;     // the start of the number being scanned, or NULL
    bool ended;           // the file has no more to give
    bool failed;          // ... because a read failed
};

// A regular file is read in blocks of up to this size, a small one in
// smaller blocks (regularFileChunk). A pipe, a terminal or another
// special file is read as stdio reads it, in the pieces of
// specialFileChunk, so that a failed load leaves in a pipe what the stdio
// reader left. The differential fuzz target builds with blocks of a few
// bytes, so that its short inputs cross block ends everywhere.
#ifndef OBJLOADER_BLOCK_SIZE
#define OBJLOADER_BLOCK_SIZE (64 * 1024)
#endif
const size_t blockSize = OBJLOADER_BLOCK_SIZE;

// What a read of a regular file of `bytes` asks for: the power of two
// nearest below a 32nd of the file, from 4 KB up to a block. Every page of
// the buffer costs a page fault when it is first written and every read a
// system call; in a small model those are much of the load (a 64 KB buffer
// cost a 180 KB model a tenth of its load time).
size_t regularFileChunk(size_t bytes)
{
    size_t chunk = 4096;
    while (chunk < blockSize && chunk * 32 <= bytes)
        chunk *= 2;
    return chunk < blockSize ? chunk : blockSize;
}

// Behind the text: its NUL, then zeros enough for a word of eight bytes to
// be read at any character.
const size_t padding = 1 + 8;

// The input of an open file, nothing read yet: the first character asked
// for brings the first block. `bytes` is set to the size of a regular file,
// 0 for any other.
Input inputOf(FILE* file, size_t& bytes)
{
    struct stat info;
    bool stated = fstat(fileno(file), &info) == 0;
    bool regular = stated && S_ISREG(info.st_mode);
    bytes = regular && info.st_size > 0 ? (size_t)info.st_size : 0;
    size_t chunk;
    if (regular)
        chunk = regularFileChunk(bytes);
    else
        chunk = stated ? specialFileChunk(info) : BUFSIZ;
    if (chunk > blockSize)
        chunk = blockSize;
    Input in = {file, chunk, std::unique_ptr<char[]>(new char[chunk + padding]), chunk + padding,
                NULL, NULL, NULL, false, false};
    memset(in.data.get(), 0, padding);
    in.p = in.end = in.data.get();
    return in;
}

// Reads the next block, keeping what is marked; `p` is at the end of the
// input read so far. Returns where reading goes on: the start of the new
// characters, or the end when the file has no more. Its end, or a read
// error, ends the input for good, as either ends every scan of stdio.
const char* refill(Input& in, const char* p)
{
    if (in.ended)
        return p;
    const char* keep = in.mark != NULL ? in.mark : p;
    size_t kept = (size_t)(in.end - keep);
    if (kept + in.chunk + padding > in.size)
    {
        // Only a number longer than a read gets here.
        size_t size = in.size * 2 > kept + in.chunk + padding ? in.size * 2
                                                              : kept + in.chunk + padding;
        std::unique_ptr<char[]> data(new char[size]);
        memcpy(data.get(), keep, kept);
        in.data.swap(data);
        in.size = size;
    }
    else if (kept > 0)
    {
        memmove(in.data.get(), keep, kept);
    }
    if (in.mark != NULL)
        in.mark = in.data.get();
    char* start = in.data.get() + kept;
    long got = readFrom(in.file, start, in.chunk);
    if (got <= 0)
    {
        in.ended = true;
        in.failed = got < 0;
        got = 0;
    }
    memset(start + got, 0, padding);
    in.end = start + got;
    return start;
}

// The character at `p`, or EOF at the end of the input; at the NUL behind
// the block it reads the next block first. The character stays where it
// is: a scan takes it by moving `p` on, which is getc, and leaves it by not
// moving, which is getc followed by ungetc.
inline int peek(Input& in, const char*& p)
{
    if (*p == '\0' && p == in.end)
    {
        p = refill(in, p);
        if (p == in.end)
            return EOF;
    }
    return (unsigned char)*p;
}

// getc: takes the next character, or returns EOF.
inline int next(Input& in, const char*& p)
{
    int c = peek(in, p);
    if (c != EOF)
        p++;
    return c;
}

// Takes the character at `p`; returns the one after it, left in place.
inline int step(Input& in, const char*& p)
{
    p++;
    return peek(in, p);
}

// For the loops that run over the buffer until a character does not fit:
// true when the one they stopped at is the NUL behind the block and the
// next block has come in, so that they must go on.
inline bool moreAt(Input& in, const char*& p)
{
    if (*p != '\0' || p != in.end)
        return false;
    p = refill(in, p);
    return p != in.end;
}

// White space as scanf skips it: space, \t, \n, \v, \f and \r.
inline bool isSpace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

inline bool isHexDigit(int c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Skips white space; returns the character after it, left in place, or EOF.
inline int skipSpace(Input& in, const char*& p)
{
    do
        while (isSpace(*p))
            p++;
    while (moreAt(in, p));
    return peek(in, p);
}

}  // namespace

#endif
