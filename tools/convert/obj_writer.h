// SPDX-License-Identifier: MIT
// tools/convert/obj_writer.h: the corners written as an OBJ file that the program's reader takes.
#ifndef CONVERT_OBJ_WRITER_H
#define CONVERT_OBJ_WRITER_H

#include <stdio.h>

#include <vector>

#include "geometry.h"

// Writes the corners to `file`; false with errno set when that fails.
// Each corner gets a "v", "vt" and "vn" of its own, in order, so corner k
// is entry k + 1 of each list. %.9g gives a float back exactly.
bool writeOBJ(FILE* file, const std::vector<Corner>& corners, const char* input);

#endif
