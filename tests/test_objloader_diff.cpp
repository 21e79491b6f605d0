// SPDX-License-Identifier: MIT
// The fast OBJ reader against the plain stdio one it replaced
// (objloader/reference.cpp), on the same inputs: the same result, the same
// text on standard output, the same corners down to the bits, and on a
// failure the caller's arrays left exactly as they were, capacity included.
// The inputs: every fixture, model and fuzz input in the tree, and files
// written here for the corners of the scan rules: numbers in every form the
// float scan can meet, statements over line ends, long lines and keywords,
// CRLF, NUL bytes, and numbers that straddle the reader's block boundaries.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "objloader.h"
#include "objloader/reference.h"
#include "obj_child.h"

using namespace vmath;

namespace
{

// What the caller sees of one call.
struct Outcome
{
    bool ok;
    std::string out;   // everything printed on standard output
    Arrays arrays;
};

// A folder for the scratch files: memory-backed when there is one, since
// the sweeps below rewrite them tens of thousands of times.
std::string scratchFolder()
{
    if (access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    const char* tmp = getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// A new file in the scratch folder, already unlinked when `keep` is false.
int scratchFile(std::string& path, bool keep)
{
    std::string pattern = scratchFolder() + "/glowfield-diff-XXXXXX.obj";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), 4);
    EXPECT_GE(fd, 0) << pattern;
    path = name.data();
    if (!keep)
        unlink(path.c_str());
    return fd;
}

// Standard output goes to this file while a reader runs: one file for the
// whole run, emptied before each call, since the sweeps below make tens of
// thousands of calls.
int captureFile()
{
    static std::string path;
    static int fd = scratchFile(path, false);
    return fd;
}

// One call with standard output captured, into a copy of `start` made with
// its capacity.
Outcome call(Reader reader, const std::string& path, const Arrays& start)
{
    Outcome o;
    o.arrays.vertices.reserve(start.vertices.capacity());
    o.arrays.uvs.reserve(start.uvs.capacity());
    o.arrays.normals.reserve(start.normals.capacity());
    o.arrays.vertices = start.vertices;
    o.arrays.uvs = start.uvs;
    o.arrays.normals = start.normals;

    int capture = captureFile();
    EXPECT_EQ(ftruncate(capture, 0), 0);
    fflush(stdout);
    int saved = dup(1);
    dup2(capture, 1);
    lseek(1, 0, SEEK_SET);
    o.ok = reader(path.c_str(), o.arrays.vertices, o.arrays.uvs, o.arrays.normals);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    lseek(capture, 0, SEEK_SET);
    o.out = readAll(capture);
    return o;
}

// Arrays that already hold corners no input contains, of unequal lengths,
// with room to spare: a reader must append behind each and, failing, leave
// each as it was without even moving it.
Arrays prefilled()
{
    Arrays a;
    a.vertices.reserve(8);
    a.vertices.push_back(vec4(-7.5f, 8.25f, -9.125f, 3.0f));
    a.vertices.push_back(vec4(1.0f, 2.0f, 3.0f, 4.0f));
    a.uvs.push_back(vec2(0.375f, -4.5f));
    a.normals.reserve(3);
    return a;
}

// The input, shown so that a failure can be reproduced: printable bytes as
// they are, the rest escaped, long inputs cut.
std::string shown(const std::string& bytes)
{
    std::string s;
    for (size_t k = 0; k < bytes.size() && k < 600; k++)
    {
        unsigned char c = (unsigned char)bytes[k];
        if (c == '\n')
            s += "\\n";
        else if (c >= 32 && c < 127 && c != '\\')
            s += (char)c;
        else
        {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    if (bytes.size() > 600)
        s += "... (" + std::to_string(bytes.size()) + " bytes)";
    return s;
}

// Both readers on `path`, from pre-filled arrays and, unless `prefilledOnly`,
// from empty ones too (the reader hands over its own arrays then, where it
// appends to pre-filled ones). `what` names the input in a failure.
void expectSameOn(const std::string& path, const std::string& what, bool prefilledOnly = false)
{
    const Arrays starts[] = {prefilled(), Arrays()};
    for (const Arrays& start : starts)
    {
        if (prefilledOnly && start.vertices.empty())
            break;
        Outcome want = call(loadOBJ_reference, path, start);
        Outcome got = call(loadOBJ, path, start);
        SCOPED_TRACE(what + (start.vertices.empty() ? " (empty arrays)" : " (pre-filled arrays)"));
        EXPECT_EQ(got.ok, want.ok);
        EXPECT_EQ(got.out, want.out);
        EXPECT_TRUE(sameBits(got.arrays.vertices, want.arrays.vertices)) << "positions differ";
        EXPECT_TRUE(sameBits(got.arrays.uvs, want.arrays.uvs)) << "texture coordinates differ";
        EXPECT_TRUE(sameBits(got.arrays.normals, want.arrays.normals)) << "normals differ";
        if (!got.ok)
        {
            EXPECT_TRUE(sameBits(got.arrays.vertices, start.vertices));
            EXPECT_EQ(got.arrays.vertices.capacity(), start.vertices.capacity());
            EXPECT_EQ(got.arrays.uvs.capacity(), start.uvs.capacity());
            EXPECT_EQ(got.arrays.normals.capacity(), start.normals.capacity());
        }
    }
}

// A scratch file for the inputs written here, rewritten in place for each.
class Scratch
{
public:
    Scratch() : fd_(scratchFile(path_, true)) {}
    ~Scratch()
    {
        close(fd_);
        unlink(path_.c_str());
    }

    const std::string& write(const std::string& bytes)
    {
        EXPECT_EQ(ftruncate(fd_, 0), 0);
        EXPECT_EQ(pwrite(fd_, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size());
        return path_;
    }

private:
    std::string path_;
    int fd_;
};

// Both readers on the given bytes; true when they agree, so that a sweep
// can stop at its first difference instead of flooding the log.
bool sameOnBytes(Scratch& scratch, const std::string& bytes, bool prefilledOnly = false)
{
    expectSameOn(scratch.write(bytes), shown(bytes), prefilledOnly);
    return !::testing::Test::HasFailure();
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> files;
    DIR* d = opendir(dir.c_str());
    EXPECT_NE(d, nullptr) << dir;
    if (d == nullptr)
        return files;
    while (dirent* e = readdir(d))
    {
        std::string name = e->d_name;
        if (name[0] != '.' && name != "README.md")
            files.push_back(dir + "/" + name);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

// ---------------------------------------------------------------- the tree's files

TEST(SameAsReference, EveryFileInTheTree)
{
    std::string root = GLOWFIELD_SOURCE_DIR;
    int files = 0;
    for (const char* dir : {"/tests/obj", "/models", "/fuzz/corpus", "/fuzz/regressions"})
    {
        for (const std::string& path : filesIn(root + dir))
        {
            expectSameOn(path, path);
            files++;
        }
    }
    EXPECT_GT(files, 0);
}

// ---------------------------------------------------------------- numbers

// One number where a position, a texture coordinate and a normal component
// is read, followed by a face that shows the three entries: whatever the
// scan takes, leaves or stores, the corners or the text show it.
std::string numberFile(const std::string& number)
{
    return "v " + number + " 7 8\nvt " + number + " 5\nvn 1 " + number +
           " 3\nvt 0 1\nvn 0 0 1\nv 0 0 1\nf -2/-2/-2 -1/-1/-1 -2/-1/-2\n";
}

// Every string of up to four characters from the ones that steer the float
// scan: both kinds of digit, point, exponents, signs, the hexadecimal
// prefix and digits, the letters of "nan" and "inf", white space, and a
// character that can begin nothing.
TEST(SameAsReference, EveryShortNumberText)
{
    const std::string alphabet = "01.eEpx+-naiF \n/";
    Scratch scratch;
    std::vector<std::string> texts = {""};
    for (size_t begin = 0, length = 1; length <= 4; length++)
    {
        size_t end = texts.size();
        for (size_t k = begin; k < end; k++)
            for (char c : alphabet)
                texts.push_back(texts[k] + c);
        begin = end;
    }
    for (const std::string& text : texts)
        if (!sameOnBytes(scratch, numberFile(text), true))
            return;
}

// Numbers as files write them and as they should not: the special values
// (NaNs with a payload too), hexadecimal, partial exponents, values that round, overflow and
// underflow, long and padded mantissas.
TEST(SameAsReference, NumbersOfEveryForm)
{
    const std::string numbers[] = {
        "0", "-0", "+0", "0.0", "-0.0", ".5", "-.5", "+.5", "5.", "1e5", "1E5", "1e+5", "1e-5",
        "1e", "1e+", "1e-", "1e+x", "1.5e", "1.5e-", "1.5E+07", "-1.25e-3", "2.e3", ".e3", "e3",
        "+-1", "-+1", "--1", "1.2.3", "1e5e5", "1e5.5", "0.000001", "-0.123456", "0.654321",
        "123456.789", "16777216", "16777217", "16777215.5", "0.1", "0.2", "0.3", "3.4028235e38",
        "3.4028236e38", "3.5e38", "1e39", "-1e39", "1e-38", "1.17549435e-38", "1e-40", "1e-45",
        "1.4e-45", "7e-46", "1e-46", "1e-50", "1e100000", "1e-100000", "1e99999999999",
        "0.00000000000000000000000000000000000000001", "100000000000000000000",
        "123456789012345678901234567890", "0.1234567890123456789012345", "1.00000000000000000001",
        "0.500000000000000000000000001", "16777217.000000000000000001", "4.7019774e-38",
        "000000000000000000000000001.5", "0x1", "0x1p3", "0X1P-3", "0x1.8", "0x.8", "0x.",
        "0x.p1", "0xp1", "0x", "-0x", "+0x1", "0xfffffffffffffffffffff", "0x1p99999",
        "0x1.fffffffffffffp127", "0x1ep", "0x1e+3", "nan", "NaN", "-nan", "+nan", "nan(1)", "nax",
        "na", "n", "inf", "INF", "-inf", "+Inf", "infinity", "-Infinity", "INFINITY", "infinit",
        "infinix", "infx", "in", "i", "x", "-x", "+", "-", ".", "-.", "+.", "/", "1/2", "\t5",
        "nan()", "nan(", "nan(1", "nan(a_Z9)", "-nan(1)", "+NAN(0x1)", "nan(1 2)", "nan(1)x",
        "nan((1)", "nan(-1)", "nan(1.5)", "nan)", "nan(\n1)", "inf(1)", "nan" + std::string(1, '\0'),
        "\v5", "\f5", "\r5", "\r\n5", "5\r", std::string("\0", 1) + "5", "5" + std::string("\0", 1),
        "\x80" "5", "5\xff", "1,5",
    };
    Scratch scratch;
    for (const std::string& number : numbers)
        if (!sameOnBytes(scratch, numberFile(number)))
            return;
}

// Decimal numbers made at random with a fixed seed: from a few digits to
// more than the fast conversion takes, exponents near every edge, so that
// the rounding of each path is checked against strtof's.
TEST(SameAsReference, RandomDecimalNumbers)
{
    std::mt19937 random(20240601);
    auto digits = [&](int n) {
        std::string s;
        for (int k = 0; k < n; k++)
            s += (char)('0' + random() % 10);
        return s;
    };
    Scratch scratch;
    std::string file;
    for (int n = 0; n < 6000; n++)
    {
        std::string number = random() % 2 ? "-" : "";
        number += digits((int)(random() % 9));
        if (random() % 4 != 0)
            number += "." + digits((int)(random() % (random() % 4 == 0 ? 30 : 9)));
        if (random() % 3 == 0)
            number += "e" + std::to_string((int)(random() % 100) - 50);
        file += "v " + number + " " + number + " 0\nvt " + number + " " + number + "\nvn " +
                number + " 1 " + number + "\nf -1/-1/-1 -1/-1/-1 -1/-1/-1\n";
        if (n % 500 == 499)
        {
            if (!sameOnBytes(scratch, file))
                return;
            file.clear();
        }
    }
}

// Numbers of at most 2^24 units of 10^-k, k from 0 to 10, which the reader
// converts with a single float or double operation: each rounding checked
// against strtof's.
TEST(SameAsReference, RandomShortDecimals)
{
    std::mt19937 random(1234567);
    Scratch scratch;
    std::string file;
    for (int n = 0; n < 40000; n++)
    {
        std::string digits = std::to_string(random() % ((1u << 24) + 1));
        size_t k = random() % 11;
        if (digits.size() <= k)
            digits.insert(0, k + 1 - digits.size(), '0');
        std::string number =
            digits.substr(0, digits.size() - k) + "." + digits.substr(digits.size() - k);
        if (random() % 2)
            number.insert(0, "-");
        file += "vt " + number + " " + number + "\nv " + number + " 0 " + number +
                "\nvn 0 0 1\nf -1/-1/-1 -1/-1/-1 -1/-1/-1\n";
        if (n % 2000 == 1999)
        {
            if (!sameOnBytes(scratch, file, true))
                return;
            file.clear();
        }
    }
}

// Statements in the forms that the reader takes on its quick paths, and
// next to them: every length of digits on either side of the point and in
// an index up to one past what those paths take, at the mantissa's limit,
// with each kind of white space and with what may stand right behind a
// number instead.
TEST(SameAsReference, StatementsAtTheQuickPathsEdges)
{
    std::vector<std::string> numbers = {"16777216", "16777217", "1677721.6", "1677721.7",
                                        "0.16777216", "0.16777217", "99999999", "0.99999999"};
    for (int whole = 0; whole <= 9; whole++)
        for (int fraction = -1; fraction <= 9; fraction++)
        {
            std::string number = std::string((size_t)whole, '3');
            if (fraction >= 0)
                number += "." + std::string((size_t)fraction, '7');
            numbers.push_back(number);
            numbers.push_back("-" + number);
            numbers.push_back("+" + number);
        }
    const char* behind[] = {" ", "\t", "\r\n", "\n", "  \n \n", "x", "e1", ".", "/", ",", ""};
    std::vector<std::string> files;
    for (const std::string& number : numbers)
        for (const char* after : behind)
            files.push_back("v 1 " + number + after + " 2\nvt " + number + after + " 5\nvn " +
                            number + " 0 " + number + after + "\nf 1/1/1 -1/-1/-1 1/1/1\n");
    const std::string entries = "v 0 0 0\nvt 0 0\nvn 0 0 1\nv 1 0 0\nvt 1 0\nvn 0 1 0\n";
    for (int length = 1; length <= 10; length++)
    {
        std::string one = std::string((size_t)length - 1, '0') + "1";
        for (const char* blank : {" ", "\t", "  ", "\n", "\r\n ", ""})
        {
            std::string corner = one + "/" + one + "/" + one;
            files.push_back(entries + "f " + corner + blank + "2/2/2" + blank + corner + "\n");
            files.push_back(entries + "f 2/" + one + "/2" + blank + corner + " " + one + "/2/" + one
                            + blank + "\nf 1/1/1 2/2/2 1/1/1");
        }
    }
    Scratch scratch;
    for (const std::string& file : files)
        if (!sameOnBytes(scratch, file))
            return;
}

// ---------------------------------------------------------------- faces and statements

// Index texts in one corner of a face whose other corners are plain.
TEST(SameAsReference, IndicesOfEveryForm)
{
    const char* indices[] = {
        "1", "+1", "-1", "0", "-0", "+0", "01", "001", "000000001", "0000000001", "-00000001",
        "-000000001", "2", "-2", "4", "-4", "123456789", "1234567890", "999999999", "-99999999",
        "-999999999", "2147483647", "4294967297", "1x", "x", "+", "-", "", " ", "\n1", "1 ", "0x1",
        "1.5", "1e0",
    };
    const char* shapes[] = {"f %/1/1 2/2/2 3/3/3\n", "f 1/%/1 2/2/2 3/3/3\n",
                            "f 1/1/% 2/2/2 3/3/3\n", "f 1/1/1 2/2/2 3/3/%\n",
                            "f 1/1/1 2/2/2 3/3/%", "f 1/1/1 %/2/2 3/3/3\n"};
    const std::string entries = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n";
    Scratch scratch;
    for (const char* shape : shapes)
    {
        for (const char* index : indices)
        {
            std::string face = shape;
            face.replace(face.find('%'), 1, index);
            if (!sameOnBytes(scratch, entries + face + "v 5 6 7\nf -1/1/1 1/1/1 2/2/2\n"))
                return;
            if (!sameOnBytes(scratch, face + entries))   // every index forward
                return;
        }
    }
}

// Keywords with a NUL byte inside: compared as C strings, "v\0x" is "v".
const char nulKeywords[] = "v\0 1 2 3\nv\0x 4 5 6\nvt\0 1 1\nvn\0junk 1 1 1\n"
                           "f\0 1/1/1 2/1/1 1/1/1\n";

// Statements laid out in the ways the scan formats allow or stumble over.
TEST(SameAsReference, StatementLayouts)
{
    const std::string body = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n";
    const std::string face = "f 1/1/1 2/2/1 3/3/1\n";
    const std::string latest = "f -1/1/1 2/2/1 3/3/1\n";   // shows the last position read
    std::vector<std::string> files = {
        body + face,
        "v\n0\n0\n0\nv 1\n0 0 v 0 1 0\nvt\t0\t0\nvt 1 0 vt 0 1\nvn 0 0 1 f 1/1/1\n2/2/1\n3/3/1",
        "v 0 0 0 1\nv 1 0 0 1\nv 0 1 0 1\nvt 0 0 0\nvt 1 0 0\nvt 0 1 0\nvn 0 0 1\n" + face,
        body + "f 1/1/1 2/2/1 3/3/1 4/4/1\nf 1/1/1 2/2/1 3/3/1\n",
        body + "f 1//1 2//1 3//1\n",
        body + "f 1 2 3\n",
        body + "f 1/1 2/2 3/3\n",
        body + "f 1 /1/1 2/2/1 3/3/1\n",
        body + "f 1/ 1/1 2/2/1 3/3/1\n",
        body + "f 1/1/1\n",
        body + "f",
        body + "f ",
        "v 1 2\nv 3\nv\nvt\nvt 0.5\nvn\nvn 0 1\nf 1/1/1 2/2/2 3/1/3\n",
        "V 1 2 3\n" + body + "Vt 1 1\nVN 1 1 1\nF 1/1/1 1/1/1 1/1/1\n" + face,
        "# comment\no object\ng group\ns 1\nmtllib a.mtl\nusemtl m\nvp 0.5\nl 1 2\np 1\n" + body
            + face,
        std::string(nulKeywords, sizeof nulKeywords - 1) + body + face,
        "v 1 2 3\r\nv 4 5 6\r\nv 7 8 9\r\nvt 0 0\r\nvn 0 0 1\r\nf 1/1/1 2/1/1 3/1/1\r\n",
        "\r\n\r\nv 1 2 3\rv 4 5 6\rv 7 8 9\rvt 0 0\rvn 0 0 1\rf 1/1/1 2/1/1 3/1/1\r",
        "\xef\xbb\xbfv 1 2 3\n" + body + face,
        body + face + "\x1a",
        "",
        " \n\t\r\n\v\f",
        "#",
        "v",
        "f 1/1/1 1/1/1 1/1/1",
        body + "f -1/-1/-1 -2/-2/-1 -3/-3/-1\n",
        body + "f -4/1/1 1/1/1 1/1/1\n",
        body + "f 4/1/1 1/1/1 1/1/1\n",
        body + "f 4/1/1 1/1/1 1/1/1\nv 9 9 9\n",
        body + "f 1/1/2 1/1/1 1/1/1\n",
        body + "f 1/1/2 1/1/1 1/1/1\nvn 1 0 0\n",
        body + "f 0/1/1 1/1/1 1/1/1\nv 9 9 9\n",
        "f 1/1/1 2/2/2 3/3/3\n" + body + "v 1 1 1\nvt 1 1\nvn 1 1 1\nf -1/-1/-1 1/1/1 4/4/2\n",
    };
    // Faces with further corners on their line, well and badly formed, and
    // what may stand behind the third corner instead.
    const std::string behind[] = {
        " 1/1/1", " 1/1/1 2/2/1 3/3/1 1/1/1", "\t-1/-2/-1", " +1/+1/+1", "  1/1/1  \t ",
        " 1/1/1\r", " 1/1/1 \r", "\r1/1/1", "\v1/1/1\f", " 1/1/1\n1/1/1", "\n1/1/1",
        " 1/1", " 1//1", " 1", " 1/", " 1/ 1/1", " 1/\n1/1", " 1 /1/1", " 1/1/1x", " 1/1/1/1",
        "1234567890", "0000000001", " 1/1/1#c", " #c 1/1/1", "#", " x", " - 1/1/1", " -", " +",
        " 1.5/1/1", " 4/1/1", " 0/1/1", " 4/1/1\nv 1 1 1", " 1/1/1234567890", " 1/1/1 v 5 5 5",
        " 1/1/1 f 1/1/1 2/2/1 3/3/1 1/1/1", std::string(1, '\0') + " 1/1/1",
    };
    for (const std::string& rest : behind)
    {
        for (const char* end : {"\n", "\r\n", ""})
        {
            files.push_back(body + "f 1/1/1 2/2/1 3/3/" + rest + end + latest);
            files.push_back(body + "f 1/1/1 2/2/1 3/3/1" + rest + end + latest);
            files.push_back(body + "f 1/1/1\n2/2/1\n3/3/1" + rest + end);
        }
    }
    // Keywords about the length of the keyword buffer, alone on their line
    // and with a statement behind them on the same line; past 127 + 999
    // characters the cut shows where the skip of the line's rest ends.
    for (size_t n : {126, 127, 128, 129, 255, 256, 300, 1125, 1126, 1127, 1128})
    {
        std::string keyword(n, 'k');
        files.push_back(body + keyword + "\n" + latest);
        files.push_back(body + keyword + " v 5 5 5\n" + latest);
        files.push_back(body + std::string(n - 1, 'k') + "v 5 5 5\n" + latest);
        files.push_back(body + std::string(127, 'k') + "f 1/1/1 2/2/1 3/3/1\n");
        files.push_back(body + "v" + std::string(1, '\0') + std::string(n, 'k') + " 5 5 5\n"
                        + latest);
    }
    // Lines about the length that one skip of an unknown statement takes.
    for (size_t n : {997, 998, 999, 1000, 1001, 1997, 1998, 1999, 2000})
    {
        files.push_back(body + "#" + std::string(n - 1, 'c') + "v 5 6 7\n" + latest);
        files.push_back(body + "#" + std::string(n - 1, ' ') + "v 5 6 7\n" + latest);
        files.push_back(body + "#" + std::string(n - 2, 'c') + "\r\nv 5 6 7\n" + latest);
        files.push_back(body + "o" + std::string(n, ' ') + "f 1/1/1 1/1/1 1/1/1\n" + latest);
        files.push_back(body + "#" + std::string(n - 1, 'c'));
    }
    Scratch scratch;
    for (const std::string& file : files)
        if (!sameOnBytes(scratch, file))
            return;
}

// Files made at random with a fixed seed from the pieces the reader knows,
// run together with every kind of separator.
TEST(SameAsReference, RandomStatementSoups)
{
    const char* pieces[] = {"v", "vt", "vn", "f", "#", "o", "V", "1", "-1", "0", "2", "+3", "0.5",
                            "-.25", "1e3", "1e", "1e+", "nan", "inf", "-infinity", "0x1p2", "0x",
                            "1/1/1", "-1/-1/-1", "2/1/3", "1//1", "1/1", "/", ".", "+", "-", "e",
                            "x", "na", "infin", "123456789", "1234567890", "junk"};
    const char* separators[] = {" ", " ", " ", "\n", "\n", "\r\n", "\t", "", "  \n\n"};
    std::mt19937 random(7);
    Scratch scratch;
    for (int n = 0; n < 3000; n++)
    {
        std::string file = "v 1 2 3\nv 4 5 6\nvt 0.5 0.5\nvn 0 0 1\n";
        int count = 1 + (int)(random() % 40);
        for (int k = 0; k < count; k++)
        {
            file += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            file += separators[random() % (sizeof separators / sizeof separators[0])];
        }
        if (!sameOnBytes(scratch, file, true))
            return;
    }
}

// ---------------------------------------------------------------- long inputs

// A statement group placed so that a power-of-two offset of the file, where
// a block of any power-of-two size from 4 KiB to 1 MiB ends, falls at each
// of its characters in turn. The reader's blocks grow with the file, so the
// probe goes into files of three sizes, each read in blocks of its own size.
TEST(SameAsReference, StatementsAcrossBlockEnds)
{
    const std::string probe = "v -1.234567e+01 +2.5 .75\nvt 0.000123456789 0x1.8p1\n"
                              "vn -inf 1e-3 nan\nf -1/-1/-1 -1/-1/-1 -1/-1/-1\n"
                              "v nan(12) -1 1\nf -1/-1/-1 -1/-1/-1 -1/-1/-1 \t-2/-1/-1 -1/-1/-1\n"
                              "v 0.123456 -12.5 7\nvt 0.25 -0.75\nvn 0 -1 0.000001\n"
                              "f 1/1/1 01/1/1 0000001/1/0000001\n";
    Scratch scratch;
    for (size_t last : {16 * 1024, 128 * 1024, 1024 * 1024})
    {
        for (size_t shift = 1; shift <= probe.size(); shift++)
        {
            std::string file;
            for (size_t boundary = 4096; boundary <= last; boundary *= 2)
            {
                // Comment lines up to `shift` characters before the boundary.
                size_t target = boundary - shift;
                while (file.size() < target)
                {
                    size_t line = std::min<size_t>(target - file.size(), 900);
                    file += line == 1 ? std::string("\n") : "#" + std::string(line - 2, 'c') + "\n";
                }
                file += probe;
            }
            if (!sameOnBytes(scratch, file))
                return;
        }
    }
}

// Numbers and white space runs longer than any block: the number text must
// stay whole while the next block comes in.
TEST(SameAsReference, TokensLongerThanABlock)
{
    const std::string face = "vt 0 0\nvn 0 0 1\nf -1/-1/-1 -1/-1/-1 -1/-1/-1\n";
    const size_t longer = 3 * 1024 * 1024;
    std::vector<std::string> files = {
        "v 0." + std::string(longer, '0') + "15 2 3\n" + face,
        "v " + std::string(longer, '0') + "1.5 2 3\n" + face,
        "v 1" + std::string(longer, '0') + "e-3000003 2 3\n" + face,
        "v 0x" + std::string(longer, '0') + "1p-1 2 3\n" + face,
        "v 1 " + std::string(longer, ' ') + "2\n" + std::string(longer, '\n') + "3\n" + face,
        "f " + std::string(longer, '\n') + "1/1/1 1/1/1 1/1/1\nv 1 2 3\n" + face,
        std::string(longer, 'k') + "\nv 1 2 3\n" + face,
    };
    Scratch scratch;
    for (const std::string& file : files)
        if (!sameOnBytes(scratch, file))
            return;
}

// ---------------------------------------------------------------- pipes

// What a call leaves in a pipe that holds `text` and then ends: a reader
// takes from it what it reads ahead, so a failed load shows how far.
size_t leftInPipe(Reader reader, const std::string& text, Outcome& outcome)
{
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], text.data(), text.size()), (ssize_t)text.size());
    close(ends[1]);
    outcome = call(reader, "/proc/self/fd/" + std::to_string(ends[0]), prefilled());
    size_t left = readAll(ends[0]).size();
    close(ends[0]);
    return left;
}

// A pipe is read as the stdio reader reads it, so a load that fails early
// leaves the same rest in it; special files read alike too.
TEST(SameAsReference, PipesAndSpecialFiles)
{
    std::string padding;
    while (padding.size() < 50000)
        padding += "# comment lines to fill the pipe past a few reads\n";
    const std::string entries = "v 0 0 0\nvt 0 0\nvn 0 0 1\n";
    const std::string faces[] = {
        "f 1/1/1 1/1/1 1/1/1\n",   // loads
        "f 1/1/1 1/1/1 1//1\n",    // fails to scan: reading stops here
        "f 0/1/1 1/1/1 1/1/1\n",   // names no entry: reading goes on
        "f 9/1/1 1/1/1 1/1/1\n",   // names an entry that never comes
    };
    for (const std::string& face : faces)
    {
        for (const std::string& text : {entries + face + padding, entries + padding + face})
        {
            SCOPED_TRACE(face);
            Outcome want, got;
            size_t wantLeft = leftInPipe(loadOBJ_reference, text, want);
            size_t gotLeft = leftInPipe(loadOBJ, text, got);
            EXPECT_EQ(gotLeft, wantLeft);
            EXPECT_EQ(got.ok, want.ok);
            EXPECT_TRUE(sameBits(got.arrays.vertices, want.arrays.vertices));
            // The text names the pipe by its descriptor, which differs.
            EXPECT_EQ(got.out.substr(got.out.find('\n')), want.out.substr(want.out.find('\n')));
        }
    }
    expectSameOn("/dev/null", "/dev/null");
}

// ---------------------------------------------------------------- files that do not read

// A missing file, with input waiting and without, and a directory, which
// opens but does not read: the same messages, the same character taken.
TEST(SameAsReference, FilesThatDoNotRead)
{
    std::string missing = std::string(GLOWFIELD_TESTS_DIR) + "/obj/no_such_file.obj";
    std::string directory = std::string(GLOWFIELD_TESTS_DIR) + "/obj";
    for (const std::string& path : {missing, directory})
    {
        for (const char* input : {"XYZ\n", ""})
        {
            SCOPED_TRACE(path + " with input \"" + shown(input) + "\"");
            ChildRun want = callInChild(loadOBJ_reference, path, input, prefilled());
            ChildRun got = callInChild(loadOBJ, path, input, prefilled());
            EXPECT_EQ(got.ok, want.ok);
            EXPECT_EQ(got.out, want.out);
            EXPECT_EQ(got.unread, want.unread);
        }
    }
}

}  // namespace
