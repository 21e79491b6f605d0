// SPDX-License-Identifier: MIT
// tools/convert/nodes.cpp: the scene's meshes placed by its node tree, and the turns between the file's axes and the program's.
#include "nodes.h"

#include <set>

namespace
{

// A `w` of 1 brings in the translation column, so a position moves with its node; 0 leaves it out,
// so a direction only turns and scales. The matrix's fourth row is not read.
Vec3 apply(const aiMatrix4x4& m, const aiVector3D& p, double w)
{
    return {m.a1 * p.x + m.a2 * p.y + m.a3 * p.z + m.a4 * w,
            m.b1 * p.x + m.b2 * p.y + m.b3 * p.z + m.b4 * w,
            m.c1 * p.x + m.c2 * p.y + m.c3 * p.z + m.c4 * w};
}

// The triangles of `mesh` placed by `transform`, appended to `corners` as
// the file gives them, except that a mirroring placement, which turns the
// file's counter-clockwise round, has their corners reversed.
void addMesh(const aiMesh& mesh, const aiMatrix4x4& transform, unsigned int placement,
             std::vector<Corner>& corners)
{
    aiMatrix4x4 normalTransform = transform;
    // The inverse transpose keeps a normal perpendicular under uneven scaling: with x doubled, the
    // surface direction (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0) becomes (0.5, 1,
    // 0), their dot product still 0. The length changes, which finishNormals() puts right.
    normalTransform.Inverse().Transpose();
    bool mirrored = transform.Determinant() < 0;
    const aiVector3D* uvs = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0] : nullptr;
    for (unsigned int f = 0; f < mesh.mNumFaces; f++)
    {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3)
            continue;   // a point or a line
        for (int k = 0; k < 3; k++)
        {
            // Mirrored, k = 0, 1, 2 picks indices 0, 2, 1. Position, texture coordinate and normal
            // are all read through `i`, so they stay together when the order is reversed.
            unsigned int i = face.mIndices[mirrored && k > 0 ? 3 - k : k];
            Corner c;
            c.position = apply(transform, mesh.mVertices[i], 1.0);
            c.u = uvs != nullptr ? uvs[i].x : 0.0;
            c.v = uvs != nullptr ? uvs[i].y : 0.0;
            c.normal = mesh.HasNormals() ? apply(normalTransform, mesh.mNormals[i], 0.0)
                                         : Vec3{0.0, 0.0, 0.0};
            // finishNormals() sums normals per placement and position, so two placements that
            // touch are not smoothed into each other.
            c.placement = placement;
            c.fileNormal = mesh.HasNormals();
            corners.push_back(c);
        }
    }
}

}  // namespace

void dropAllButMeshes(aiScene* scene)
{
    for (unsigned int k = 0; k < scene->mNumLights; k++)
        delete scene->mLights[k];
    delete[] scene->mLights;
    // Pointer and count are cleared together: the importer still destroys this scene later and
    // would otherwise free the array again.
    scene->mLights = nullptr;
    scene->mNumLights = 0;
    for (unsigned int k = 0; k < scene->mNumCameras; k++)
        delete scene->mCameras[k];
    delete[] scene->mCameras;
    scene->mCameras = nullptr;
    scene->mNumCameras = 0;
    for (unsigned int k = 0; k < scene->mNumAnimations; k++)
        delete scene->mAnimations[k];
    delete[] scene->mAnimations;
    scene->mAnimations = nullptr;
    scene->mNumAnimations = 0;
}

// On false, `corners` and `placed` keep what was added before the fault, so the caller has to give
// up on them.
bool addNodes(const aiScene& scene, const aiMatrix4x4& base, std::vector<Corner>& corners,
              unsigned int& placed, std::string& why)
{
    struct Visit
    {
        const aiNode* node;
        aiMatrix4x4 parent;
    };
    std::vector<Visit> stack = {{scene.mRootNode, base}};
    // A node is visited at most once. Reaching it again, through a loop or a second parent, ends a
    // walk that might otherwise never finish.
    std::set<const aiNode*> seen;
    while (!stack.empty())
    {
        Visit visit = stack.back();
        stack.pop_back();
        const aiNode& node = *visit.node;
        if (!seen.insert(&node).second)
        {
            why = "its node tree loops back on itself";
            return false;
        }
        // The parent stands on the left, so the node's own transform acts first: under a parent
        // that moves x by 5, a node that scales by 2 takes x = 1 to 7, not 12.
        aiMatrix4x4 transform = visit.parent * node.mTransformation;
        for (unsigned int k = 0; k < node.mNumMeshes; k++)
        {
            unsigned int index = node.mMeshes[k];
            if (index >= scene.mNumMeshes || scene.mMeshes[index] == nullptr)
            {
                why = "a node places a mesh that is not in the file";
                return false;
            }
            const aiMesh& mesh = *scene.mMeshes[index];
            if (mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)
                placed++;
            // Meshes of points or lines leave `placed` as it was, but they add no corners either,
            // so no two placements share a number in `corners`.
            addMesh(mesh, transform, placed, corners);
        }
        // Pushed last to first, so that the first child comes off first.
        for (unsigned int k = node.mNumChildren; k-- > 0;)
        {
            // Checked before the push, so that a popped child is never null; convert() has already
            // checked the root.
            if (node.mChildren == nullptr || node.mChildren[k] == nullptr)
            {
                why = "its node tree has a missing node";
                return false;
            }
            stack.push_back({node.mChildren[k], transform});
        }
    }
    return true;
}

// Every matrix in the table has determinant +1, so the turn keeps the winding and normals that
// were settled before it. For "z", (0, 0, 1) goes to (0, 1, 0) and (0, 1, 0) to (0, 0, -1). An
// unknown name leaves `turn` untouched.
bool upRotation(const std::string& up, aiMatrix3x3& turn)
{
    // Rows: where x, y and z come from.
    static const struct
    {
        const char* name;
        float m[9];
    } turns[] = {
        {"y", {1, 0, 0, 0, 1, 0, 0, 0, 1}},  {"-y", {1, 0, 0, 0, -1, 0, 0, 0, -1}},
        {"z", {1, 0, 0, 0, 0, 1, 0, -1, 0}}, {"-z", {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        {"x", {0, -1, 0, 1, 0, 0, 0, 0, 1}}, {"-x", {0, 1, 0, -1, 0, 0, 0, 0, 1}},
    };
    for (const auto& t : turns)
        if (up == t.name)
        {
            const float* m = t.m;
            turn = aiMatrix3x3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
            return true;
        }
    return false;
}

std::string filesUp(const aiScene& scene)
{
    // The sign stays 1 when the file gives an axis without one. Axis 2 with sign -1 gives "-z", a
    // name that upRotation() knows.
    int32_t axis = 0, sign = 1;
    if (scene.mMetaData == nullptr || !scene.mMetaData->Get("UpAxis", axis) || axis < 0
        || axis > 2)
        return "";
    scene.mMetaData->Get("UpAxisSign", sign);
    return std::string(sign < 0 ? "-" : "") + "xyz"[axis];
}

aiMatrix4x4 filesOwnAxes(const aiScene& scene)
{
    static const char* const settings[3][2] = {
        {"CoordAxis", "CoordAxisSign"}, {"UpAxis", "UpAxisSign"}, {"FrontAxis", "FrontAxisSign"}};
    aiMatrix4x4 turn;
    if (scene.mMetaData == nullptr)
        return turn;
    for (int row = 0; row < 3; row++)
    {
        int32_t axis = -1, sign = 1;
        // One missing or out-of-range setting is enough to give the identity, since a turn needs
        // all three rows.
        if (!scene.mMetaData->Get(settings[row][0], axis) || axis < 0 || axis > 2)
            return aiMatrix4x4();
        scene.mMetaData->Get(settings[row][1], sign);
        // Each row picks one signed file axis: an up axis of 2 makes the second row (0, 0, 1, 0),
        // so y comes from the file's z.
        for (int column = 0; column < 3; column++)
            turn[row][column] = column == axis ? (sign < 0 ? -1.0f : 1.0f) : 0.0f;
    }
    // An exact comparison will do, as the entries are only 0, 1 and -1. addNodes() puts the result
    // to the left of the root's transformation, where the two cancel out.
    if (!(scene.mRootNode->mTransformation == turn))
        return aiMatrix4x4();
    return turn.Transpose();   // a turn's inverse
}

Vec3 turned(const aiMatrix3x3& m, const Vec3& p)
{
    return {m.a1 * p.x + m.a2 * p.y + m.a3 * p.z, m.b1 * p.x + m.b2 * p.y + m.b3 * p.z,
            m.c1 * p.x + m.c2 * p.y + m.c3 * p.z};
}
