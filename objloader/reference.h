// SPDX-License-Identifier: MIT
// objloader/reference.h: the plain stdio OBJ reader that loadOBJ replaced.
//
// Kept as the reference that the fast reader is proved equal to: same
// arguments, same results, same messages, the same single character taken
// from standard input when the file does not open. See objloader.h for what
// the reader does.
#ifndef OBJLOADER_REFERENCE_H
#define OBJLOADER_REFERENCE_H

#include <vector>

#include "vmath.h"

bool loadOBJ_reference(const char* path, std::vector<vmath::vec4>& out_vertices,
                       std::vector<vmath::vec2>& out_uvs, std::vector<vmath::vec3>& out_normals);

#endif
