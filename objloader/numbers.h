// SPDX-License-Identifier: MIT
// objloader/numbers.h: the OBJ reader's scanners for numbers and indices:
// "%f" and "%9d" as scanf reads them, and the quick paths that read the
// numbers of almost every file in one pass. Included by objloader.cpp alone.
#ifndef OBJLOADER_NUMBERS_H
#define OBJLOADER_NUMBERS_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <string>

#include "input.h"

namespace
{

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

}  // namespace

#endif
