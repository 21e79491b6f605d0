// objloader.cpp: the Wavefront OBJ reader.
//
// The reader was first written with stdio: a keyword read by fscanf "%127s",
// then "%f %f %f\n", "%f %f\n" or "%9d/%9d/%9d %9d/%9d/%9d %9d/%9d/%9d\n" for
// the rest of the statement, and a 1000-byte fgets to skip an unknown one.
// Those rules are the file format now, odd corners included: statements run
// over line ends, an extra number is read as the next keyword, "1e+" is a 1,
// "nax" is eaten whole, a NUL byte ends a keyword as strcmp sees it. This
// version keeps every one of them, as glibc's scanf applies them with its
// single character of push-back, but reads the file in large blocks and
// scans it with pointer code; the statements of almost every file, plain
// short decimals and triangles, go by quick paths. Two rules were added
// since: a number is read as strtof reads it on every C library, so
// "nan(n-char-sequence)" is one number (scanf before glibc 2.41 stops
// after "nan"), and a face may have more than three corners on its line,
// cut into a fan of triangles.
// tests/objloader_reference.cpp keeps the stdio reader, and the tests and a
// fuzz target hold this one to it.
//
// Faces are resolved into the output corners as they are read when they name
// entries already read; only a forward reference waits for the end of the
// file. The corners go to arrays of this call and reach the caller's arrays
// only once the whole file has been read, so a failed call leaves them as
// they were.
//
// Numbers are read as in the "C" locale, which this program never leaves.
#include "objloader.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <charconv>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

// ---------------------------------------------------------------- system
//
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

using namespace vmath;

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

// The position of the lowest set byte of `bytes`, whose set bits are all
// top bits of bytes (0x80 in byte k); `bytes` is not 0.
inline int lowestByte(uint64_t bytes)
{
#if defined(__GNUC__) && !defined(OBJLOADER_PORTABLE)
    return __builtin_ctzll(bytes) / 8;
#else
    // The lowest set bit, moved to bit 0 of its byte k: one below it has
    // the low bit of each of the k bytes under it set, and a product sums
    // those into the top byte.
    uint64_t below = ((bytes & (0 - bytes)) >> 7) - 1;
    return (int)(((below & 0x0101010101010101ull) * 0x0101010101010101ull) >> 56);
#endif
}

const char parseFailure[] =
    "File can't be read by our simple parser :-( Try exporting with other options\n";

// The 1-based index that a face's `index` names among the `count` entries of
// its kind read so far. A positive index is kept as it is (it may name an
// entry that comes later in the file); a negative one counts back from the
// latest entry, -1 being the latest. 0 stands for "no entry": it is what the
// file's own 0 becomes, and a negative index reaching back past the first
// entry.
unsigned int absoluteIndex(int index, size_t count)
{
    if (index > 0)
        return (unsigned int)index;
    if (index == 0)
        return 0;
    size_t back = (size_t)(-(long long)index);   // safe even for INT_MIN
    if (back > count || count - back >= UINT_MAX)
        return 0;
    return (unsigned int)(count - back + 1);
}

// Whether the 1-based `index` names one of the `count` entries of its list.
bool names(unsigned int index, size_t count)
{
    return index >= 1 && index <= count;
}

// ---------------------------------------------------------------- input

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

// The decimal digits at `p`, eight at most, read as one word: returns how
// many there are and sets `value` to their number. The word is taken from
// the bytes one by one, so that byte k is p[k] on any machine; its digits
// turn into their values by one subtraction, the first byte that is no
// digit shows as the lowest byte with its top bit set, and three products
// join the digits in pairs, fours and eights. The NUL behind the text ends
// a run of digits like any other character.
inline int digitsAt(const char* p, uint32_t& value)
{
    const unsigned char* b = (const unsigned char*)p;
    uint64_t word = 0;
    for (int k = 7; k >= 0; k--)
        word = word << 8 | b[k];
    uint64_t digits = word - 0x3030303030303030ull;
    uint64_t notDigit = (digits | (digits + 0x7676767676767676ull)) & 0x8080808080808080ull;
    int count = notDigit == 0 ? 8 : lowestByte(notDigit);
    value = 0;
    if (count == 0)
        return 0;
    // As if the digits were led by zeros to eight, the first one in byte 0.
    digits <<= 8 * (8 - count);
    digits = digits * 10 + (digits >> 8);
    digits = ((digits & 0x000000FF000000FFull) * (100 + (1000000ull << 32))
              + ((digits >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))
             >> 32;
    value = (uint32_t)digits;
    return count;
}

const uint64_t powersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Skips white space; returns the character after it, left in place, or EOF.
inline int skipSpace(Input& in, const char*& p)
{
    do
        while (isSpace(*p))
            p++;
    while (moreAt(in, p));
    return peek(in, p);
}

// ---------------------------------------------------------------- the scans

enum Keyword
{
    Position,
    TexCoord,
    Normal,
    Face,
    Other
};

// "%127s": the next token of non-white-space characters, at most 127 of
// them, the rest left for later. It is compared as strcmp compares it, that
// is up to its first NUL byte, so only its first four bytes matter. False
// when only white space is left.
bool scanKeyword(Input& in, Keyword& keyword)
{
    const char* p = in.p;
    int c = skipSpace(in, p);
    if (c == EOF)
    {
        in.p = p;
        return false;
    }
    // The keywords of almost every line, each with white space behind it
    // (the NUL behind the block is none, so p[1] and p[2] are there).
    if (c == 'v' && isSpace(p[1]))
    {
        keyword = Position;
        p += 1;
    }
    else if (c == 'v' && (p[1] == 't' || p[1] == 'n') && isSpace(p[2]))
    {
        keyword = p[1] == 't' ? TexCoord : Normal;
        p += 2;
    }
    else if (c == 'f' && isSpace(p[1]))
    {
        keyword = Face;
        p += 1;
    }
    else
    {
        // Not a character past the 127th is looked at.
        unsigned char head[4] = {0, 0, 0, 0};
        int n = 0;
        do
        {
            if (n < 4)
                head[n] = (unsigned char)c;
            p++;
        } while (++n < 127 && (c = peek(in, p)) != EOF && !isSpace(c));
        if (head[0] == 'v' && head[1] == '\0')
            keyword = Position;
        else if (head[0] == 'v' && (head[1] == 't' || head[1] == 'n') && head[2] == '\0')
            keyword = head[1] == 't' ? TexCoord : Normal;
        else if (head[0] == 'f' && head[1] == '\0')
            keyword = Face;
        else
            keyword = Other;
    }
    in.p = p;
    return true;
}

// Takes the characters of `word` in either case; false at the first that
// differs, which is taken all the same (scanf does not put it back).
bool matchWord(Input& in, const char*& p, const char* word)
{
    for (; *word != '\0'; word++)
        if (lower(next(in, p)) != *word)
            return false;
    return true;
}

// The rest of a hexadecimal number after its "0x": hexadecimal digits with
// a point, then a "p" exponent with an optional sign and decimal digits, as
// far as they go. False when nothing followed the "0x". `sign` tells
// whether a sign came first.
bool scanHexDigits(Input& in, const char*& p, bool sign)
{
    bool digit = false, dot = false;
    int c = peek(in, p);
    for (; isHexDigit(c) || (!dot && c == '.'); c = step(in, p))
    {
        digit = digit || c != '.';
        dot = dot || c == '.';
    }
    if (digit && lower(c) == 'p')
    {
        c = step(in, p);
        if (c == '-' || c == '+')
            c = step(in, p);
        while (isDigit(c))
            c = step(in, p);
    }
    return (size_t)(p - in.mark) != (sign ? 3u : 2u);
}

// The value of a number's text, as strtof gives it; false when no prefix of
// it is a number. Plain decimal text goes to std::from_chars where there is
// one for floats, which rounds as correctly as strtof does, and leaves
// strtof the rare rest: infinities and NaNs, hexadecimal, overflow and
// underflow.
bool convert(const char* first, const char* last, bool plain, float& value)
{
#ifdef OBJLOADER_FROM_CHARS
    if (plain)
    {
        std::from_chars_result r = std::from_chars(*first == '+' ? first + 1 : first, last, value);
        if (r.ec == std::errc())
            return true;
    }
#else
    (void)plain;
#endif
    std::string text(first, last);
    char* stop;
    float v = strtof(text.c_str(), &stop);
    if (stop == text.c_str())
        return false;
    value = v;
    return true;
}

// The powers of ten that a float holds exactly.
const float exactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                  1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// 10^-k for k up to 7, as doubles (within 2^-53 of the true value).
const double negativePowersOfTen[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};

// m * 10^power, for m <= 2^24 and |power| <= 10, rounded as strtof rounds
// it; scanDecimal below says why.
inline float shortDecimal(uint64_t mantissa, int power)
{
    if (power < 0 && power >= -7)
        return (float)((double)mantissa * negativePowersOfTen[-power]);
    if (power < 0)
        return (float)mantissa / exactPowersOfTen[-power];
    return (float)mantissa * exactPowersOfTen[power];
}

// The rest of a decimal number after its sign (and a leading 0, when
// `zero` tells so): digits, a point and more digits, then an "e" exponent
// (only after a digit) with an optional sign and digits, as far as they go.
// False when there was no digit.
//
// The digits are gathered on the way. When they make an integer m of at
// most 2^24 to be scaled by 10^k with |k| <= 10, both m and 10^k are exact
// floats and a single division or product rounds correctly: that is the
// value strtof gives, found without reading the text again.
//
// For 1 <= k <= 7 a product in double, m * 10^-k, stands in for the slower
// division. It is within 2^-51.9 of m / 10^k, relatively. And m / 10^k is
// either a float itself (when 5^k divides m) or at least 2^-48.2 away from
// every float and from every midpoint between two floats: the difference
// is an integer divided by 10^k * 2^(24-e), with 2^e <= m / 10^k, and so
// at least 1 / (10^7 * 2^25) of m / 10^k. Either way, rounding the product
// to float gives the float nearest to m / 10^k.
inline bool scanDecimal(Input& in, const char*& p, bool zero, bool negative, float& value)
{
    uint64_t mantissa = 0;   // exact while it has at most 19 digits
    size_t digits = 0, fractionDigits = 0;
    // Eight digits at a time; fewer than eight end the run, unless they end
    // at the end of the block.
    uint32_t value8;
    int n;
    do
    {
        n = digitsAt(p, value8);
        mantissa = mantissa * powersOfTen[n] + value8;
        digits += (size_t)n;
        p += n;
    } while (n == 8 || moreAt(in, p));
    if (peek(in, p) == '.')
    {
        p++;
        do
        {
            n = digitsAt(p, value8);
            mantissa = mantissa * powersOfTen[n] + value8;
            fractionDigits += (size_t)n;
            p += n;
        } while (n == 8 || moreAt(in, p));
    }
    digits += fractionDigits;
    if (!zero && digits == 0)
        return false;

    int exponent = 0;
    bool hugeExponent = false;
    if (lower(peek(in, p)) == 'e')
    {
        int c = step(in, p);
        bool negativeExponent = c == '-';
        if (c == '-' || c == '+')
            c = step(in, p);
        for (; isDigit(c); c = step(in, p))
        {
            if (exponent < 100000)
                exponent = exponent * 10 + (c - '0');
            else
                hugeExponent = true;
        }
        if (negativeExponent)
            exponent = -exponent;
    }

    if (digits <= 19 && !hugeExponent && mantissa <= (1u << 24))
    {
        int power = exponent - (int)fractionDigits;
        if (power >= -10 && power <= 10)
        {
            float f = shortDecimal(mantissa, power);
            value = negative ? -f : f;
            return true;
        }
    }
    return convert(in.mark, p, true, value);
}

// The characters of a NaN's "(n-char-sequence)": digits, letters and "_".
inline bool isNanChar(int c)
{
    return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_';
}

// The rest of a number that begins with a letter: "nan", "inf" or
// "infinity" in any case, from its first letter on, and a "nan" may carry
// a "(n-char-sequence)" as strtof reads it. A letter that begins none of
// them is left in place.
bool scanWordNumber(Input& in, const char*& p, float& value)
{
    int c = lower(peek(in, p));
    if (c != 'n' && c != 'i')
        return false;
    p++;
    if (!matchWord(in, p, c == 'n' ? "an" : "nf"))
        return false;
    if (c == 'n' && peek(in, p) == '(')
    {
        // Unclosed, it is a "nan" followed by lost text, like "1e+".
        int d = step(in, p);
        while (isNanChar(d))
            d = step(in, p);
        if (d == ')')
            p++;
    }
    if (c == 'i' && lower(peek(in, p)) == 'i')
    {
        p++;
        if (!matchWord(in, p, "nity"))
            return false;
    }
    return convert(in.mark, p, false, value);
}

// "%f": skips white space, then reads the longest text that can begin a
// number: a sign, then "nan" (and its "(...)"), "inf" or "infinity" in any
// case, or decimal digits with a point and an exponent, or hexadecimal ones
// after "0x".
// Whatever prefix of that text strtof takes is the value; the rest of it is
// lost. Returns 1 with `value` set, 0 when there is no number (what the
// scan took stays taken), EOF when only white space was left.
inline int scanFloat(Input& in, float& value)
{
    const char* p = in.p;
    int c = skipSpace(in, p);
    if (c == EOF)
    {
        in.p = p;
        return EOF;
    }
    in.mark = p;
    bool sign = c == '-' || c == '+';
    bool negative = c == '-';
    if (sign)
        c = step(in, p);
    bool ok;
    if (isDigit(c) || c == '.')
    {
        bool zero = c == '0';
        if (zero)
            c = step(in, p);
        if (zero && lower(c) == 'x')
        {
            p++;
            ok = scanHexDigits(in, p, sign) && convert(in.mark, p, false, value);
        }
        else
        {
            ok = scanDecimal(in, p, zero, negative, value);
        }
    }
    else
    {
        ok = c != EOF && scanWordNumber(in, p, value);
    }
    in.mark = NULL;
    in.p = p;
    return ok ? 1 : 0;
}

// The quick paths below read a statement as almost every file writes it,
// in one pass over the buffer, and take it only when they can tell that
// the scans above would read it the same way; otherwise they leave the
// input where it was and the scans read the statement from its start.
// They never ask for the next block: the NUL behind the block is a
// character that none of them accepts.

// The digits at `p`, appended to `number`; returns how many there were.
// Past 19 digits `number` wraps, which the callers never take. One at a
// time: the numbers of a mesh have much the same length line after line,
// so the branch predictor runs ahead through them, where digitsAt's word
// makes each number wait for the length of the one before.
inline int quickDigits(const char*& p, uint64_t& number)
{
    const char* first = p;
    for (unsigned digit; (digit = (unsigned char)*p - (unsigned)'0') <= 9; p++)
        number = number * 10 + digit;
    return (int)(p - first);
}

// `count` numbers, each after white space, as "[-+]ddd[.ddd]" with one to
// eight digits before the point and at most eight after it, an integer of
// at most 2^24 when the point is dropped, and white space behind it. That
// is all of what "%f" takes there, and the value is the one scanDecimal
// finds.
inline bool quickFloats(Input& in, float* values, int count)
{
    const char* p = in.p;
    float read[3];
    for (int k = 0; k < count; k++)
    {
        while (isSpace(*p))
            p++;
        bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            p++;
        uint64_t mantissa = 0;
        int wholeDigits = quickDigits(p, mantissa);
        if (wholeDigits == 0 || wholeDigits > 8)
            return false;
        int fractionDigits = 0;
        if (*p == '.')
        {
            p++;
            fractionDigits = quickDigits(p, mantissa);
            if (fractionDigits > 8)
                return false;
        }
        if (!isSpace(*p) || mantissa > (1u << 24))
            return false;
        float f = shortDecimal(mantissa, -fractionDigits);
        read[k] = negative ? -f : f;
    }
    memcpy(values, read, count * sizeof read[0]);
    in.p = p;
    return true;
}

// Three corners "a/b/c", each after white space, of unsigned indices of up
// to eight digits: what scanCorners<9> reads there, when the character
// behind the last digit is not the NUL (the end of the block, where more
// digits may follow).
inline bool quickCorners(Input& in, int* indices)
{
    const char* p = in.p;
    for (int k = 0; k < 9; k++)
    {
        if (k % 3 == 0)
            while (isSpace(*p))
                p++;
        else if (*p++ != '/')
            return false;
        uint64_t index = 0;
        int digits = quickDigits(p, index);
        if (digits == 0 || digits > 8)
            return false;
        indices[k] = (int)index;
    }
    if (*p == '\0')
        return false;
    in.p = p;
    return true;
}

// A "v", "vt" or "vn" statement: up to `count` numbers, stopping at the
// first that is not there. Its closing white space is left for the keyword
// scan that follows to skip.
void scanFloats(Input& in, float* values, int count)
{
    for (int k = 0; k < count; k++)
        if (scanFloat(in, values[k]) != 1)
            return;
}

// "%9d": skips white space, then an optional sign and decimal digits, at
// most nine characters in all. False when no digit is there.
inline bool scanIndex(Input& in, const char*& p, int& value)
{
    int c = skipSpace(in, p);
    if (c == EOF)
        return false;
    int width = 9;
    bool negative = c == '-';
    if (c == '-' || c == '+')
    {
        width--;
        p++;
    }
    int digits = 0, number = 0;
    uint32_t value8;
    int n = digitsAt(p, value8);
    if (n < 8 && !(p[n] == '\0' && p + n == in.end))
    {
        // All of it, short of the width and of the end of the block.
        digits = n;
        number = (int)value8;
        p += n;
    }
    else
    {
        do
            for (; width > 0 && isDigit(*p); p++, width--, digits++)
                number = number * 10 + (*p - '0');
        while (width > 0 && moreAt(in, p));
    }
    value = negative ? -number : number;
    return digits > 0;
}

// "%9d/%9d/%9d %9d/%9d/%9d %9d/%9d/%9d": three corners of three indices,
// each "/" right behind the number before it; `count` is 9, or 3 for one
// corner. False unless all of them are there. The closing white space is
// left to the next scan.
template <int count>
bool scanCorners(Input& in, int* indices)
{
    const char* p = in.p;
    bool ok = true;
    for (int k = 0; k < count && ok; k++)
        ok = (k % 3 == 0 || next(in, p) == '/') && scanIndex(in, p, indices[k]);
    in.p = p;
    return ok;
}

// Whether another corner follows on the face's line: blanks (white space
// but the line end), then a digit or a sign. The blanks are taken, the
// corner is left in place. A corner must be set off by a blank, so that
// what a cut index leaves behind it is no corner.
inline bool cornerFollows(Input& in)
{
    const char* p = in.p;
    if (*p == '\n')
        return false;   // almost every face
    bool blank = false;
    int c;
    while ((c = peek(in, p)) != '\n' && isSpace(c))
    {
        blank = true;
        p++;
    }
    in.p = p;
    return blank && (isDigit(c) || c == '-' || c == '+');
}

// fgets into a 1000-byte buffer: the rest of the line, at most 999
// characters with its line end.
void skipLine(Input& in)
{
    const char* p = in.p;
    size_t left = 999;
    while (left > 0 && peek(in, p) != EOF)
    {
        size_t n = (size_t)(in.end - p) < left ? (size_t)(in.end - p) : left;
        const char* newline = (const char*)memchr(p, '\n', n);
        if (newline != NULL)
        {
            p = newline + 1;
            break;
        }
        p += n;
        left -= n;
    }
    in.p = p;
}

// ---------------------------------------------------------------- corners

// A corner whose entries were not all read yet when its face was: where it
// goes among the corners, and the 1-based entries it names.
struct Pending
{
    size_t corner;
    unsigned int vertex, uv, normal;
};

// The corners of this call, kept apart from the caller's arrays until the
// whole file is read.
struct Corners
{
    std::vector<vec4> vertices;
    std::vector<vec2> uvs;
    std::vector<vec3> normals;
};

// The working lists and the corners of one call.
struct Lists
{
    std::vector<vec3> temp_vertices;
    std::vector<vec2> temp_uvs;
    std::vector<vec3> temp_normals;
    Corners corners;
};

// Room for `room` corners; if it is refused, they grow as they go.
void reserveCorners(Corners& corners, size_t room)
{
    try
    {
        corners.vertices.reserve(room);
        corners.uvs.reserve(room);
        corners.normals.reserve(room);
    }
    catch (const std::exception&)   // std::bad_alloc, std::length_error
    {
    }
}

// Room for what a file of `bytes` holds. A large file gets room for the
// worst case, so that no large array moves while it fills (a move holds
// both copies at once); the room costs address space, not memory, until it
// is written. Its corners get room for all the triangles it can hold: the
// shortest, "f 1/1/1 1/1/1 1/1/1", has 19 bytes (a file of polygons may
// grow them, three corners per 6 bytes); its working lists one entry per 32
// bytes each. A smaller file gets room for a usual mesh, whose vertices
// take some 150 bytes each with their faces: one entry per 128 bytes in
// each working list, and its corners at its first face.
// Past that its arrays grow; they are cheap to move, while room for the
// worst case, mapped from the system and handed back after each load, cost
// a 180 KB model 7 % of its load time. If even the address space is
// refused, everything grows as it goes.
const size_t largeFile = 1 << 20;

void reserveFor(Lists& lists, size_t bytes)
{
    bool large = bytes >= largeFile;
    if (large)
        reserveCorners(lists.corners, bytes / 19 * 3);
    size_t entries = large ? bytes / 32 : bytes / 128;
    try
    {
        lists.temp_vertices.reserve(entries);
        lists.temp_uvs.reserve(entries);
        lists.temp_normals.reserve(entries);
    }
    catch (const std::exception&)
    {
    }
}

// Appends the corner of the 1-based entries `corner` (position, texture
// coordinate, normal) to the call's corners: at once when they are read,
// as a placeholder filled in at the end of the file when not yet.
inline void addCorner(Lists& lists, std::vector<Pending>& pending, const unsigned int corner[3])
{
    Corners& out = lists.corners;
    unsigned int v = corner[0], t = corner[1], n = corner[2];
    if (v <= lists.temp_vertices.size() && t <= lists.temp_uvs.size()
        && n <= lists.temp_normals.size())
    {
        out.vertices.push_back(vec4(lists.temp_vertices[v - 1], 1.0f));
        out.uvs.push_back(lists.temp_uvs[t - 1]);
        out.normals.push_back(lists.temp_normals[n - 1]);
    }
    else
    {
        pending.push_back({out.vertices.size(), v, t, n});
        out.vertices.push_back(vec4(0.0f, 0.0f, 0.0f, 0.0f));
        out.uvs.push_back(vec2(0.0f, 0.0f));
        out.normals.push_back(vec3(0.0f, 0.0f, 0.0f));
    }
}

// Appends what one call read behind what the caller's array holds; into an
// empty array it moves as it is.
template <typename T>
void appendTo(std::vector<T>& out, std::vector<T>& mine)
{
    if (out.empty())
        out.swap(mine);
    else
        out.insert(out.end(), mine.begin(), mine.end());
}

}  // namespace

bool loadOBJ(const char* path, std::vector<vec4>& out_vertices, std::vector<vec2>& out_uvs,
             std::vector<vec3>& out_normals)
{
    printf("Loading OBJ file %s...\n", path);

    FILE* file = fopen(path, "r");
    if (file == NULL)
    {
        printf("Impossible to open the file ! Are you in the right path ? See Tutorial 1 for details\n");
        // The message must be on screen before the wait for a key.
        fflush(stdout);
        getchar();
        return false;
    }

    struct stat info;
    bool stated = fstat(fileno(file), &info) == 0;
    bool regular = stated && S_ISREG(info.st_mode);
    size_t chunk;
    if (regular)
        chunk = regularFileChunk((size_t)info.st_size);
    else
        chunk = stated ? specialFileChunk(info) : BUFSIZ;
    if (chunk > blockSize)
        chunk = blockSize;

    // Nothing read yet: the first character asked for brings the first block.
    Input in = {file, chunk, std::unique_ptr<char[]>(new char[chunk + padding]), chunk + padding,
                NULL, NULL, NULL, false, false};
    memset(in.data.get(), 0, padding);
    in.p = in.end = in.data.get();
    Lists lists;
    std::vector<vec3>& temp_vertices = lists.temp_vertices;
    std::vector<vec2>& temp_uvs = lists.temp_uvs;
    std::vector<vec3>& temp_normals = lists.temp_normals;
    Corners& corners = lists.corners;
    std::vector<Pending> pending;

    if (regular && info.st_size > 0)
        reserveFor(lists, (size_t)info.st_size);

    // A face that does not scan ends the reading at once. An index that
    // names no entry fails the file too, but the reading goes on to its end
    // as the stdio reader's did, so that a pipe is left as that left it.
    bool rejected = false;
    bool unnamed = false;
    Keyword keyword;
    while (!rejected && scanKeyword(in, keyword))
    {
        switch (keyword)
        {
        case Position:
        {
            // A short statement still makes an entry: the components the
            // scan did not reach stay 0, and reading goes on at the first
            // character it did not take.
            vec3 vertex(0.0f, 0.0f, 0.0f);
            if (!quickFloats(in, &vertex[0], 3))
                scanFloats(in, &vertex[0], 3);
            temp_vertices.push_back(vertex);
            break;
        }
        case TexCoord:
        {
            vec2 uv(0.0f, 0.0f);
            if (!quickFloats(in, &uv[0], 2))
                scanFloats(in, &uv[0], 2);
            // Flipped for images stored top row first: a change of sign,
            // not 1 - v.
            uv[1] = -uv[1];
            temp_uvs.push_back(uv);
            break;
        }
        case Normal:
        {
            vec3 normal(0.0f, 0.0f, 0.0f);
            if (!quickFloats(in, &normal[0], 3))
                scanFloats(in, &normal[0], 3);
            temp_normals.push_back(normal);
            break;
        }
        case Face:
        {
            // Nine characters per index at most: never enough to overflow
            // an int, and a longer index fails where a "/" must follow or
            // leaves a number too large for any list.
            // A small file's corners, or a pipe's, get room at the first
            // face: two triangles for each position read by then, what a
            // closed mesh has.
            if (corners.vertices.capacity() == 0)
                reserveCorners(corners, 6 * temp_vertices.size() + 3);
            int index[9];
            if (!quickCorners(in, index) && !scanCorners<9>(in, index))
            {
                rejected = true;
                break;
            }
            for (int c = 0; c < 3 && !unnamed; c++)
            {
                // Relative indices count back from what is read by now.
                unsigned int v = absoluteIndex(index[3 * c], temp_vertices.size());
                unsigned int t = absoluteIndex(index[3 * c + 1], temp_uvs.size());
                unsigned int n = absoluteIndex(index[3 * c + 2], temp_normals.size());
                if (v == 0 || t == 0 || n == 0)
                {
                    unnamed = true;   // names no entry, now or later
                }
                else if (v <= temp_vertices.size() && t <= temp_uvs.size()
                         && n <= temp_normals.size())
                {
                    corners.vertices.push_back(vec4(temp_vertices[v - 1], 1.0f));
                    corners.uvs.push_back(temp_uvs[t - 1]);
                    corners.normals.push_back(temp_normals[n - 1]);
                }
                else
                {
                    const unsigned int corner[3] = {v, t, n};
                    addCorner(lists, pending, corner);   // a forward reference
                }
            }
            // Further corners on the line of the third make a polygon, cut
            // into a fan: (c0, c1, c2), (c0, c2, c3), ... One that does not
            // scan whole fails the file as a short face does. No entry is
            // read within the line, so c0 and c2 resolve as they did.
            if (!cornerFollows(in))
                break;
            unsigned int fan[3][3];
            for (int c = 0; c < 3; c += 2)
            {
                fan[c][0] = absoluteIndex(index[3 * c], temp_vertices.size());
                fan[c][1] = absoluteIndex(index[3 * c + 1], temp_uvs.size());
                fan[c][2] = absoluteIndex(index[3 * c + 2], temp_normals.size());
            }
            do
            {
                int more[3];
                if (!scanCorners<3>(in, more))
                {
                    rejected = true;
                    break;
                }
                memcpy(fan[1], fan[2], sizeof fan[2]);   // c(k-1)
                fan[2][0] = absoluteIndex(more[0], temp_vertices.size());
                fan[2][1] = absoluteIndex(more[1], temp_uvs.size());
                fan[2][2] = absoluteIndex(more[2], temp_normals.size());
                if (fan[2][0] == 0 || fan[2][1] == 0 || fan[2][2] == 0)
                    unnamed = true;
                if (!unnamed)
                    for (int c = 0; c < 3; c++)
                        addCorner(lists, pending, fan[c]);
            } while (cornerFollows(in));
            break;
        }
        case Other:
            skipLine(in);
            break;
        }
    }

    // A read error ends the scans as the end of the file does; it must not
    // pass for a complete model (a directory opens, but cannot be read).
    bool readFailed = in.failed;
    fclose(file);

    for (size_t k = 0; k < pending.size() && !rejected && !unnamed; k++)
    {
        const Pending& c = pending[k];
        if (!names(c.vertex, temp_vertices.size()) || !names(c.uv, temp_uvs.size())
            || !names(c.normal, temp_normals.size()))
        {
            unnamed = true;
            break;
        }
        corners.vertices[c.corner] = vec4(temp_vertices[c.vertex - 1], 1.0f);
        corners.uvs[c.corner] = temp_uvs[c.uv - 1];
        corners.normals[c.corner] = temp_normals[c.normal - 1];
    }

    if (rejected || unnamed || readFailed)
    {
        fputs(parseFailure, stdout);
        return false;
    }

    appendTo(out_vertices, corners.vertices);
    appendTo(out_uvs, corners.uvs);
    appendTo(out_normals, corners.normals);

    printf("Model loaded\n");
    printf("Vertices read: %d\n", (int)out_vertices.size());
    return true;
}
