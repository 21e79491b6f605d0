// SPDX-License-Identifier: MIT
// tools/convert/nodes.h: the walk over the scene's nodes that places its meshes, and the turns between the file's axes and the program's.
#ifndef CONVERT_NODES_H
#define CONVERT_NODES_H

#include <assimp/scene.h>

#include <string>
#include <vector>

#include "geometry.h"

// Lights, cameras and animations play no part in the model: they go before
// the scene is checked, so that a fault in one of them cannot refuse a
// sound mesh. (The importer still owns the scene and frees what is left.)
void dropAllButMeshes(aiScene* scene);

// Every mesh that the node tree places, node by node in the file's order
// (parents first, children in turn); false (with `why`) on a node tree that
// names no node, loops back on itself or places a mesh that is not there.
// The walk keeps its own stack: a file may nest nodes as deep as it likes.
bool addNodes(const aiScene& scene, const aiMatrix4x4& base, std::vector<Corner>& corners,
              unsigned int& placed, std::string& why);

// The proper rotation that turns the axis `up` (x, y, z, -x, -y, -z) to
// +y; false for any other name.
bool upRotation(const std::string& up, aiMatrix3x3& turn);

// The up axis the file declares (FBX does), or "" when it says none.
std::string filesUp(const aiScene& scene);

// Newer assimp (5.4) turns an FBX file to its own axes (y up) in the root
// node's transformation, from the same axis settings it reports; older ones
// (5.2) leave the file as written. Where the root holds exactly that turn,
// this is the turn back, so that the model starts as the file has it and
// --up (or the file's up axis) means the same with every assimp; else the
// identity.
aiMatrix4x4 filesOwnAxes(const aiScene& scene);

// `p` turned by `m`.
Vec3 turned(const aiMatrix3x3& m, const Vec3& p);

#endif
