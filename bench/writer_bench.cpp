// The scene core's OBJ/MTL writer on two models, in one run against the physical limit and the
// peer:
// - grid: the textured grid of 1000 x 1000 vertices (about two million triangles);
// - cad: an assembly of 4000 placed parts (cylinders and boxes, about a million vertices)
//   whose normals repeat, as those of tessellated CAD models do.
// Per model: RawWrite writes the writer's own OBJ and MTL bytes from memory with write(2) on
// one thread; the writer runs with every processor this process may run on ("threads:0", the
// converters' setting) and with one; with QUORIN_BENCH_PEERS, assimp's OBJ exporter writes the
// same objects on one thread. Each row's label says its threads. Every figure is the median of
// steady runs after untimed warming runs (SteadyRuns.h), the fastest and slowest beside it.
// The counter x_raw is a row's median over RawWrite's, x_assimp ours over assimp's.
//
// The output folder is memory-backed (/dev/shm unless TMPDIR is set), so that the speed of
// the disk does not hide the writer's.
#include "BenchThreads.h"
#include "SteadyRuns.h"
#include "WriterGrid.h"
#include "core/Quorin3DObject.h"
#include "core/QuorinCollectedTables.h"
#include "core/QuorinTransform.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#ifdef QUORIN_BENCH_ASSIMP
#include <assimp/Exporter.hpp>
#include <assimp/scene.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

enum Model
{
    kGrid,
    kCad,
};

const char* const kModelNames[] = {"grid", "cad"};

// One part of the assembly: a cylinder of 64 segments with flat caps, or a box, each face
// with its own vertices so that every flat face carries one repeated normal.
CQuorinGeometry* makePart(CQuorinDocument* document, bool cylinder, double size)
{
    auto* vertices = CQuorinVerticiesTable::Create(document);
    auto* normals = CQuorinVerticiesNormalsTable::Create(document);
    auto* polygons = CQuorinPolygonsTable::Create(document);
    auto add = [&](double x, double y, double z, double nx, double ny, double nz)
    {
        normals->AddVectorXYZ(nx, ny, nz);
        return vertices->AddVectorXYZ(x, y, z);
    };
    if (cylinder)
    {
        constexpr int kSegments = 64;
        const double radius = size, height = 2.75 * size;
        for (int s = 0; s < kSegments; ++s)
        {
            const double a = 2 * M_PI * s / kSegments, c = std::cos(a), n = std::sin(a);
            add(radius * c, radius * n, 0, c, n, 0);
            add(radius * c, radius * n, height, c, n, 0);
        }
        for (int s = 0; s < kSegments; ++s)
        {
            const int a = 2 * s, b = 2 * ((s + 1) % kSegments);
            polygons->AddTriangle(a, b, b + 1, 0, 0, 0);
            polygons->AddTriangle(a, b + 1, a + 1, 0, 0, 0);
        }
        for (double z : {0.0, height})
        {
            const double nz = z == 0 ? -1 : 1;
            const int centre = add(0, 0, z, 0, 0, nz);
            for (int s = 0; s < kSegments; ++s)
            {
                const double a = 2 * M_PI * s / kSegments;
                add(radius * std::cos(a), radius * std::sin(a), z, 0, 0, nz);
            }
            for (int s = 0; s < kSegments; ++s)
                polygons->AddTriangle(centre, centre + 1 + s, centre + 1 + (s + 1) % kSegments, 0,
                                      0, 0);
        }
    }
    else
    {
        const double d[3] = {size, 0.61 * size, 1.37 * size};
        for (int axis = 0; axis < 3; ++axis)
            for (double side : {0.0, 1.0})
            {
                double normal[3] = {0, 0, 0};
                normal[axis] = side == 0 ? -1 : 1;
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                int first = -1;
                for (auto [a, b] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
                {
                    double p[3];
                    p[axis] = side * d[axis];
                    p[u] = a * d[u];
                    p[v] = b * d[v];
                    const int index = add(p[0], p[1], p[2], normal[0], normal[1], normal[2]);
                    if (first < 0)
                        first = index;
                }
                polygons->AddTriangle(first, first + 1, first + 2, 0, 0, 0);
                polygons->AddTriangle(first, first + 2, first + 3, 0, 0, 0);
            }
    }
    auto* geometry = CQuorinGeometry::Create(document);
    geometry->SetVerticiesTable(vertices);
    geometry->SetVerticiesNormalsTable(normals);
    geometry->SetPolygonsTable(polygons);
    return geometry;
}

// 4000 parts of 40 shapes in 12 materials: most placed by a translation, every fifth turned
// about z as well, as components of an assembly are.
CQuorinDocument* buildCadDocument()
{
    static CQuorinDocument* document = nullptr;
    if (document)
        return document;
    document = CQuorinDocument::Create(true);
    std::vector<CQuorinGeometry*> shapes;
    for (int s = 0; s < 40; ++s)
        shapes.push_back(makePart(document, s % 4 != 3, 3.2 + 0.37 * s));
    std::vector<CQuorinMaterial*> materials;
    for (int m = 0; m < 12; ++m)
    {
        auto* material = CQuorinMaterial::Create(document);
        material->SetName(CQuorinString((L"finish " + std::to_wstring(m)).c_str()));
        material->GetGeneralMaterial()->SetDiffuseColor(0.1 + 0.07 * m, 0.5, 0.8 - 0.05 * m, 1);
        materials.push_back(material);
    }
    for (int p = 0; p < 4000; ++p)
    {
        auto* object = CQuorin3DObject::Create(document);
        object->SetGeometry(shapes[static_cast<std::size_t>(p % 40)]);
        object->SetMaterial(materials[static_cast<std::size_t>(p % 12)]);
        const double x = 12.7 * (p % 50) + 0.125, y = 9.35 * (p / 50 % 40), z = 31.1 * (p / 2000);
        const double a = p % 5 == 0 ? 0.3 * (p % 7) : 0, c = std::cos(a), s = std::sin(a);
        auto* transform = CQuorinTransform::Create(document);
        transform->SetMatrix(CQuorinMatrix(c, -s, 0, x, s, c, 0, y, 0, 0, 1, z, 0, 0, 0, 1));
        CQuorinSceneNode::SetTransform(transform, object);
    }
    return document;
}

CQuorinDocument* documentOf(Model model)
{
    return model == kGrid ? grid_bench::buildDocument() : buildCadDocument();
}

// Every run writes into this folder, replacing the files of the run before, as a converter
// replaces an older output.
const support::TempFolder& outputFolder()
{
    static const support::TempFolder folder("quorin-writer-bench-");
    return folder;
}

// Seconds per iteration of the runs that others are compared with, by model.
std::map<int, double> rawSeconds;
std::map<int, double> assimpSeconds;

void reportRatios(benchmark::State& state, int model, double seconds, bool againstAssimp)
{
    if (rawSeconds.count(model) != 0 && seconds > 0)
        state.counters["x_raw"] = seconds / rawSeconds[model];
    if (againstAssimp && assimpSeconds.count(model) != 0 && seconds > 0)
        state.counters["x_assimp"] = seconds / assimpSeconds[model];
}

bool writeWithCoreWriter(Model model, int threads, const std::string& path)
{
    CQuorinObjWriter writer;
    writer.SetThreadCount(threads);
    return writer.Write(documentOf(model), CQuorinString(path.c_str()), nullptr);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool writeAll(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

void BM_RawWrite(benchmark::State& state)
{
    const auto model = static_cast<Model>(state.range(0));
    const std::string name = kModelNames[model];
    const std::string obj = outputFolder().pathOf(name + "-raw.obj");
    if (!writeWithCoreWriter(model, 0, obj))
    {
        state.SkipWithError("write failed");
        return;
    }
    const std::string mtl = outputFolder().pathOf(name + "-raw.mtl");
    const std::string objBytes = readAll(obj);
    const std::string mtlBytes = readAll(mtl);
    bench_threads::Label(state, "write(2), " + bench_threads::Count(1));
    const double seconds = steady_runs::MedianOf(
        state, [&] { return writeAll(obj, objBytes) && writeAll(mtl, mtlBytes); });
    if (seconds > 0)
        rawSeconds[model] = seconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(objBytes.size() + mtlBytes.size()));
}
BENCHMARK(BM_RawWrite)->Apply(steady_runs::OneMedian)->ArgName("model")->Arg(kGrid)->Arg(kCad);

#ifdef QUORIN_BENCH_ASSIMP
// The collected objects as an assimp scene: one mesh per object with its used vertices, under
// a node of its world matrix; one material per collected material, with its texture.
std::unique_ptr<aiScene> buildScene(CQuorinDocument* document)
{
    document->UpdateNormals(false);
    CQuorinCollectedTables tables;
    document->CollectTables(CQuorinMatrix(), tables);
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("root");
    const auto materialCount = static_cast<unsigned>(tables.GetMaterials().size());
    scene->mNumMaterials = materialCount;
    scene->mMaterials = new aiMaterial*[materialCount];
    for (unsigned m = 0; m < materialCount; ++m)
    {
        auto* material = new aiMaterial;
        const aiString name(("material" + std::to_string(m)).c_str());
        material->AddProperty(&name, AI_MATKEY_NAME);
        if (const CQuorinMaterial* source = tables.GetMaterials()[m])
            if (source->GetGeneralMaterial()->GetTexture(0).HasFilename())
            {
                const aiString texture(
                    source->GetGeneralMaterial()->GetTexture(0).GetFilename().ToNarrow());
                material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
            }
        scene->mMaterials[m] = material;
    }
    const auto objects = static_cast<unsigned>(tables.GetObjectsCount());
    scene->mNumMeshes = objects;
    scene->mMeshes = new aiMesh*[objects];
    scene->mRootNode->mNumChildren = objects;
    scene->mRootNode->mChildren = new aiNode*[objects];
    for (unsigned i = 0; i < objects; ++i)
    {
        const std::vector<int>& used = tables.GetUsedVertexIndices()[i];
        const CQuorinVerticiesTable* vertices = tables.GetVerticiesTables()[i];
        const CQuorinVerticiesNormalsTable* normals = tables.GetVerticiesNormalsTables()[i];
        const CQuorinTextureCoordinatesTable* uv = tables.GetTextureCoordinatesTables()[i];
        auto* mesh = new aiMesh;
        const auto count = static_cast<unsigned>(used.size());
        mesh->mNumVertices = count;
        mesh->mVertices = new aiVector3D[count];
        mesh->mNormals = new aiVector3D[count];
        if (uv)
        {
            mesh->mTextureCoords[0] = new aiVector3D[count];
            mesh->mNumUVComponents[0] = 2;
        }
        for (unsigned k = 0; k < count; ++k)
        {
            const CQuorin3DVertex& v = *vertices->GetVectorConst(used[k]);
            const CQuorin3DVertex& n = *normals->GetVectorConst(used[k]);
            mesh->mVertices[k] =
                aiVector3D(ai_real(v.GetX()), ai_real(v.GetY()), ai_real(v.GetZ()));
            mesh->mNormals[k] = aiVector3D(ai_real(n.GetX()), ai_real(n.GetY()), ai_real(n.GetZ()));
            if (uv)
            {
                const CQuorinTextureCoordinate& t = uv->GetCoordinate(used[k]);
                mesh->mTextureCoords[0][k] = aiVector3D(ai_real(t.u), ai_real(t.v), 0);
            }
        }
        const CQuorinPolygonsTable* polygons = tables.GetPolygonsTables()[i];
        mesh->mNumFaces = static_cast<unsigned>(polygons->GetPolygonsCount());
        mesh->mFaces = new aiFace[mesh->mNumFaces];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
        {
            const auto corners = polygons->GetPolygonConst(static_cast<int>(f))->GetIndices();
            aiFace& face = mesh->mFaces[f];
            face.mNumIndices = static_cast<unsigned>(corners.size());
            face.mIndices = new unsigned[corners.size()];
            for (std::size_t c = 0; c < corners.size(); ++c)
                face.mIndices[c] = static_cast<unsigned>(
                    std::lower_bound(used.begin(), used.end(), corners[c]) - used.begin());
        }
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mMaterialIndex = static_cast<unsigned>(tables.GetMaterialIndices()[i]);
        scene->mMeshes[i] = mesh;

        auto* node = new aiNode(("object" + std::to_string(i)).c_str());
        const CQuorinMatrix& world = tables.GetWorldMatrices()[i];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                node->mTransformation[static_cast<unsigned>(r)][static_cast<unsigned>(c)] =
                    ai_real(world(r, c));
        node->mParent = scene->mRootNode;
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{i};
        scene->mRootNode->mChildren[i] = node;
    }
    return scene;
}

void BM_AssimpObjExporter(benchmark::State& state)
{
    const auto model = static_cast<Model>(state.range(0));
    const std::unique_ptr<aiScene> scene = buildScene(documentOf(model));
    const std::string path = outputFolder().pathOf(std::string(kModelNames[model]) + "-assimp.obj");
    Assimp::Exporter exporter;
    bench_threads::Label(state, "assimp, " + bench_threads::Count(1));
    // About four seconds a run: fewer timed runs than the others.
    const double seconds = steady_runs::MedianOf(
        state, [&] { return exporter.Export(scene.get(), "obj", path) == AI_SUCCESS; },
        {.warmRuns = 1, .minRuns = 3, .maxRuns = 3, .minSeconds = 0});
    if (seconds <= 0)
        return;
    assimpSeconds[model] = seconds;
    reportRatios(state, model, seconds, false);
}
BENCHMARK(BM_AssimpObjExporter)
    ->Apply(steady_runs::OneMedian)
    ->ArgName("model")
    ->Arg(kGrid)
    ->Arg(kCad);
#endif

void BM_QuorinObjWriter(benchmark::State& state)
{
    const auto model = static_cast<Model>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const std::string path = outputFolder().pathOf(std::string(kModelNames[model]) + ".obj");
    documentOf(model);
    bench_threads::Label(state, "ours, " + bench_threads::Count(bench_threads::Writer(threads)));
    const double seconds =
        steady_runs::MedianOf(state, [&] { return writeWithCoreWriter(model, threads, path); });
    if (seconds > 0)
        reportRatios(state, model, seconds, true);
}
BENCHMARK(BM_QuorinObjWriter)
    ->Apply(steady_runs::OneMedian)
    ->ArgNames({"model", "threads"})
    ->ArgsProduct({{kGrid, kCad}, {0, 1}});

} // namespace

int main(int argc, char** argv)
{
    struct stat info;
    if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode))
        ::setenv("TMPDIR", "/dev/shm", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
