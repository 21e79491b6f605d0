// SPDX-License-Identifier: MIT
// tools/convert/main.cpp: the converter's story: turns any mesh file that assimp reads into an OBJ file that Glowfield reads.
//
//   convert_model [--fit] [--up AXIS] [--max-memory GIB] [--time-limit SECONDS] INPUT OUTPUT.obj
//
// Every mesh that the scene's nodes place is written with its node's
// transform applied (normals by the inverse transpose), cut into triangles;
// points and lines are dropped. Normals come from the file, or are made
// smooth (averaged over the faces that meet at a position) where a mesh has
// none, and all are written at unit length. Texture coordinates are the
// file's first set, or 0 0. The output uses only what loadOBJ accepts:
// "v x y z", "vt u v", "vn x y z" and "f a/b/c a/b/c a/b/c".
//
// The demo culls back faces and lights the side a normal points to, so
// every triangle is written facing out: counter-clockwise seen from its
// front. A placement that mirrors (negative determinant) has its corners
// reversed; a closed piece of surface whose winding faces inwards as a
// whole (negative signed volume) is turned round; an open one keeps the
// winding the file gives, since nothing else says where its front is. Any
// normal that then points to the back of its face is flipped.
//
// --up AXIS names the file's axis that points up (x, y, z, -x, -y, -z);
// the model is turned by a rotation so that it points along +y. Without
// it, the file's own up axis is taken where assimp reports one, else y.
//
// --fit scales the model uniformly to a largest extent of 2, centres it in
// x and z and sets its lowest point at y = -1: standing on the table in
// any of the demo's places, like the demo's own models.
//
// --max-memory GIB caps the reading process's address space (default 4 GiB; 0 for
// no cap) so that a file that claims absurd sizes fails in seconds instead
// of taking the machine's memory. A sanitizer build reserves terabytes of
// address space of its own, so there the cap is not set.
//
// The file is read in a child process, so that a crash, an abort or a hang
// inside assimp (a damaged file, a download cut short) ends only the child:
// --time-limit SECONDS gives it that long (default 60; 0 for no limit), and
// the converter then says what became of it in one line. Where there is no
// fork (a Windows build) it reads in its own process, without that guard.
//
// It prints what it read and what it wrote. On any error it prints why in
// one line, exits 1 (2 for a wrong command line) and leaves OUTPUT
// untouched: the file is written under a temporary name beside it and
// renamed only once it is complete, and SIGINT, SIGTERM or SIGHUP meanwhile
// remove that file. OUTPUT is only ever a regular file, never the input (by
// any name); a symlink to one is written through, and a file that is
// replaced keeps its permission bits.
//
// The story, in order: main() parses the command line, reads in the
// child and writes safely; convert(), the child's part, walks the nodes,
// fixes winding and normals, fits and writes the OBJ lines. Each job has a
// file beside this one: command_line, reader (the child), nodes (the walk
// and the axes), geometry (winding and normals), memory (the cap),
// obj_writer and output (OUTPUT's rules and the signals).
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "command_line.h"
#include "geometry.h"
#include "nodes.h"
#include "obj_writer.h"
#include "output.h"
#include "reader.h"

namespace
{
int startOutput(const CommandLine& line, Target& target);
int readInTheChild(const CommandLine& line, int fd, Heard& heard);
int writeSafely(const CommandLine& line, const Target& target, const Heard& heard);
}

int main(int argc, char** argv)
{
    CommandLine line;
    if (int status = readCommandLine(argc, argv, line))
        return status;
    Target target;
    int fd = startOutput(line, target);
    if (fd < 0)
        return 1;
    // The child walks the nodes, fixes winding and normals, fits and writes
    // the OBJ lines: convert(), below.
    Heard heard;
    if (readInTheChild(line, fd, heard) != 0)
        return 1;
    return writeSafely(line, target, heard);
}

namespace
{

// INPUT checked, OUTPUT too, and the temporary file made beside it: its
// descriptor, or -1 once the reason is printed.
int startOutput(const CommandLine& line, Target& target)
{
    std::string why = unreadable(line.input);
    if (!why.empty())
    {
        fprintf(stderr, "convert_model: %s: %s\n", line.input, why.c_str());
        return -1;
    }
    why = outputTarget(line.input, line.output, target);
    if (!why.empty())
    {
        fprintf(stderr, "convert_model: %s: %s\n", line.output, why.c_str());
        return -1;
    }
    int fd = makeTemporary(target);
    if (fd < 0)
        fprintf(stderr, "convert_model: %s: cannot write: %s\n", line.output, strerror(errno));
    return fd;
}

// The child runs convert() below, which writes the model into `fd`. 0 when
// the temporary file is complete; else 1, the reason printed and the file
// gone.
int readInTheChild(const CommandLine& line, int fd, Heard& heard)
{
    Job job = {line.fit, line.up, line.input, line.output, fd, nullptr};
#ifdef _WIN32
    int status = readHere(job, heard);
#else
    int status = readApart(job, heard);
#endif
    close(fd);
    if (status == 0)
        return 0;
    if (!heard.failed.empty())
        fprintf(stderr, "%s\n", heard.failed.c_str());
    dropTemporary(true);
    return 1;
}

// The temporary file takes OUTPUT's place, OUTPUT looked at again first
// since it may have changed while the model was read; signals wait
// meanwhile. 0, or 1 once the reason is printed.
int writeSafely(const CommandLine& line, const Target& target, const Heard& heard)
{
    Target now;
    std::string why = outputTarget(line.input, line.output, now);
    if (why.empty() && now.path != target.path)
        why = "cannot write: it changed while the model was read";
    blockEndingSignals(true);
    if (why.empty() && rename(temporaryName, target.path.c_str()) != 0)
        why = std::string("cannot write: ") + strerror(errno);
    dropTemporary(!why.empty());
    blockEndingSignals(false);
    if (!why.empty())
    {
        fprintf(stderr, "convert_model: %s: %s\n", line.output, why.c_str());
        return 1;
    }
    printf("%s\n", heard.finished.c_str());
    return 0;
}

}  // namespace

// Reads INPUT, converts it and writes it to `fd`, the temporary file beside
// OUTPUT; what it has to say goes to `report`. 0 once the file is complete,
// 1 after a message.
int convert(bool fit, const char* up, const char* input, const char* output, int fd, Report& report)
{
    std::string why;

    // Read INPUT with assimp. No stand-in meshes for bones: a file of
    // nothing but a skeleton, cameras or lights has no model in it. The
    // scene is checked before anything works on it, so that a broken one is
    // a message; Triangulate cuts polygons into triangles keeping their
    // winding; SortByPType leaves points and lines in meshes of their own.
    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const aiScene* scene = importer.ReadFile(input, 0);
    if (scene == nullptr)
    {
        // A reader that turns down a file of its own kind makes assimp say
        // it has no reader for the format, which sends the user off to the
        // wrong fault.
        std::string reason = assimpsReason(importer);
        const char* extension = strrchr(input, '.');
        if (reason.rfind("No suitable reader found", 0) == 0 && extension != nullptr
            && importer.IsExtensionSupported(extension))
            reason = std::string("not a ") + extension + " file that assimp can read: broken or cut short";
        return report.fail("%s: %s", input, reason.c_str());
    }
    if (scene->mNumMeshes == 0)
        return report.fail("%s: no mesh in it, nothing to convert", input);
    dropAllButMeshes(const_cast<aiScene*>(scene));
    scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure | aiProcess_Triangulate
                                         | aiProcess_SortByPType);
    report.readDone();
    if (scene == nullptr || scene->mRootNode == nullptr)
    {
        std::string reason = scene == nullptr ? assimpsReason(importer) : "it has no node tree";
        return report.fail("%s: a broken file: %s", input, reason.c_str());
    }

    // Walk the nodes: every mesh where they place it, in the file's own axes.
    std::vector<Corner> corners;
    unsigned int placed = 0;
    if (!addNodes(*scene, filesOwnAxes(*scene), corners, placed, why))
        return report.fail("%s: a broken file: %s", input, why.c_str());
    if (corners.empty())
        return report.fail("%s: no triangles to convert", input);
    // Checked as written, in float.
    Bounds read;
    for (const Corner& c : corners)
    {
        if (!std::isfinite((float)c.position.x) || !std::isfinite((float)c.position.y)
            || !std::isfinite((float)c.position.z))
            return report.fail("%s: a position is not finite", input);
        read.add(c.position);
    }
    // Fix winding and normals. Pieces of one surface often come in meshes
    // of their own (one per material), so the whole model is looked at at
    // once.
    turnClosedPiecesOutwards(corners);
    finishNormals(corners);

    // Turn the up axis to +y.
    std::string upAxis = up != nullptr ? up : filesUp(*scene);
    const char* upFrom = up != nullptr ? "--up" : !upAxis.empty() ? "the file's" : "the default";
    if (upAxis.empty())
        upAxis = "y";
    aiMatrix3x3 turn;
    upRotation(upAxis, turn);
    for (Corner& c : corners)
    {
        c.position = turned(turn, c.position);
        c.normal = turned(turn, c.normal);
    }

    // Points and lines were sorted into meshes of their own; only those
    // with triangles count.
    unsigned int meshes = 0;
    for (unsigned int k = 0; k < scene->mNumMeshes; k++)
        meshes += (scene->mMeshes[k]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0;
    report.line(Said, "Read %s: %u mesh%s placed %u time%s, %zu triangles, bounds %s, up %s (%s)", input,
           meshes, meshes == 1 ? "" : "es", placed, placed == 1 ? "" : "s", corners.size() / 3,
           shown(read).c_str(), upAxis.c_str(), upFrom);

    // Fit, with --fit.
    if (fit)
    {
        Bounds now;
        for (const Corner& c : corners)
            now.add(c.position);
        Vec3 size = now.max - now.min;
        double largest = std::fmax(size.x, std::fmax(size.y, size.z));
        if (!(largest > 0.0))
            return report.fail("%s: the mesh has no extent to fit", input);
        // Centred in x and z, standing on y = -1.
        Vec3 base = {(now.min.x + now.max.x) / 2, now.min.y, (now.min.z + now.max.z) / 2};
        double scale = 2.0 / largest;
        for (Corner& c : corners)
        {
            Vec3 p = c.position - base;
            // Rounding must not carry a corner past the cube.
            c.position = {std::fmax(-1.0, std::fmin(1.0, p.x * scale)),
                          std::fmax(-1.0, std::fmin(1.0, p.y * scale - 1.0)),
                          std::fmax(-1.0, std::fmin(1.0, p.z * scale))};
        }
    }

    // Write the OBJ file into the temporary file. A copy of the descriptor:
    // the caller closes its own.
    int copy = dup(fd);
    FILE* file = copy >= 0 ? fdopen(copy, "w") : nullptr;
    if (file == nullptr)
    {
        int error = errno;
        if (copy >= 0)
            close(copy);
        return report.fail("%s: cannot write: %s", output, strerror(error));
    }
    bool written = writeOBJ(file, corners, input);
    int error = errno;
    if (fclose(file) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (!written)
        return report.fail("%s: cannot write: %s", output, strerror(error));

    Bounds wrote;
    for (const Corner& c : corners)
        wrote.add({(float)c.position.x, (float)c.position.y, (float)c.position.z});
    report.line(Finished, "Wrote %s: %zu triangles, bounds %s%s", output, corners.size() / 3,
                shown(wrote).c_str(), fit ? " (fitted: largest extent 2, standing on y = -1)" : "");
    return 0;
}
