// objloader_reference.cpp: the reference OBJ reader, a plain stdio one.
//
// This is the reader as it was before the fast one in objloader.cpp, kept
// unchanged but for its name so that the differential tests and the
// differential fuzz target can hold the fast reader to it on any input.
//
// Each statement starts with a keyword read by fscanf, and the keyword picks
// the scan format for the rest of it. Because the formats skip white space,
// line ends included, a statement may run over several lines, and whatever a
// format does not take (an extra number, a fourth face corner) is read as the
// next keyword, found unknown, and skipped with the rest of its line.
//
// Positions, coordinates and normals go to working lists in file order, face
// indices to their own lists; the faces are resolved only once the whole
// file is read, so they may name entries defined after them, and the
// caller's arrays see either the whole mesh or nothing.
#include "objloader_reference.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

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
    std::vector<unsigned int> vertexIndices, uvIndices, normalIndices;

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
        int scanned;
        if (strcmp(lineHeader, "v") == 0)
        {
            vec3 vertex(0.0f, 0.0f, 0.0f);
            scanned = fscanf(file, "%f %f %f\n", &vertex[0], &vertex[1], &vertex[2]);
            temp_vertices.push_back(vertex);
        }
        else if (strcmp(lineHeader, "vt") == 0)
        {
            vec2 uv(0.0f, 0.0f);
            scanned = fscanf(file, "%f %f\n", &uv[0], &uv[1]);
            // Flipped for images stored top row first: a change of sign,
            // not 1 - v.
            uv[1] = -uv[1];
            temp_uvs.push_back(uv);
        }
        else if (strcmp(lineHeader, "vn") == 0)
        {
            vec3 normal(0.0f, 0.0f, 0.0f);
            scanned = fscanf(file, "%f %f %f\n", &normal[0], &normal[1], &normal[2]);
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
            scanned = fscanf(file, "%9d/%9d/%9d %9d/%9d/%9d %9d/%9d/%9d\n",
                             &v[0], &t[0], &n[0], &v[1], &t[1], &n[1], &v[2], &t[2], &n[2]);
            if (scanned != 9)
            {
                fputs(parseFailure, stdout);
                fclose(file);
                return false;
            }
            // Relative indices count back from what is read by now, so they
            // are made absolute here, not when the faces are resolved.
            for (int c = 0; c < 3; c++)
            {
                vertexIndices.push_back(absoluteIndex(v[c], temp_vertices.size()));
                uvIndices.push_back(absoluteIndex(t[c], temp_uvs.size()));
                normalIndices.push_back(absoluteIndex(n[c], temp_normals.size()));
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
    for (size_t k = 0; k < vertexIndices.size(); k++)
    {
        if (!names(vertexIndices[k], temp_vertices.size()) || !names(uvIndices[k], temp_uvs.size())
            || !names(normalIndices[k], temp_normals.size()))
        {
            fputs(parseFailure, stdout);
            return false;
        }
    }

    for (size_t k = 0; k < vertexIndices.size(); k++)
    {
        out_vertices.push_back(vec4(temp_vertices[vertexIndices[k] - 1], 1.0f));
        out_uvs.push_back(temp_uvs[uvIndices[k] - 1]);
        out_normals.push_back(temp_normals[normalIndices[k] - 1]);
    }

    printf("Model loaded\n");
    printf("Vertices read: %d\n", (int)out_vertices.size());
    return true;
}
