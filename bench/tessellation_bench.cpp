// Adaptive tessellation: one pass that splits every edge of a 160k-triangle sphere with Loop
// placement, beside OpenSubdiv's uniform Loop level 1 on the same mesh; and one pass with a
// procedural displacement shader, in triangles per second.
// Threads: ours and OpenSubdiv run on one thread; each row's label says so.
#include "BenchThreads.h"
#include "meshlib/kyvTrimesh.h"
#include "meshlib/tests/SphereShape.h"
#include "platform/kyvrender/kyvMessages.h"
#include "platform/kyvrender/kyvScene.h"

#include <benchmark/benchmark.h>

#include <cmath>

#ifdef TESSELLATION_BENCH_OPENSUBDIV
#include "OpenSubdivLoop.h"
#endif

namespace
{

const meshtest::SphereData& sphere_160k()
{
    static const meshtest::SphereData s = meshtest::make_uv_sphere(200, 400); // 159,600 triangles
    return s;
}

// A camera close enough that every edge of the sphere is far above the threshold.
struct SplitEverything
{
    kyvScene scene;
    kyvRay ray;
    kyvMatrix identity;
    SplitEverything()
    {
        scene.image.width = scene.image.height = 1000;
        scene.image.high_threshold = 0.01f;
        scene.image.low_threshold = 1e6f;
        for (float& a : scene.camera.angles)
            a = 30;
        ray.scene = &scene;
    }
};

void BM_LoopPass_Ours(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
    SplitEverything screen;
    for (auto _ : state)
    {
        state.PauseTiming();
        kyvTrimesh mesh;
        meshtest::fill_mesh(mesh, sphere_160k());
        state.ResumeTiming();
        // One pass, and no normals at the end (an angle of 0 asks for split normals; the
        // area-weighted ones are the cheaper choice), to match a plain refinement.
        mesh.tessellate(0, 0, kyvVectorf(0, 0, 3), true, 1, 4.0f, nullptr, nullptr, &screen.ray,
                        screen.identity);
        benchmark::DoNotOptimize(mesh.vertices);
        if (mesh.number_of_triangles != 4 * static_cast<int>(sphere_160k().triangles.size() / 3))
            state.SkipWithError("not every edge was split");
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(sphere_160k().triangles.size() / 3) * state.iterations(),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopPass_Ours)->Unit(benchmark::kMillisecond);

#ifdef TESSELLATION_BENCH_OPENSUBDIV
void BM_LoopPass_OpenSubdiv(benchmark::State& state)
{
    bench_threads::Label(state, "OpenSubdiv, 1 thread");
    const meshtest::SphereData& s = sphere_160k();
    std::vector<benchpeer::OsdPoint> base(s.vertices.size());
    for (size_t i = 0; i < s.vertices.size(); ++i)
        base[i] = {{s.vertices[i].x, s.vertices[i].y, s.vertices[i].z}};
    for (auto _ : state)
    {
        std::vector<benchpeer::OsdPoint> refined = benchpeer::loop_level_one(base, s.triangles);
        benchmark::DoNotOptimize(refined.data());
    }
}
BENCHMARK(BM_LoopPass_OpenSubdiv)->Unit(benchmark::kMillisecond);
#endif

void BM_ShaderPass(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
    SplitEverything screen;
    kyvShader bumps;
    bumps.displace = [](const kyvRay& r)
    {
        const double h = 0.01 * std::sin(40 * r.position[0]) * std::sin(40 * r.position[1]);
        return kyvVector(r.position[0] + h * r.normal[0], r.position[1] + h * r.normal[1],
                         r.position[2] + h * r.normal[2]);
    };
    long made = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        kyvTrimesh mesh;
        meshtest::fill_mesh(mesh, sphere_160k());
        state.ResumeTiming();
        mesh.tessellate(0, 0, kyvVectorf(0, 0, 3), false, 1, 4.0f, nullptr, &bumps, &screen.ray,
                        screen.identity);
        made += mesh.number_of_triangles;
    }
    state.counters["triangles/s"] = benchmark::Counter(double(made), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShaderPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
