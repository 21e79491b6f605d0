// SPDX-License-Identifier: MIT
// tools/convert/obj_writer.cpp: the corners written as "v", "vt", "vn" and "f" lines, the subset that loadOBJ accepts.
#include "obj_writer.h"

#include <string>

bool writeOBJ(FILE* file, const std::vector<Corner>& corners, const char* input)
{
    // The input's name in the comment, on one line whatever it holds.
    std::string name = input;
    for (char& c : name)
        if ((unsigned char)c < ' ' || c == 127)
            c = '?';
    fprintf(file, "# %zu triangles, converted by convert_model from %s\n", corners.size() / 3,
            name.c_str());
    for (const Corner& c : corners)
        fprintf(file, "v %.9g %.9g %.9g\n", (float)c.position.x, (float)c.position.y,
                (float)c.position.z);
    for (const Corner& c : corners)
        fprintf(file, "vt %.9g %.9g\n", (float)c.u, (float)c.v);
    for (const Corner& c : corners)
        fprintf(file, "vn %.9g %.9g %.9g\n", (float)c.normal.x, (float)c.normal.y,
                (float)c.normal.z);
    for (size_t k = 1; k + 2 <= corners.size(); k += 3)
        fprintf(file, "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", k, k, k, k + 1, k + 1, k + 1,
                k + 2, k + 2, k + 2);
    return fflush(file) == 0 && ferror(file) == 0;
}
