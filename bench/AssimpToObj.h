#pragma once
// The assimp peer of the converter benchmarks: each iteration imports the file with
// triangulation and exports it as OBJ into a private folder, on one thread. Returns the
// seconds per iteration, for the ratios, or 0 when assimp failed.
#include "support/TempFolder.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

inline double RunAssimpToObj(benchmark::State& state, const std::string& input)
{
    support::TempFolder folder("quorin-assimp-bench-");
    const std::string output = folder.pathOf("out.obj");
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    for (auto _ : state)
    {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(input, aiProcess_Triangulate);
        Assimp::Exporter exporter;
        if (!scene || exporter.Export(scene, "obj", output) != AI_SUCCESS)
        {
            state.SkipWithError(scene ? exporter.GetErrorString() : importer.GetErrorString());
            failed = true;
            break;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return failed || state.iterations() == 0 ? 0
                                             : seconds / static_cast<double>(state.iterations());
}

// One import with triangulation and OBJ export, for a caller that times it: whether it worked.
inline bool AssimpToObjOnce(const std::string& input, const std::string& output)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(input, aiProcess_Triangulate);
    Assimp::Exporter exporter;
    return scene && exporter.Export(scene, "obj", output) == AI_SUCCESS;
}
