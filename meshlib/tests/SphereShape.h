/*
 * Builds a test sphere in two steps: make_uv_sphere lays out positions and indices in plain
 * vectors, and fill_mesh copies them into a kyvTrimesh. Callers may alter the vectors in between.
 * The index arithmetic relies on the vertex order: north pole, rings from north to south, south
 * pole.
 */
#pragma once
// A closed UV sphere of radius 1 for tests and benchmarks: one vertex per pole and `stacks - 1`
// rings of `slices` vertices, outward under the library's orientation ((v2 - v0) x (v1 - v0)).
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMemory.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace meshtest
{

struct SphereData
{
    std::vector<kyvVectorf> vertices;
    std::vector<int> triangles;
};

// Needs stacks of at least 2, since both caps index a ring. The result has 2 * slices * (stacks -
// 1) triangles: 12 stacks of 24 slices give 266 vertices and 528 triangles.
inline SphereData make_uv_sphere(int stacks, int slices)
{
    SphereData s;
    const double pi = 3.14159265358979323846;
    s.vertices.push_back(kyvVectorf(0, 0, 1));
    for (int i = 1; i < stacks; ++i)
        for (int j = 0; j < slices; ++j)
        {
            const double theta = pi * i / stacks, phi = 2 * pi * j / slices;
            s.vertices.push_back(kyvVectorf(float(std::sin(theta) * std::cos(phi)),
                                            float(std::sin(theta) * std::sin(phi)),
                                            float(std::cos(theta))));
        }
    s.vertices.push_back(kyvVectorf(0, 0, -1));
    const int south = static_cast<int>(s.vertices.size()) - 1;
    // The modulo closes the seam: with 24 slices, ring(1, 24) is 1, the same vertex as ring(1, 0).
    auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
    // Takes corners counter-clockwise as seen from outside; storing the last two swapped turns the
    // library's normal outward.
    auto add = [&](int a, int b, int c) { s.triangles.insert(s.triangles.end(), {a, c, b}); };
    for (int j = 0; j < slices; ++j)
        add(0, ring(1, j), ring(1, j + 1));
    for (int i = 1; i + 1 < stacks; ++i)
        for (int j = 0; j < slices; ++j)
        {
            add(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            add(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    for (int j = 0; j < slices; ++j)
        add(south, ring(stacks - 1, j + 1), ring(stacks - 1, j));
    return s;
}

// Replaces the mesh by the sphere's vertices and triangles (renderer-allocated).
inline void fill_mesh(kyvTrimesh& mesh, const SphereData& s)
{
    mesh = kyvTrimesh();
    mesh.number_of_vertices = static_cast<int>(s.vertices.size());
    mesh.number_of_triangles = static_cast<int>(s.triangles.size() / 3);
    mesh.vertices = static_cast<kyvVectorf*>(kyv_malloc(s.vertices.size() * sizeof(kyvVectorf)));
    mesh.triangles = static_cast<int*>(kyv_malloc(s.triangles.size() * sizeof(int)));
    std::memcpy(mesh.vertices, s.vertices.data(), s.vertices.size() * sizeof(kyvVectorf));
    std::memcpy(mesh.triangles, s.triangles.data(), s.triangles.size() * sizeof(int));
}

} // namespace meshtest
