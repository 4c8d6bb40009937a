// Writes a textured grid of 1000 x 1000 vertices (about two million triangles) as OBJ/MTL,
// with our writer and, when built with the peer, with assimp's OBJ exporter.
#include "WriterGrid.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#ifdef QUORIN_BENCH_ASSIMP
#include <assimp/Exporter.hpp>
#include <assimp/scene.h>
#endif

#include <memory>

namespace
{

using grid_bench::kSide;
using grid_bench::vertexAt;

void BM_QuorinObjWriter(benchmark::State& state)
{
    grid_bench::WriteWithCoreWriter(state);
}
BENCHMARK(BM_QuorinObjWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef QUORIN_BENCH_ASSIMP
std::unique_ptr<aiScene> buildScene()
{
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("root");
    scene->mRootNode->mNumMeshes = 1;
    scene->mRootNode->mMeshes = new unsigned[1]{0};

    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1];
    auto* material = new aiMaterial;
    aiString name("grid");
    material->AddProperty(&name, AI_MATKEY_NAME);
    aiString texture("textures/grid.png");
    material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    scene->mMaterials[0] = material;

    auto* mesh = new aiMesh;
    const unsigned count = kSide * kSide;
    mesh->mNumVertices = count;
    mesh->mVertices = new aiVector3D[count];
    mesh->mNormals = new aiVector3D[count];
    mesh->mTextureCoords[0] = new aiVector3D[count];
    mesh->mNumUVComponents[0] = 2;
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
        {
            const int i = vertexAt(row, column);
            mesh->mVertices[i] =
                aiVector3D(column * 0.013f, row * 0.017f, (row * column % 97) * 0.001f);
            mesh->mNormals[i] = aiVector3D(0, 0, 1);
            mesh->mTextureCoords[0][i] =
                aiVector3D(column / float(kSide - 1), row / float(kSide - 1), 0);
        }
    mesh->mNumFaces = 2 * (kSide - 1) * (kSide - 1);
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    unsigned f = 0;
    auto addFace = [&](int a, int b, int c)
    {
        aiFace& face = mesh->mFaces[f++];
        face.mNumIndices = 3;
        face.mIndices = new unsigned[3]{unsigned(a), unsigned(b), unsigned(c)};
    };
    for (int row = 0; row + 1 < kSide; ++row)
        for (int column = 0; column + 1 < kSide; ++column)
        {
            addFace(vertexAt(row, column), vertexAt(row, column + 1),
                    vertexAt(row + 1, column + 1));
            addFace(vertexAt(row, column), vertexAt(row + 1, column + 1),
                    vertexAt(row + 1, column));
        }
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = 0;
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh* [1] { mesh };
    return scene;
}

void BM_AssimpObjExporter(benchmark::State& state)
{
    std::unique_ptr<aiScene> scene = buildScene();
    support::TempFolder folder("quorin-writer-bench-");
    const std::string path = folder.pathOf("grid.obj");
    Assimp::Exporter exporter;
    for (auto _ : state)
    {
        if (exporter.Export(scene.get(), "obj", path) != AI_SUCCESS)
            state.SkipWithError(exporter.GetErrorString());
    }
}
BENCHMARK(BM_AssimpObjExporter)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
