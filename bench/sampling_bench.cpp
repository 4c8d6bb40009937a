// Point sampling: one repulsion round (tree build, a 50-neighbour query per sample, forces)
// over 200k samples on a 640k-triangle sphere, beside nanoflann building its kd-tree over the
// same points and answering the same queries for the same forces; and stratified sampling.
#include "meshlib/RandomSource.h"
#include "meshlib/kyvTrimesh.h"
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
        const int stacks = 400, slices = 800;
        const double pi = 3.14159265358979323846;
        std::vector<kyvVectorf> v = {{0, 0, 1}};
        for (int i = 1; i < stacks; ++i)
            for (int j = 0; j < slices; ++j)
            {
                const double theta = pi * i / stacks, phi = 2 * pi * j / slices;
                v.push_back(kyvVectorf(float(std::sin(theta) * std::cos(phi)),
                                       float(std::sin(theta) * std::sin(phi)),
                                       float(std::cos(theta))));
            }
        v.push_back(kyvVectorf(0, 0, -1));
        const int south = static_cast<int>(v.size()) - 1;
        auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
        std::vector<int> t;
        auto add = [&](int a, int b, int c) { t.insert(t.end(), {a, c, b}); };
        for (int j = 0; j < slices; ++j)
        {
            add(0, ring(1, j), ring(1, j + 1));
            for (int i = 1; i + 1 < stacks; ++i)
            {
                add(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
                add(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
            }
            add(south, ring(stacks - 1, j + 1), ring(stacks - 1, j));
        }
        m->number_of_vertices = static_cast<int>(v.size());
        m->number_of_triangles = static_cast<int>(t.size() / 3);
        m->vertices = static_cast<kyvVectorf*>(kyv_malloc(v.size() * sizeof(kyvVectorf)));
        m->triangles = static_cast<int*>(kyv_malloc(t.size() * sizeof(int)));
        std::copy(v.begin(), v.end(), m->vertices);
        std::copy(t.begin(), t.end(), m->triangles);
        return m;
    }();
    return *mesh;
}

const std::vector<point_sample>& samples()
{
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
    std::vector<point_sample> s = samples();
    std::vector<kyvVectorf> forces(s.size());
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
struct SampleCloud
{
    const std::vector<point_sample>* samples;
    size_t kdtree_get_point_count() const { return samples->size(); }
    float kdtree_get_pt(size_t i, size_t dim) const { return (*samples)[i].position[int(dim)]; }
    template <class Box> bool kdtree_get_bbox(Box&) const { return false; }
};
using NanoTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, SampleCloud>,
                                        SampleCloud, 3>;

void BM_RepulsionRound_Nanoflann(benchmark::State& state)
{
    const std::vector<point_sample>& s = samples();
    std::vector<kyvVectorf> forces(s.size());
    const float radius = 2 * std::sqrt(4 * 3.14159265f / kSamples);
    SampleCloud cloud{&s};
    std::vector<unsigned> indices(49);
    std::vector<float> distances(49);
    for (auto _ : state)
    {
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
                const float d = dir.length();
                if (d > 0 && d < radius)
                    force += dir * ((radius - d) * 0.25f / d);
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
    kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
    const float radius = std::sqrt(4 * 3.14159265f / kSamples / 3.14159265f);
    long made = 0;
    for (auto _ : state)
    {
        kyvPoints points;
        sphere().make_point_sampling(radius, kSamples, points);
        made += points.number_of_points;
        kyv_free(points.positions);
        kyv_free(points.normals);
        kyv_free(points.areas);
    }
    state.counters["points/s"] = benchmark::Counter(double(made), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StratifiedSampling)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
