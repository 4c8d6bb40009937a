#pragma once
// The assimp peer of the converter benchmarks: each iteration imports the file with
// triangulation and exports it as OBJ into a private folder.
#include "support/TempFolder.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <string>

inline void RunAssimpToObj(benchmark::State& state, const std::string& input)
{
    support::TempFolder folder("quorin-assimp-bench-");
    const std::string output = folder.pathOf("out.obj");
    for (auto _ : state)
    {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(input, aiProcess_Triangulate);
        Assimp::Exporter exporter;
        if (!scene || exporter.Export(scene, "obj", output) != AI_SUCCESS)
            state.SkipWithError("assimp failed");
    }
}
