// Ray-intersection tree: build, closest-hit and any-hit times over a ~1M-triangle displaced
// sphere and 1M incoherent rays (from a surrounding sphere through the interior, with reaches
// that end before or after the surface), for the cost-guided (4) and the naive (1) builds,
// beside Embree 3 on one thread answering the same rays; and the share of rays on which the
// two agree (hit or not, and the distance within 1e-4 relative).
// Threads: ours and Embree (a device made with "threads=1") build and trace on one thread;
// each row's label says so.
#include "BenchThreads.h"
#include "meshlib/RandomSource.h"
#include "meshlib/kyvTrimesh.h"
#include "meshlib/tests/SphereShape.h"
#include "meshlib/triangle_bsp.h"
#include "platform/kyvrender/kyvMessages.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#ifdef RAYTREE_BENCH_EMBREE
#include <embree3/rtcore.h>
#endif

namespace
{

constexpr int kRays = 1000000;

// Both trees answer the same float values: to_kyv and to_embree each copy a BenchRay into their
// own ray type. The direction has unit length, so reach is a length in the mesh's units.
struct BenchRay
{
    float origin[3], direction[3], reach;
};

// 500 stacks of 1000 slices (998,000 triangles), displaced along the radius by a wave.
kyvTrimesh& mesh()
{
    // Made on the first call and kept for the life of the process, because the cached trees are
    // built from its address.
    static kyvTrimesh* m = []
    {
        kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
        meshtest::SphereData s = meshtest::make_uv_sphere(500, 1000);
        // Each sine is at most 1 in size, so the factor stays within 0.95 to 1.05, and so does the
        // radius of the displaced unit sphere.
        for (auto& v : s.vertices)
            v = v * (1 + 0.05f * std::sin(23 * v.x) * std::sin(19 * v.y) * std::sin(17 * v.z));
        auto* out = new kyvTrimesh;
        meshtest::fill_mesh(*out, s);
        return out;
    }();
    return *m;
}

const std::vector<BenchRay>& rays()
{
    static const std::vector<BenchRay> r = []
    {
        // The fixed seed repeats the same rays from run to run, which keeps timings and hit shares
        // comparable.
        kyvgeo::seed_random(7);
        auto rnd = [](double lo, double hi) { return lo + (hi - lo) * kyvgeo::draw_random(); };
        std::vector<BenchRay> out(kRays);
        for (BenchRay& ray : out)
        {
            // A random point of the cube is pushed out to radius 2, so the ray starts outside the
            // surface, which reaches 1.05 at most.
            kyvVector from(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1));
            from = from / from.length() * 2.0;
            // The target lies in a cube whose corners are 1.39 from the centre, beyond the
            // surface, so some rays can pass the sphere by altogether.
            const kyvVector to(rnd(-0.8, 0.8), rnd(-0.8, 0.8), rnd(-0.8, 0.8));
            kyvVector d = to - from;
            d = d / d.length();
            for (int a = 0; a < 3; ++a)
            {
                ray.origin[a] = float(from[a]);
                ray.direction[a] = float(d[a]);
            }
            // From radius 2 the surface is at least 0.95 away, so a ray with a reach of 0.5 to
            // 0.95 must miss. That is 0.45 of a range of 2.5, or about 18% of the rays.
            ray.reach = float(rnd(0.5, 3.0));
        }
        return out;
    }();
    return r;
}

// Makes a fresh ray for one query, since intersect writes its results into the ray it is given. A
// kind of 0 asks for the closest hit and 16 for any hit.
kyvRay to_kyv(const BenchRay& r, int kind)
{
    kyvRay ray;
    for (int a = 0; a < 3; ++a)
    {
        ray.origin[a] = r.origin[a];
        ray.direction[a] = r.direction[a];
    }
    // The distance goes in as the furthest length to search and comes back from a closest hit as
    // the distance of that hit, which BM_Agreement reads.
    ray.distance = r.reach;
    ray.kind = kind;
    return ray;
}

// The last constructor argument is the build method, after the depth and the leaf size. A method
// other than 4 gets the naive build.
std::unique_ptr<triangle_bsp> our_tree(int method)
{
    // Depths and leaf sizes that answered fastest here for each method.
    auto tree = method == 4 ? std::make_unique<triangle_bsp>(30, 8, 4)
                            : std::make_unique<triangle_bsp>(26, 8, 1);
    tree->build(&mesh());
    return tree;
}

triangle_bsp& cached_tree(int method)
{
    // The method is the index, so it must lie in 0 to 4. The first request for a method builds its
    // tree and later ones reuse it.
    static std::unique_ptr<triangle_bsp> trees[5];
    if (!trees[method])
        trees[method] = our_tree(method);
    return *trees[method];
}

void BM_BuildOurs(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    // Makes the mesh before the loop; otherwise the first timed build would include generating it.
    // The loop itself times the build and also the tree's destruction, as the temporary dies
    // within the statement.
    mesh();
    for (auto _ : state)
        benchmark::DoNotOptimize(our_tree(int(state.range(0))));
}
BENCHMARK(BM_BuildOurs)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void query_ours(benchmark::State& state, int kind)
{
    // Tree and rays are fetched ahead of the loop, which keeps their construction out of the query
    // times.
    const triangle_bsp& tree = cached_tree(int(state.range(0)));
    const auto& all = rays();
    long hits = 0, tests = 0;
    for (auto _ : state)
        for (const BenchRay& r : all)
        {
            // The copy is inside the timed loop, as to_embree is on the other side, so both pay
            // for converting each ray.
            kyvRay ray = to_kyv(r, kind);
            hits += tree.intersect(ray);
            tests += ray.tests;
        }
    // The sums run over all iterations, so they are divided by iterations times rays: 2 passes
    // over 1,000,000 rays give 2,000,000 queries.
    state.counters["hit_share"] = double(hits) / double(state.iterations() * all.size());
    state.counters["tests_per_ray"] = double(tests) / double(state.iterations() * all.size());
    state.SetItemsProcessed(state.iterations() * all.size());
}

void BM_ClosestOurs(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    query_ours(state, 0);
}
BENCHMARK(BM_ClosestOurs)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AnyOurs(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    query_ours(state, 16);
}
BENCHMARK(BM_AnyOurs)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef RAYTREE_BENCH_EMBREE
// Owns one Embree device and one committed scene holding a copy of the mesh. The device is a
// member initialiser because the constructor body already needs it.
struct EmbreeScene
{
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene scene = nullptr;
    EmbreeScene()
    {
        const kyvTrimesh& m = mesh();
        scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree allocates this buffer and the geometry owns it. The stride of three floats
        // matches the packed x, y, z written below.
        auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                              RTC_FORMAT_FLOAT3, 3 * sizeof(float),
                                                              size_t(m.number_of_vertices)));
        for (int i = 0; i < m.number_of_vertices; ++i)
            for (int a = 0; a < 3; ++a)
                v[3 * i + a] = m.vertices[i][a];
        auto* t = static_cast<unsigned*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                    3 * sizeof(unsigned), size_t(m.number_of_triangles)));
        for (int i = 0; i < 3 * m.number_of_triangles; ++i)
            t[i] = unsigned(m.triangles[i]);
        // The order matters: the buffers are filled before the geometry is committed, and the
        // geometry is attached before the scene is committed, which is the step that builds the
        // tree.
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        // The scene keeps its own reference once the geometry is attached, so the local one can
        // go.
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
    }
    ~EmbreeScene()
    {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
};

EmbreeScene& embree()
{
    static EmbreeScene* scene = new EmbreeScene;
    return *scene;
}

RTCRayHit to_embree(const BenchRay& r)
{
    RTCRayHit h{};
    h.ray.org_x = r.origin[0];
    h.ray.org_y = r.origin[1];
    h.ray.org_z = r.origin[2];
    h.ray.dir_x = r.direction[0];
    h.ray.dir_y = r.direction[1];
    h.ray.dir_z = r.direction[2];
    // Skips hits right at the origin. The origins lie at least 0.95 from the surface, so this cuts
    // off no hit here.
    h.ray.tnear = 1e-5f;
    h.ray.tfar = r.reach;
    h.ray.mask = ~0u;
    // Embree writes geomID only on a hit, so it must start out invalid for the callers to
    // recognise a miss.
    h.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    return h;
}

void BM_BuildEmbree(benchmark::State& state)
{
    bench_threads::Label(state, "Embree, 1 thread");
    mesh();
    for (auto _ : state)
    {
        // Each pass makes a device, copies the mesh into Embree's buffers, commits the scene and
        // releases everything again, all inside the timing.
        EmbreeScene scene;
        benchmark::DoNotOptimize(scene.scene);
    }
}
BENCHMARK(BM_BuildEmbree)->Unit(benchmark::kMillisecond)->Iterations(2);

// Answers every ray with `query` (true on a hit) and reports the share of hits.
template <typename Query> void query_embree(benchmark::State& state, Query query)
{
    RTCScene scene = embree().scene;
    const auto& all = rays();
    long hits = 0;
    for (auto _ : state)
        for (const BenchRay& r : all)
        {
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            hits += query(scene, context, r);
        }
    state.counters["hit_share"] = double(hits) / double(state.iterations() * all.size());
    state.SetItemsProcessed(state.iterations() * all.size());
}

void BM_ClosestEmbree(benchmark::State& state)
{
    bench_threads::Label(state, "Embree, 1 thread");
    query_embree(state,
                 [](RTCScene scene, RTCIntersectContext& context, const BenchRay& r)
                 {
                     RTCRayHit h = to_embree(r);
                     rtcIntersect1(scene, &context, &h);
                     return h.hit.geomID != RTC_INVALID_GEOMETRY_ID;
                 });
}
BENCHMARK(BM_ClosestEmbree)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AnyEmbree(benchmark::State& state)
{
    bench_threads::Label(state, "Embree, 1 thread");
    query_embree(state,
                 [](RTCScene scene, RTCIntersectContext& context, const BenchRay& r)
                 {
                     // An occlusion query takes the bare ray without the hit record, so only that
                     // part of the converted ray is kept.
                     RTCRay ray = to_embree(r).ray;
                     rtcOccluded1(scene, &context, &ray);
                     return ray.tfar < 0; // Embree marks an occluded ray with tfar = -inf
                 });
}
BENCHMARK(BM_AnyEmbree)->Unit(benchmark::kMillisecond)->Iterations(2);

// Shares of rays on which the tree (method 4) and Embree agree.
void BM_Agreement(benchmark::State& state)
{
    const triangle_bsp& tree = cached_tree(4);
    RTCScene scene = embree().scene;
    const auto& all = rays();
    long same_hit = 0, same_distance = 0, same_any = 0;
    for (auto _ : state)
        for (const BenchRay& r : all)
        {
            kyvRay ours = to_kyv(r, 0);
            const bool hit = tree.intersect(ours);
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            RTCRayHit h = to_embree(r);
            rtcIntersect1(scene, &context, &h);
            const bool peer_hit = h.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            same_hit += hit == peer_hit;
            // Two misses count as the same distance. Two hits must lie within the tolerance: at a
            // distance of 2.0 they may differ by 0.0002. The share can therefore not exceed
            // same_hit.
            same_distance += hit == peer_hit &&
                             (!hit || std::fabs(ours.distance - h.ray.tfar) <= 1e-4 * h.ray.tfar);
            // The closest-hit query may have shortened the first ray, so the any-hit query starts
            // from a new one with the full reach.
            kyvRay any = to_kyv(r, 16);
            RTCRay occluded = to_embree(r).ray;
            rtcInitIntersectContext(&context);
            rtcOccluded1(scene, &context, &occluded);
            // Only the yes or no is compared, because an any-hit query may stop at a different
            // triangle in each tree.
            same_any += tree.intersect(any) == (occluded.tfar < 0);
        }
    const double n = double(state.iterations() * all.size());
    state.counters["same_hit"] = double(same_hit) / n;
    state.counters["same_distance"] = double(same_distance) / n;
    state.counters["same_any_hit"] = double(same_any) / n;
}
BENCHMARK(BM_Agreement)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

BENCHMARK_MAIN();
