// Point sampling: one repulsion round (tree build, a 50-neighbour query per sample, forces)
// over 200k samples on a 640k-triangle sphere, beside nanoflann building its kd-tree over the
// same points and answering the same queries for the same forces; and stratified sampling.
// Threads: ours and nanoflann run on one thread; each row's label says so.
#include "BenchThreads.h"
#include "meshlib/RandomSource.h"
#include "meshlib/kyvTrimesh.h"
#include "meshlib/tests/SphereShape.h"
#include "platform/kyvrender/kyvMemory.h"
#include "platform/kyvrender/kyvMessages.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef SAMPLING_BENCH_NANOFLANN
#include <nanoflann.hpp>
#endif

namespace
{

// The using-declarations make the two sampling methods public here, so that the benchmarks can
// call them directly.
struct SamplingBench : kyvTrimesh
{
    using kyvTrimesh::point_compute_repulsive_forces;
    using kyvTrimesh::point_sample_mesh;
};

constexpr int kSamples = 200000;

// A closed UV sphere of radius 1: 400 stacks of 800 slices, 638,400 triangles.
SamplingBench& sphere()
{
    static SamplingBench* mesh = []
    {
        auto* m = new SamplingBench;
        meshtest::fill_mesh(*m, meshtest::make_uv_sphere(400, 800));
        return m;
    }();
    return *mesh;
}

const std::vector<point_sample>& samples()
{
    // Drawn once with a fixed seed, so both repulsion benchmarks work on the same points.
    static const std::vector<point_sample> s = []
    {
        kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
        kyvgeo::seed_random(1);
        std::vector<point_sample> out(kSamples);
        sphere().point_sample_mesh(out.data(), kSamples);
        return out;
    }();
    return s;
}

void BM_RepulsionRound_Ours(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    // A private copy, so the shared samples stay as they were drawn for the other benchmark.
    std::vector<point_sample> s = samples();
    std::vector<kyvVectorf> forces(s.size());
    // The unit sphere's area 4 pi divided by 200,000 samples gives each about 0.0000628, a spacing
    // of 0.0079. The radius is twice that, about 0.0159.
    const float radius = 2 * std::sqrt(4 * 3.14159265f / kSamples);
    for (auto _ : state)
    {
        float smallest =
            sphere().point_compute_repulsive_forces(s.data(), kSamples, forces.data(), radius);
        benchmark::DoNotOptimize(smallest);
    }
}
BENCHMARK(BM_RepulsionRound_Ours)->Unit(benchmark::kMillisecond);

#ifdef SAMPLING_BENCH_NANOFLANN
// The interface through which nanoflann reads the points. It holds only a pointer, so the sample
// vector must outlive the tree.
struct SampleCloud
{
    const std::vector<point_sample>* samples;
    size_t kdtree_get_point_count() const { return samples->size(); }
    float kdtree_get_pt(size_t i, size_t dim) const { return (*samples)[i].position[int(dim)]; }
    // Returning false makes nanoflann work out the bounding box from the points itself.
    template <class Box> bool kdtree_get_bbox(Box&) const { return false; }
};
using NanoTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, SampleCloud>,
                                        SampleCloud, 3>;

void BM_RepulsionRound_Nanoflann(benchmark::State& state)
{
    bench_threads::Label(state, "nanoflann, 1 thread");
    const std::vector<point_sample>& s = samples();
    std::vector<kyvVectorf> forces(s.size());
    const float radius = 2 * std::sqrt(4 * 3.14159265f / kSamples);
    SampleCloud cloud{&s};
    // Room for the 49 results each query asks for. The query point is itself a sample, so normally
    // 48 of them are other points.
    std::vector<unsigned> indices(49);
    std::vector<float> distances(49);
    for (auto _ : state)
    {
        // Built anew in every pass, since the tree build is part of the round being timed.
        NanoTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        tree.buildIndex();
        float smallest = 1e8f;
        for (size_t k = 0; k < s.size(); ++k)
        {
            const kyvVectorf& pk = s[k].position;
            const float query[3] = {pk.x, pk.y, pk.z};
            const size_t n = tree.knnSearch(query, 49, indices.data(), distances.data());
            kyvVectorf force;
            for (size_t i = 0; i < n; ++i)
            {
                if (indices[i] == k)
                    continue;
                const kyvVectorf dir = pk - s[indices[i]].position;
                // Computed from the positions because nanoflann's L2 distances are squared.
                const float d = dir.length();
                // The push falls linearly to zero at the radius: with a radius of 0.0159 and d of
                // 0.0079 its length is 0.008 * 0.25 = 0.002. Testing d > 0 keeps coincident
                // samples from dividing by zero.
                if (d > 0 && d < radius)
                    force += dir * ((radius - d) * 0.25f / d);
                // Pairs closer than 1e-5 count as coincident and are left out of the smallest
                // spacing.
                if (d > 1e-5f && d < smallest)
                    smallest = d;
            }
            forces[k] = force;
        }
        benchmark::DoNotOptimize(smallest);
    }
}
BENCHMARK(BM_RepulsionRound_Nanoflann)->Unit(benchmark::kMillisecond);
#endif

void BM_StratifiedSampling(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    // Set here too, because a filtered run may start this benchmark without samples() having been
    // called.
    kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
    // The radius of a disc with one sample's share of the area: pi cancels, leaving the square
    // root of 4 / 200,000, about 0.00447.
    const float radius = std::sqrt(4 * 3.14159265f / kSamples / 3.14159265f);
    long made = 0;
    for (auto _ : state)
    {
        kyvPoints points;
        sphere().make_point_sampling(radius, kSamples, points);
        made += points.number_of_points;
        // The sampling hands its three arrays to the caller. Without these calls each pass would
        // leak them, and their cost is part of the time.
        kyv_free(points.positions);
        kyv_free(points.normals);
        kyv_free(points.areas);
    }
    // Divides the points made over all iterations by the measured time.
    state.counters["points/s"] = benchmark::Counter(double(made), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StratifiedSampling)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
