// SPDX-License-Identifier: MIT
// The model converter on damaged files: a few of assimp's own test models
// (Debian's assimp-testmodels), each damaged in many fixed ways. Every one
// must get a model that loads, or exit status 1 and one line of why, within
// the time limit: never a crash, a hang or a silent failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "convert_run.h"
#include "objloader.h"
#include "obj_child.h"

using namespace convert_run;

namespace
{

// Where assimp's own test models are (Debian's assimp-testmodels).
const char* const assimpModels = "/usr/share/assimp/models";

// A few of them, of as many formats: each is damaged in many ways, and the
// converter must answer every one with a model or one line of why, within
// its time limit.
const char* const mutationSeeds[] = {
    "OFF/Cube.off", "PLY/cube.ply", "STL/triangle.stl", "OBJ/box.obj", "LWO/LWO2/boxuv.lwo",
    "3MF/box.3mf", "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "X/test.x",
    "Collada/cube_triangulate.dae", "3DS/test1.3ds", "FBX/box.fbx", "COB/molecule.cob",
    "AC/sample_subdiv.ac",
};

// The `k`th mutant of `seed`, the same on every run and machine (mt19937's
// sequence is fixed by the standard; distributions are not, so none is
// used): bytes overwritten, the file cut short, a piece repeated or cut
// out.
std::string mutant(const std::string& seed, unsigned k)
{
    std::mt19937 random(1000003u * k + (unsigned)seed.size());
    auto pick = [&random](size_t n) { return n == 0 ? 0 : (size_t)(random() % n); };
    std::string m = seed;
    switch (k % 4)
    {
    case 0:
        for (size_t n = 1 + pick(4); n > 0 && !m.empty(); n--)
        {
            static const char special[] = {'\0', '\x7f', '\x80', '\xff', '9', '-', ' ', '\n'};
            m[pick(m.size())] = random() % 2 ? special[pick(sizeof special)] : (char)random();
        }
        break;
    case 1:
        m.resize(pick(m.size()));
        break;
    case 2:
    {
        size_t at = pick(m.size()), length = 1 + pick(std::min<size_t>(64, m.size() - at));
        m.insert(at, m.substr(at, length));
        break;
    }
    default:
    {
        size_t at = pick(m.size()), length = 1 + pick(std::min<size_t>(64, m.size() - at));
        m.erase(at, length);
        break;
    }
    }
    return m;
}

TEST(ConvertMutants, EveryDamagedFileGetsAModelOrOneLine)
{
    struct stat st;
    if (stat(assimpModels, &st) != 0)
        GTEST_SKIP() << "assimp's test models are not installed (scripts/deps.sh installs them)";
    const unsigned perSeed = 30;
    // The seeds are small: a read that takes a second is a hang.
    const char* const limit = "2";
    Folder folder;
    int converted = 0, refused = 0, crashes = 0, hangs = 0, failures = 0;
    for (const char* name : mutationSeeds)
    {
        std::string seed = readFile(std::string(assimpModels) + "/" + name);
        ASSERT_FALSE(seed.empty()) << name;
        std::string extension = strrchr(name, '.');
        for (unsigned k = 0; k < perSeed; k++)
        {
            std::string input = folder / ("mutant" + extension), output = folder / "out.obj";
            writeFile(input, mutant(seed, k));
            unlink(output.c_str());
            // assimp loses memory on some of them, and the converter's
            // reader is not there to mend assimp.
            Outcome run = Converter({"--time-limit", limit, input, output}, RLIM_INFINITY, true)
                              .finish(atof(limit) + 60);
            std::string what;
            size_t lines = std::count(run.err.begin(), run.err.end(), '\n');
            // A sanitizer build keeps the reader's own reports of what
            // assimp does wrong; the converter's line still comes last.
            size_t last = run.err.rfind('\n', run.err.size() >= 2 ? run.err.size() - 2 : 0);
            std::string lastLine = run.err.substr(last == std::string::npos || lines < 2 ? 0 : last + 1);
            if (run.hung)
                what = "hung past its time limit";
            else if (run.signal != 0)
                what = std::string("died of ") + strsignal(run.signal);
            else if (run.status == 0)
            {
                Arrays a;
                if (!loadOBJ(output.c_str(), a.vertices, a.uvs, a.normals) || a.vertices.empty()
                    || run.out.find("Wrote " + output) == std::string::npos)
                    what = "said it converted, but wrote no model that loads";
                converted++;
            }
            else if (run.status != 1)
                what = "exit status " + std::to_string(run.status);
            else if ((lines != 1 && !(sanitized && lines > 1)) || lastLine.rfind("convert_model: " + input + ": ", 0) != 0)
                what = "failed without its one line";
            else if (access(output.c_str(), F_OK) == 0 || filesIn(folder.path()).size() != 1)
                what = "failed and left a file behind";
            else
            {
                refused++;
                crashes += lastLine.find("assimp crashed") != std::string::npos;
                hangs += lastLine.find("gave no answer") != std::string::npos;
            }
            if (!what.empty())
            {
                ADD_FAILURE() << name << ", mutant " << k << ": " << what << "\nstdout: " << run.out
                              << "stderr: " << run.err;
                // Kept for a look: the same mutant comes back on every run.
                std::string kept = std::string(GLOWFIELD_BINARY_DIR) + "/failed-tests";
                mkdir(kept.c_str(), 0755);
                std::string file = name;
                std::replace(file.begin(), file.end(), '/', '_');
                writeFile(kept + "/mutant-" + std::to_string(k) + "-" + file, mutant(seed, k));
                if (++failures >= 10)
                    return;
            }
            unlink(output.c_str());
            unlink(input.c_str());
        }
    }
    printf("[ convert ] %d mutants converted, %d refused with one line (%d of them crashed assimp, %d hung it)\n",
           converted, refused, crashes, hangs);
}


}  // namespace
