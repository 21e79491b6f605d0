// SPDX-License-Identifier: MIT
// objloader/reference.cpp: the reference OBJ reader, a plain stdio one.
//
// This is the reader as it was before the fast one in objloader.cpp, with
// the two rules added since written in the same plain way, so that the
// differential tests and the differential fuzz target can hold the fast
// reader to it on any input: numbers spelt with letters are read as strtof
// reads them (so "nan(1)" is one number with any C library), and further
// corners on a face's line make a fan of triangles.
//
// Each statement starts with a keyword read by fscanf, and the keyword picks
// the scans for the rest of it. Because the scans skip white space, line
// ends included, a statement may run over several lines, and whatever they
// do not take (an extra number, say) is read as the next keyword, found
// unknown, and skipped with the rest of its line.
//
// Positions, coordinates and normals go to working lists in file order, face
// corners to their own list; the faces are resolved only once the whole
// file is read, so they may name entries defined after them, and the
// caller's arrays see either the whole mesh or nothing.
#include "reference.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

using namespace vmath;

static const char parseFailure[] =
    "File can't be read by our simple parser :-( Try exporting with other options\n";

// The 1-based index that a face's `index` names among the `count` entries of
// its kind read so far. A positive index is kept as it is (it may name an
// entry that comes later in the file); a negative one counts back from the
// latest entry, -1 being the latest. 0 stands for "no entry": it is what the
// file's own 0 becomes, and a negative index reaching back past the first
// entry.
static unsigned int absoluteIndex(int index, size_t count)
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
static bool names(unsigned int index, size_t count)
{
    return index >= 1 && index <= count;
}

// One face corner: the 1-based position, texture coordinate and normal.
struct Corner
{
    unsigned int vertex, uv, normal;
};

static int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Takes the letters of `word` in either case, appending them to `text`;
// false at the first that differs, which is taken all the same (glibc's
// scanf does not put it back either). `c` is the first character, already
// taken, and on success becomes the one after the word.
static bool takeWord(FILE* file, int& c, const char* word, std::string& text)
{
    for (; *word != '\0'; word++, c = getc(file))
    {
        if (lower(c) != *word)
            return false;
        text += (char)c;
    }
    return true;
}

// fscanf's "%f" for one number, except for the numbers spelt with letters,
// which C libraries read differently (glibc before 2.41 stops "nan(1)"
// after "nan", later ones read it whole): those are read here as strtof
// reads them, "nan(n-char-sequence)" included, and an unclosed "nan(" is a
// NaN whose "(..." is lost, like the missing digits of "1e+". Returns 1 with
// `value` set, 0 when there is no number, EOF when only white space is left.
static int scanNumber(FILE* file, float* value)
{
    if (fscanf(file, " ") == EOF)
        return EOF;
    int c = getc(file);
    if (c == EOF)
        return EOF;
    std::string text;
    if (c == '+' || c == '-')
    {
        text += (char)c;
        c = getc(file);
    }
    if (lower(c) == 'n' || lower(c) == 'i')
    {
        bool nan = lower(c) == 'n';
        if (!takeWord(file, c, nan ? "nan" : "inf", text))
            return 0;
        if (nan && c == '(')
        {
            do
            {
                text += (char)c;
                c = getc(file);
            } while ((c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_');
            if (c == ')')
            {
                text += (char)c;
                c = getc(file);
            }
        }
        else if (!nan && lower(c) == 'i' && !takeWord(file, c, "inity", text))
        {
            return 0;
        }
        ungetc(c, file);
        *value = strtof(text.c_str(), NULL);
        return 1;
    }
    ungetc(c, file);
    if (text.empty())
        return fscanf(file, "%f", value);
    // After a sign, only what begins a number goes on to fscanf: a second
    // sign or white space would be taken by it as a new start.
    if (!(c >= '0' && c <= '9') && c != '.')
        return 0;
    float magnitude;
    if (fscanf(file, "%f", &magnitude) != 1)
        return 0;
    // Rounding to nearest is symmetric: -x rounds to minus what x rounds to.
    *value = text == "-" ? -magnitude : magnitude;
    return 1;
}

// Up to `count` numbers, stopping at the first that is not there.
static void scanNumbers(FILE* file, float* values, int count)
{
    for (int k = 0; k < count; k++)
        if (scanNumber(file, &values[k]) != 1)
            return;
}

// Whether another face corner follows on the line: blanks (white space but
// the line end), then a digit or a sign. The blanks are taken, the first
// character of the corner is put back. A corner is set off by a blank, so
// that what a cut index leaves behind it is no corner.
static bool cornerFollows(FILE* file)
{
    bool blank = false;
    int c;
    while ((c = getc(file)) == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r')
        blank = true;
    ungetc(c, file);
    return blank && ((c >= '0' && c <= '9') || c == '-' || c == '+');
}

bool loadOBJ_reference(const char* path, std::vector<vec4>& out_vertices,
                       std::vector<vec2>& out_uvs, std::vector<vec3>& out_normals)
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

    std::vector<vec3> temp_vertices;
    std::vector<vec2> temp_uvs;
    std::vector<vec3> temp_normals;
    std::vector<Corner> faceCorners;

    for (;;)
    {
        // A longer token is cut at 127 characters. No keyword is that long,
        // so it is skipped as unknown, together with the rest of its line.
        char lineHeader[128];
        if (fscanf(file, "%127s", lineHeader) == EOF)
            break;

        // A short "v", "vt" or "vn" still makes an entry: the components the
        // scan did not reach stay 0, and reading goes on at the first
        // character it did not take. So its count is not looked at.
        if (strcmp(lineHeader, "v") == 0)
        {
            vec3 vertex(0.0f, 0.0f, 0.0f);
            scanNumbers(file, &vertex[0], 3);
            temp_vertices.push_back(vertex);
        }
        else if (strcmp(lineHeader, "vt") == 0)
        {
            vec2 uv(0.0f, 0.0f);
            scanNumbers(file, &uv[0], 2);
            // Flipped for images stored top row first: a change of sign,
            // not 1 - v.
            uv[1] = -uv[1];
            temp_uvs.push_back(uv);
        }
        else if (strcmp(lineHeader, "vn") == 0)
        {
            vec3 normal(0.0f, 0.0f, 0.0f);
            scanNumbers(file, &normal[0], 3);
            temp_normals.push_back(normal);
        }
        else if (strcmp(lineHeader, "f") == 0)
        {
            // At most nine characters per index: never enough to overflow an
            // int (undefined behaviour, which in practice wraps a huge index
            // onto a small valid one), and plenty for any mesh this program
            // draws. A longer index fails the scan where a "/" must follow;
            // as the last number it is cut to nine characters (the rest
            // becomes a keyword), which unless padded with zeros is still
            // at least 10^8 and fails the lookup below.
            int v[3], t[3], n[3];
            int scanned = fscanf(file, "%9d/%9d/%9d %9d/%9d/%9d %9d/%9d/%9d", &v[0], &t[0], &n[0],
                                 &v[1], &t[1], &n[1], &v[2], &t[2], &n[2]);
            if (scanned != 9)
            {
                fputs(parseFailure, stdout);
                fclose(file);
                return false;
            }
            // Relative indices count back from what is read by now, so they
            // are made absolute here, not when the faces are resolved.
            Corner first = {absoluteIndex(v[0], temp_vertices.size()),
                            absoluteIndex(t[0], temp_uvs.size()),
                            absoluteIndex(n[0], temp_normals.size())};
            faceCorners.push_back(first);
            for (int c = 1; c < 3; c++)
                faceCorners.push_back({absoluteIndex(v[c], temp_vertices.size()),
                                       absoluteIndex(t[c], temp_uvs.size()),
                                       absoluteIndex(n[c], temp_normals.size())});
            // Further corners on the line make a fan: (c0, c1, c2),
            // (c0, c2, c3), ... One that does not scan whole fails the file.
            while (cornerFollows(file))
            {
                if (fscanf(file, "%9d/%9d/%9d", &v[0], &t[0], &n[0]) != 3)
                {
                    fputs(parseFailure, stdout);
                    fclose(file);
                    return false;
                }
                Corner previous = faceCorners.back();
                faceCorners.push_back(first);
                faceCorners.push_back(previous);
                faceCorners.push_back({absoluteIndex(v[0], temp_vertices.size()),
                                       absoluteIndex(t[0], temp_uvs.size()),
                                       absoluteIndex(n[0], temp_normals.size())});
            }
        }
        else
        {
            // The rest of the line, up to 999 characters with its line end;
            // a longer line goes on being read as statements.
            char stupidBuffer[1000];
            if (fgets(stupidBuffer, sizeof stupidBuffer, file) == NULL)
                break;
        }
    }

    // A read error ends the scans as the end of the file does; it must not
    // pass for a complete model (a directory opens, but cannot be read).
    bool readFailed = ferror(file) != 0;
    fclose(file);
    if (readFailed)
    {
        fputs(parseFailure, stdout);
        return false;
    }

    // Every index is checked before anything is appended, so a file that
    // names a missing entry leaves the caller's arrays as they were.
    for (const Corner& c : faceCorners)
    {
        if (!names(c.vertex, temp_vertices.size()) || !names(c.uv, temp_uvs.size())
            || !names(c.normal, temp_normals.size()))
        {
            fputs(parseFailure, stdout);
            return false;
        }
    }

    for (const Corner& c : faceCorners)
    {
        out_vertices.push_back(vec4(temp_vertices[c.vertex - 1], 1.0f));
        out_uvs.push_back(temp_uvs[c.uv - 1]);
        out_normals.push_back(temp_normals[c.normal - 1]);
    }

    printf("Model loaded\n");
    printf("Vertices read: %d\n", (int)out_vertices.size());
    return true;
}
