// SPDX-License-Identifier: MIT
// objloader.h: the Wavefront OBJ reader.
//
// loadOBJ reads one OBJ file and appends its triangles to three arrays as
// flat, non-indexed corners: entry k of each array is the position (w = 1),
// texture coordinate (v negated) and normal of the k-th corner, face by face
// in file order, ready for glDrawArrays(GL_TRIANGLES, ...).
//
// It reads the subset our models are written in: "v x y z", "vt u v",
// "vn x y z" and faces "f v/vt/vn v/vt/vn v/vt/vn ...". A face with more
// than three corners on its line is cut into a fan of triangles: (c0, c1,
// c2), (c0, c2, c3), ... Indices are 1-based; a negative one counts back
// from the entries of its kind read so far (-1 is the latest). Every other
// statement is skipped. A face in any other corner form (a further corner
// included), or an index that names no entry, fails the whole file.
//
// Returns true when the file was read and every face resolved; on false the
// arrays are exactly as they were. Progress and failures are reported on
// standard output. When the file cannot be opened, one character is read
// from standard input before returning (so a console user sees the message).
#ifndef OBJLOADER_H
#define OBJLOADER_H

#include <vector>

#include "vmath.h"

bool loadOBJ(const char* path, std::vector<vmath::vec4>& out_vertices,
             std::vector<vmath::vec2>& out_uvs, std::vector<vmath::vec3>& out_normals);

#endif
