/*
 * Checks a mesh class's edge neighbours, its walks around a vertex, its consistency report and its
 * merging of duplicate vertices. Two slow reference routines, one for neighbour codes and one for
 * merging, give the expected answers for random input. Smaller hand-made meshes pin down exact
 * numbers, messages and renumbering. The random tests build a mesh through set_geometry, run the
 * fast method on it and compare whole arrays, with colours and materials serving as tags that show
 * where each vertex or triangle came from. Neighbours have to be built before the walks, and
 * before check() can judge a mesh.
 */
#include "MeshTestSupport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

using namespace meshtest;

namespace
{
class Neighbors : public LeakCheckedTest
{
};

// Codes found the slow way: for each edge, the other triangle that runs it backwards.
std::vector<int> brute_force_neighbors(const kyvTrimesh& m)
{
    // An edge keeps -1 when no other triangle runs it backwards, which is how borders and holes
    // show up in the result.
    std::vector<int> codes(3 * m.number_of_triangles, -1);
    for (int t = 0; t < m.number_of_triangles; ++t)
        for (int e = 0; e < 3; ++e)
        {
            // Edge e runs from corner e to the next corner, wrapping round, so edge 2 goes from
            // corner 2 back to corner 0.
            int a = m.triangles[3 * t + e], b = m.triangles[3 * t + (e + 1) % 3];
            // The search does not stop at a match, so if several triangles ran the edge backwards
            // the highest numbered one would win. The test on f != t keeps a triangle from being
            // its own neighbour.
            for (int f = 0; f < m.number_of_triangles; ++f)
                for (int l = 0; l < 3 && f != t; ++l)
                    if (m.triangles[3 * f + l] == b && m.triangles[3 * f + (l + 1) % 3] == a)
                        codes[3 * t + e] = 4 * f + l;
        }
    // A code packs the triangle and its edge as 4 * f + l: edge 2 of triangle 5 gives 22, and 22
    // >> 2 and 22 & 3 give back 5 and 2.
    return codes;
}

// A grid (or a fan whose centre has a high valence) with holes punched in it, its vertices
// renumbered, triangles shuffled and corners rotated.
void make_random_mesh(kyvTrimesh& mesh, std::mt19937& random, bool wide_fan = false)
{
    kyvTrimesh grid;
    if (wide_fan)
    {
        // A fan of 100 triangles inside a ring of 100 more that do not touch its centre.
        kyvTrimesh fan;
        make_fan(fan, 100);
        std::vector<kyvVectorf> v = positions(fan);
        std::vector<int> t = corners(fan.triangles, fan);
        for (int i = 0; i < 100; ++i)
        {
            // Outer vertex 101 + i is rim vertex 1 + i moved out to twice its coordinates, so the
            // vertex numbering runs centre 0, rim 1 to 100, outer ring 101 to 200.
            v.push_back(v[1 + i] * 2.0f);
            // Each outer triangle stands on one rim edge. The modulo closes the ring: i = 99 gives
            // corners 100, 1 and 200.
            t.insert(t.end(), {1 + i, 1 + (i + 1) % 100, 101 + i});
        }
        set_geometry(grid, v, t);
    }
    else
        make_grid(grid, 6);
    std::vector<int> relabel(grid.number_of_vertices);
    for (int i = 0; i < grid.number_of_vertices; ++i)
        relabel[i] = i;
    // The shuffled array is a permutation: old vertex i becomes relabel[i]. Positions and corners
    // both go through it, so the shape stays the same while the numbering loses its order.
    std::shuffle(relabel.begin(), relabel.end(), random);
    std::vector<kyvVectorf> v(grid.number_of_vertices);
    for (int i = 0; i < grid.number_of_vertices; ++i)
        v[relabel[i]] = grid.vertices[i];
    std::vector<std::vector<int>> tris;
    for (int t = 0; t < grid.number_of_triangles; ++t)
    {
        // About one triangle in five is left out, which opens borders inside the mesh and may
        // leave vertices that no triangle uses.
        if (random() % 5 == 0)
            continue;
        std::vector<int> tri = {relabel[grid.triangles[3 * t]], relabel[grid.triangles[3 * t + 1]],
                                relabel[grid.triangles[3 * t + 2]]};
        // Rotating keeps the winding but changes which edge number each side gets: {4, 7, 2}
        // turned by one is {7, 2, 4}. Swapping two corners instead would flip the triangle and
        // spoil the neighbour search.
        std::rotate(tri.begin(), tri.begin() + random() % 3, tri.end());
        tris.push_back(tri);
    }
    std::shuffle(tris.begin(), tris.end(), random);
    std::vector<int> flat;
    for (const auto& tri : tris)
        flat.insert(flat.end(), tri.begin(), tri.end());
    set_geometry(mesh, v, flat);
}
// Duplicate removal the slow way: a vertex merges into the highest earlier vertex within
// eps on every axis that has not merged itself; non-finite vertices never merge. Gives the
// old vertex filling each new slot (the highest one mapped to it), and the mapped corners
// and old numbers of the triangles left with three distinct vertices.
struct MergeResult
{
    std::vector<int> source, corners, kept;
};

// Vertices are taken in ascending order, so everything a vertex could merge into has been settled
// before it. Distances are measured to the original position of the earlier vertex, even though a
// later one may end up filling its slot.
MergeResult brute_force_merge(const std::vector<kyvVectorf>& v, const std::vector<int>& tris,
                              float eps)
{
    const int n = static_cast<int>(v.size());
    auto finite = [&](int i)
    { return std::isfinite(v[i].x) && std::isfinite(v[i].y) && std::isfinite(v[i].z); };
    // The comparison is strict, so with eps 0 not even exact copies merge.
    auto within = [&](int a, int b)
    {
        return std::fabs(v[a].x - v[b].x) < eps && std::fabs(v[a].y - v[b].y) < eps &&
               std::fabs(v[a].z - v[b].z) < eps;
    };
    // An entry of -1 marks a vertex that stands for itself. Only such vertices can receive others,
    // so there are no chains to follow.
    std::vector<int> merged_into(n, -1), map(n);
    MergeResult r;
    for (int p = 0; p < n; ++p)
    {
        // Running downwards makes the first hit the highest candidate. With eps 0.01 and x = 0,
        // 0.008, 0.016, vertex 1 merges into 0; vertex 2 then stays, because vertex 1 no longer
        // counts and vertex 0 is 0.016 away.
        for (int s = p - 1; s >= 0 && finite(p); --s)
            if (finite(s) && merged_into[s] < 0 && within(s, p))
            {
                merged_into[p] = s;
                break;
            }
        // The target has a lower number, so its slot is already known. A vertex that did not merge
        // opens the next free slot.
        map[p] = merged_into[p] >= 0 ? map[merged_into[p]] : static_cast<int>(r.source.size());
        if (merged_into[p] < 0)
            r.source.push_back(p);
        // Later members of a slot overwrite earlier ones, which leaves the highest old vertex as
        // its source. The push above has to come first so that a new slot exists to write to.
        r.source[map[p]] = p;
    }
    for (size_t t = 0; 3 * t < tris.size(); ++t)
    {
        const int a = map[tris[3 * t]], b = map[tris[3 * t + 1]], c = map[tris[3 * t + 2]];
        // Triangles that named a vertex twice from the start are dropped here too, not just those
        // collapsed by merging.
        if (a != b && b != c && a != c)
        {
            r.corners.insert(r.corners.end(), {a, b, c});
            r.kept.push_back(static_cast<int>(t));
        }
    }
    return r;
}

} // namespace

TEST_F(Neighbors, VertexTriangleListsAreAscending)
{
    TrimeshAccess fan;
    make_fan(fan, 5);
    int* counts = nullptr;
    int** lists = nullptr;
    fan.build_vertex_triangle_list(counts, lists);
    ASSERT_TRUE(counts && lists);
    EXPECT_EQ(counts[0], 5);
    EXPECT_EQ(std::vector<int>(lists[0], lists[0] + 5), (std::vector<int>{0, 1, 2, 3, 4}));
    // Rim vertex 1 is shared by the first and the last triangle of the fan, hence 0 and 4.
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(std::vector<int>(lists[1], lists[1] + 2), (std::vector<int>{0, 4}));
    // The pointer lists[0] has to be read and released before the array that holds it.
    kyv_free(lists[0]);
    kyv_free(lists);
    kyv_free(counts);
}

TEST_F(Neighbors, RandomMeshesMatchABruteForceSearch)
{
    // A fixed seed feeds all the rounds, so a failing round number can be reproduced by running
    // the test again.
    std::mt19937 random(1234);
    for (int round = 0; round < 20; ++round)
    {
        kyvTrimesh mesh;
        // Rounds 3, 7, 11, 15 and 19 use the wide fan, the others the grid.
        make_random_mesh(mesh, random, round % 4 == 3);
        mesh.build_neighbor_array();
        ASSERT_NE(mesh.neighbors, nullptr);
        EXPECT_EQ(corners(mesh.neighbors, mesh), brute_force_neighbors(mesh)) << "round " << round;
        // Dropped triangles leave plain borders, and check() has to accept those without a word.
        MessageLog log;
        mesh.check();
        EXPECT_TRUE(log.seen.empty()) << "round " << round;
    }
}

TEST_F(Neighbors, WalksGoAroundClosedAndOpenVertices)
{
    MessageLog log;
    TrimeshAccess octahedron;
    make_octahedron(octahedron);
    octahedron.build_neighbor_array();
    int out[16];
    // Vertex 4 (top) sits in triangles 0..3.
    int n = octahedron.locate_triangle_vertex_neighbors(0, 1, out, 16);
    ASSERT_EQ(n, 4);
    std::set<int> around;
    for (int i = 0; i < n; ++i)
    {
        // The walk returns neighbour codes: the triangle is in the upper bits, the edge in the low
        // two.
        const int f = out[i] >> 2, k = out[i] & 3;
        around.insert(f);
        // Edge k joins corners k and k + 1, so one of its two ends must be vertex 4 if the walk
        // stayed around that vertex.
        EXPECT_TRUE(octahedron.triangles[3 * f + k] == 4 ||
                    octahedron.triangles[3 * f + (k + 1) % 3] == 4);
    }
    EXPECT_EQ(around, (std::set<int>{0, 1, 2, 3}));

    int flag = 0;
    n = octahedron.locate_neighbor_vertices(0, 1, out, 16, flag);
    EXPECT_EQ(flag, 0); // triangle 0 is the lowest around vertex 4
    EXPECT_EQ(std::set<int>(out, out + n), (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(n, 4);
    // Cleared first so that a 1 can only come from the next call. It starts in triangle 2, which
    // is not the lowest around vertex 4, and so the flag gets raised.
    flag = 0;
    octahedron.locate_neighbor_vertices2(2, 1, out, 16, flag);
    EXPECT_EQ(flag, 1);

    // On the fan's border: vertex 1 lies in triangles 0 and 5 only.
    TrimeshAccess fan;
    make_fan(fan, 6);
    fan.build_neighbor_array();
    n = fan.locate_triangle_vertex_neighbors(0, 2, out, 16);
    EXPECT_EQ(n, 2);
    flag = 0;
    n = fan.locate_neighbor_vertices(0, 2, out, 16, flag);
    EXPECT_EQ(flag, 0);
    // At a border there is one more neighbour vertex than there are triangles: two triangles
    // around vertex 1 give the centre 0 and the rim vertices 2 and 6.
    EXPECT_EQ(std::set<int>(out, out + n), (std::set<int>{0, 2, 6}));
    EXPECT_EQ(n, 3);
    // The buffer is declared to hold just 3 entries, so the walk must stop there and report it
    // rather than write all six.
    n = fan.locate_neighbor_vertices(0, 0, out, 3, flag); // the centre has six
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(log.contains("Got 3 neighbor vertices!!"));
}

TEST_F(Neighbors, CheckReportsAFlippedTriangleAndDegenerateOnes)
{
    kyvTrimesh mesh;
    make_octahedron(mesh);
    // Exchanging two corners reverses all three edges of triangle 0, so they now run the same way
    // as in the adjoining triangles.
    std::swap(mesh.triangles[1], mesh.triangles[2]); // triangle 0 turned over
    mesh.build_neighbor_array();
    MessageLog log;
    mesh.check();
    EXPECT_TRUE(log.contains("Incosistent edge orientation or assignment!"));
    // The blank after each number keeps "neighbor 1 " from matching a longer number that begins
    // with 1.
    for (const char* pair : {"neighbor 1 ", "neighbor 3 ", "neighbor 4 "})
        EXPECT_TRUE(log.contains(pair)) << pair;

    kyvTrimesh bare;
    make_octahedron(bare);
    log.seen.clear();
    bare.check();
    EXPECT_TRUE(log.contains("Need neighbors to check mesh consistency"));
    // Repeating corner 0 as corner 2 turns triangle 0 into 0 4 0, the triple that the message has
    // to quote.
    bare.triangles[2] = bare.triangles[0];
    bare.build_neighbor_array();
    bare.check();
    EXPECT_TRUE(log.contains("Ack! Triangle 0 has vertices 0 4 0"));
}

TEST_F(Neighbors, DuplicatesMergeWhereverBinBordersFall)
{
    // The cube as a triangle soup: 36 vertices, each carrying its position's colour.
    kyvTrimesh cube;
    make_cube(cube);
    std::vector<kyvVectorf> soup, colours;
    std::vector<int> tris;
    std::vector<unsigned short> materials;
    for (int c = 0; c < 36; ++c)
    {
        kyvVectorf p = cube.vertices[cube.triangles[c]];
        // Copies a hair apart, so the bin borders fall between some of them.
        p.x += (c % 3) * 1e-6f;
        soup.push_back(p);
        // The colour is taken from y and z alone, as x is nudged by up to 2e-6 and copies of one
        // corner must agree exactly in colour.
        colours.push_back(kyvVectorf(p.y, p.z, 0));
        tris.push_back(c);
    }
    for (int t = 0; t < 12; ++t)
        materials.push_back(static_cast<unsigned short>(t));
    // The counts run from a single bin to far more bins than vertices; the result may not depend
    // on them.
    for (int bins : {1, 2, 3, 7, 100, 100000})
    {
        kyvTrimesh mesh;
        set_geometry(mesh, soup, tris);
        mesh.vcolors = kyv_copy(colours);
        mesh.triangle_mat = kyv_copy(materials);
        mesh.remove_duplicate_vertices(bins, 1e-4f);
        ASSERT_EQ(mesh.number_of_vertices, 8) << bins;
        ASSERT_EQ(mesh.number_of_triangles, 12) << bins;
        EXPECT_NEAR(mesh.mesh_area(), 6.0f, 1e-4f);
        for (int v = 0; v < 8; ++v)
            EXPECT_EQ(mesh.vcolors[v], kyvVectorf(mesh.vertices[v].y, mesh.vertices[v].z, 0));
        // No triangle collapses, so every material must still sit at its old index.
        for (int t = 0; t < 12; ++t)
            EXPECT_EQ(mesh.triangle_mat[t], t);
    }
}

TEST_F(Neighbors, DuplicateRemovalMatchesABruteForceMerge)
{
    // Clusters of copies jittered around eps, so that merges chain and compete across cell
    // borders, with exact copies, signed zeros and non-finite vertices mixed in; some sets
    // are flat along an axis or far from the origin.
    struct Case
    {
        int bins;
        float eps;
        kyvVectorf offset;
        bool flat;
    };
    // With eps 0 the finite vertices all land on the origin and still none may merge. With eps
    // 1e30 the coordinates reach nearly 1e31, which a float holds although their squares would
    // overflow.
    const Case cases[] = {{1, 0.01f, {0, 0, 0}, false},          {3, 0.01f, {0, 0, 0}, false},
                          {64, 0.01f, {0, 0, 0}, true},          {1 << 16, 0.01f, {0, 0, 0}, false},
                          {1000, 0.003f, {1000, -50, 3}, false}, {1 << 16, 0.02f, {0, 0, 0}, true},
                          {100, 0.0f, {0, 0, 0}, false},         {100, 1e30f, {0, 0, 0}, false}};
    std::mt19937 random(99);
    for (const Case& c : cases)
    {
        // Lattice points lie 1.5 eps apart and jitter reaches 1.2 eps either way. Two vertices
        // from one lattice point can thus be up to 2.4 eps apart, while vertices from adjoining
        // points can fall within eps.
        std::uniform_real_distribution<float> cell(0, 6), jitter(-1.2f * c.eps, 1.2f * c.eps);
        std::vector<kyvVectorf> v;
        for (int i = 0; i < 600; ++i)
        {
            // Of the 20 kinds, 0 to 5 repeat an earlier vertex, 6 gives signed zeros and 7 a
            // non-finite y. A repeat can also pick a non-finite vertex.
            const unsigned kind = random() % 20;
            kyvVectorf p;
            if (kind < 6 && !v.empty())
                p = v[random() % v.size()]; // an exact copy
            else
            {
                p = kyvVectorf(std::floor(cell(random)), std::floor(cell(random)),
                               std::floor(cell(random)));
                p = kyvVectorf(p.x * 1.5f * c.eps + jitter(random),
                               p.y * 1.5f * c.eps + jitter(random),
                               p.z * 1.5f * c.eps + jitter(random));
                p = kyvVectorf(p.x + c.offset.x, p.y + c.offset.y, p.z + c.offset.z);
            }
            if (kind == 6)
                p = kyvVectorf(-0.0f, 0.0f, -0.0f);
            if (kind == 7)
                p.y = (random() % 2) ? NAN : INFINITY;
            if (c.flat)
                p.x = 7;
            v.push_back(p);
        }
        std::vector<int> tris;
        for (int t = 0; t < 900; ++t)
            tris.push_back(static_cast<int>(random() % v.size()));
        std::vector<kyvVectorf> ids;
        std::vector<unsigned short> materials;
        // The red value of each colour is the vertex's old number, exact in a float at this size,
        // so the merged mesh reveals which vertex filled each slot.
        for (size_t i = 0; i < v.size(); ++i)
            ids.push_back(kyvVectorf(float(i), 0, 0));
        for (int t = 0; t < 300; ++t)
            materials.push_back(static_cast<unsigned short>(t));

        kyvTrimesh mesh;
        set_geometry(mesh, v, tris);
        mesh.vcolors = kyv_copy(ids);
        mesh.triangle_mat = kyv_copy(materials);
        mesh.remove_duplicate_vertices(c.bins, c.eps);
        const MergeResult expected = brute_force_merge(v, tris, c.eps);
        SCOPED_TRACE(testing::Message() << "bins " << c.bins << " eps " << c.eps);
        ASSERT_EQ(mesh.number_of_vertices, static_cast<int>(expected.source.size()));
        ASSERT_EQ(mesh.number_of_triangles, static_cast<int>(expected.kept.size()));
        std::vector<int> source, materials_kept;
        for (int i = 0; i < mesh.number_of_vertices; ++i)
            source.push_back(static_cast<int>(mesh.vcolors[i].x));
        for (int t = 0; t < mesh.number_of_triangles; ++t)
            materials_kept.push_back(mesh.triangle_mat[t]);
        EXPECT_EQ(source, expected.source);
        EXPECT_EQ(std::vector<int>(mesh.triangles, mesh.triangles + 3 * mesh.number_of_triangles),
                  expected.corners);
        EXPECT_EQ(materials_kept, expected.kept);
        std::vector<kyvVectorf> positions;
        for (int s : expected.source)
            positions.push_back(v[s]);
        // Comparing bytes tells -0 from +0 and lets a NaN match its own copy, neither of which
        // comparing values would do.
        EXPECT_EQ(
            0, std::memcmp(mesh.vertices, positions.data(), positions.size() * sizeof(kyvVectorf)));
    }
}

TEST_F(Neighbors, DuplicateRemovalKeepsEveryPointOfALargeGrid)
{
    // Enough distinct points that the work tables must grow: a shuffled 40 x 40 x 40 grid,
    // then copies of a third of its points (exact or a little off) in random order, each
    // naming its point in a triangle with two grid neighbours.
    const int n = 40, points = n * n * n;
    std::mt19937 random(7);
    std::vector<int> order(points);
    for (int i = 0; i < points; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    // Point number g counts along x first, then y, then z: 1699 lies at (19, 2, 1).
    auto at = [&](int g) { return kyvVectorf(float(g % n), float(g / n % n), float(g / (n * n))); };
    std::vector<kyvVectorf> v;
    for (int g : order)
        v.push_back(at(g));
    std::vector<int> copied, tris;
    // A copy moves by at most 0.3 per axis, within eps 0.5 of its own point but still about 0.7
    // from the next one, so there is just one vertex it can join.
    std::uniform_real_distribution<float> off(-0.3f, 0.3f);
    for (int i = 0; i < points; i += 3)
    {
        const int g = order[i];
        kyvVectorf p = at(g);
        if (random() % 2)
            p = kyvVectorf(p.x + off(random), p.y + off(random), p.z + off(random));
        copied.push_back(g);
        // The first corner is the number the copy gets from the push below, so the order of these
        // two steps matters. The modulo covers the last round, i = 63999, whose other corners are
        // 0 and 1.
        tris.insert(tris.end(), {static_cast<int>(v.size()), (i + 1) % points, (i + 2) % points});
        v.push_back(p);
    }
    for (int bins : {7, 1 << 16})
    {
        kyvTrimesh mesh;
        set_geometry(mesh, v, tris);
        mesh.remove_duplicate_vertices(bins, 0.5f);
        ASSERT_EQ(mesh.number_of_vertices, points) << bins;
        ASSERT_EQ(mesh.number_of_triangles, static_cast<int>(copied.size())) << bins;
        // Copy t was made from vertex 3 * t. The 64000 grid vertices come first and never merge
        // with each other, so they keep their numbers.
        for (size_t t = 0; t < copied.size(); ++t)
        {
            // The copy became its grid point, now at the copy's position (the higher vertex).
            EXPECT_EQ(mesh.triangles[3 * t], 3 * static_cast<int>(t)) << bins;
            expect_near(mesh.vertices[mesh.triangles[3 * t]], at(copied[t]), 0.31f);
        }
    }
}

TEST_F(Neighbors, DuplicateRemovalDropsCollapsedTrianglesAndKeepsNaNs)
{
    kyvTrimesh mesh;
    // A flat strip (all x = 0): two vertices coincide, one triangle collapses; a NaN stays.
    set_geometry(mesh,
                 {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 2, 2}, {NAN, 0, 0}, {NAN, 0, 0}},
                 {0, 1, 2, 1, 3, 4, 2, 4, 5, 2, 5, 6});
    mesh.triangle_mat = kyv_copy(std::vector<unsigned short>{10, 11, 12, 13});
    mesh.remove_duplicate_vertices(1000, 1e-3f);
    // Vertices 1 and 3 merge, leaving 6 of 7. The two NaN vertices stay apart although they are
    // alike.
    EXPECT_EQ(mesh.number_of_vertices, 6);
    ASSERT_EQ(mesh.number_of_triangles, 3);
    EXPECT_EQ(std::vector<unsigned short>(mesh.triangle_mat, mesh.triangle_mat + 3),
              (std::vector<unsigned short>{10, 12, 13}));

    kyvTrimesh spread;
    // Vertices 1 and 4 are used by no triangle. Once they go, old vertices 0, 2, 3 become 0, 1, 2,
    // and the corners 0, 3, 2 read 0, 2, 1.
    set_geometry(spread, {{0, 0, 0}, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}, {0, 3, 2});
    spread.vcolors =
        kyv_copy(std::vector<kyvVectorf>{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    MessageLog log;
    spread.remove_unconnected_vertices();
    EXPECT_TRUE(log.contains("Found 2 unconnected vertices"));
    ASSERT_EQ(spread.number_of_vertices, 3);
    EXPECT_EQ(corners(spread.triangles, spread), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(spread.vcolors[2], kyvVectorf(3, 3, 3));
    EXPECT_EQ(spread.vertices[2], kyvVectorf(0, 1, 0));
}
