// Triangle normals, areas and the fixed test transform of kyvTrimesh.
#include "meshlib/kyvTrimesh.h"

#include "meshlib/MeshArrays.h"
#include "platform/kyvrender/kyvMessages.h"

using namespace kyvgeo;

// The third corner's edge comes first in the product, so (0,0,0), (1,0,0), (0,1,0) gives (0,0,-1).
// The result is not normalised: its length is twice the area, and edge_flip scales it itself.
void kyvTrimesh::compute_triangle_normal(int t, kyvVectorf& n) const
{
    const int* tri = triangles + 3 * t;
    const kyvVectorf& v0 = vertices[tri[0]];
    n = (vertices[tri[2]] - v0).cross(vertices[tri[1]] - v0);
    float length2 = n.length2();
    // This only warns; the short vector is still handed back. A NaN fails this comparison and is
    // caught by the next test.
    if (length2 < 1e-25f)
        kyv_warning("Parallel or tiny triangle edges (%g) for triangle %d\n", length2, t);
    if (n.has_nan())
    {
        kyv_warning("BAD normal <%f,%f,%f> for triangle %d (using 0,0,0)!!\n", n.x, n.y, n.z, t);
        n = kyvVectorf();
    }
}

// Fills the array once and keeps it, so code that changes the shape of triangles has to release it
// or update the entries, as the edge edits do. The corner order matches compute_triangle_normal,
// so both give the same direction.
void kyvTrimesh::compute_triangle_normals()
{
    if (triangle_normals)
        return;
    KyvBuffer<kyvVectorf> normals = kyv_array<kyvVectorf>(static_cast<size_t>(number_of_triangles));
    if (!normals)
    {
        kyv_error("Out of memory computing triangle normals\n");
        return;
    }
    for (int t = 0; t < number_of_triangles; ++t)
    {
        const int* tri = triangles + 3 * t;
        const kyvVectorf& v0 = vertices[tri[0]];
        kyvVectorf n = (vertices[tri[2]] - v0).cross(vertices[tri[1]] - v0);
        n.normalize();
        normals[t] = n;
    }
    // The member is set only once the array is complete; on a failed allocation it stays null.
    triangle_normals = normals.release();
}

float kyvTrimesh::triangle_area(int t) const
{
    if (t < 0 || t >= number_of_triangles)
    {
        kyv_warning("Triangle #%d is not in the valid range [0,%d]\n", t, number_of_triangles - 1);
        return 0;
    }
    const int* tri = triangles + 3 * t;
    const kyvVectorf& v0 = vertices[tri[0]];
    return 0.5f * (vertices[tri[2]] - v0).cross(vertices[tri[1]] - v0).length();
}

float kyvTrimesh::mesh_area() const
{
    float area = 0;
    for (int t = 0; t < number_of_triangles; ++t)
        area += triangle_area(t);
    return area;
}

void kyvTrimesh::test()
{
    kyvMatrix matrix;
    matrix.make_identity();
    matrix.scale(0.01, 0.01, 0.01);
    matrix.rotate(0.7853981408974249, 0.7853981408974249, 0);
    matrix.translate(0.02, 0.15, 0);
    for (int v = 0; v < number_of_vertices; ++v)
    {
        // The transform is worked out in kyvVector and narrowed to float only when stored.
        kyvVector p = matrix.transform_pos(kyvVector(vertices[v].x, vertices[v].y, vertices[v].z));
        vertices[v] =
            kyvVectorf(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    }
}

void shader_init() {}
