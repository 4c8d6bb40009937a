// kyvTrimesh's text outputs: a summary, a raw listing, Wavefront OBJ text and a scene
// description fragment, one note per line.
#include "meshlib/MeshArrays.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"

#include <algorithm>
#include <vector>

namespace
{
// The mesh arrays are passed as pointers, so a null array prints as no.
const char* yes_no(bool value)
{
    return value ? "yes" : "no";
}

// Highest material index + 1, or 0 without triangle materials.
int material_count(const kyvTrimesh& mesh)
{
    // An empty range has no largest element to read, so it is answered before max_element. The
    // result is not a count of used materials: indices 0 and 5 alone give 6.
    if (!mesh.triangle_mat || mesh.number_of_triangles <= 0)
        return 0;
    return *std::max_element(mesh.triangle_mat, mesh.triangle_mat + mesh.number_of_triangles) + 1;
}

std::vector<int> triangles_per_material(const kyvTrimesh& mesh)
{
    // Has a slot for each index below 256; triangles with a higher index are left out of the
    // counts.
    std::vector<int> counts(256, 0);
    if (mesh.triangle_mat)
        for (int t = 0; t < mesh.number_of_triangles; ++t)
            if (mesh.triangle_mat[t] < 256)
                ++counts[mesh.triangle_mat[t]];
    return counts;
}

int material_of(const kyvTrimesh& mesh, int t)
{
    // Triangles without a material fall under 0. The range check lets print_obj ask for triangle 0
    // of an empty mesh.
    return mesh.triangle_mat && t < mesh.number_of_triangles ? mesh.triangle_mat[t] : 0;
}

void group_line(const kyvTrimesh& mesh, int material)
{
    // Names are looked up only below 256; a higher index or a missing name falls back to a label
    // made from the number.
    if (material < 256 && mesh.material_names[material])
        kyv_note("g %s\n", mesh.material_names[material]);
    else
        kyv_note("g mat%d\n", material);
}
} // namespace

void kyvTrimesh::print_info()
{
    kyv_note("Mesh information:\n");
    kyv_note("Triangles: %d\n", number_of_triangles);
    kyv_note("Vertices: %d\n", number_of_vertices);
    kyv_note("Textures: %s (%d) %s\n", yes_no(uv_tex), uv_dim, uv_idx ? "(indexed)" : "");
    kyv_note("Motion vectors: %s\n", yes_no(mvec));
    kyv_note("Vertex normals: %s %s\n", yes_no(vnormals), normal_idx ? "(indexed)" : "");
    kyv_note("Vertex colors: %s\n", yes_no(vcolors));
    kyv_note("Smoothing groups: %s\n", yes_no(triangle_smoothing_group));
    const int materials = material_count(*this);
    kyv_note("Materials: %d\n", materials);
    const std::vector<int> counts = triangles_per_material(*this);
    // Unnamed materials are skipped here, so fewer lines than the printed total can appear. The
    // bound of 256 matches the size of counts.
    for (int m = 0; m < materials && m < 256; ++m)
        if (material_names[m])
            kyv_note("material #%d = \"%s\" (%d triangles)\n", m, material_names[m], counts[m]);
    kyvVectorf lo, hi;
    if (number_of_vertices > 0)
    {
        // Starting from the first vertex keeps the box tight wherever the mesh lies, with no need
        // for extreme start values.
        lo = hi = vertices[0];
        for (int v = 1; v < number_of_vertices; ++v)
            for (int k = 0; k < 3; ++k)
            {
                lo[k] = std::min(lo[k], vertices[v][k]);
                hi[k] = std::max(hi[k], vertices[v][k]);
            }
    }
    kyv_note("Bounding box: <%f,%f,%f> x <%f,%f,%f>\n", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
}

// Lists the arrays with indices from 0, as they are held in memory, unlike the OBJ text, which
// counts from 1.
void kyvTrimesh::print_ascii()
{
    kyv_note("Mesh information:\n");
    kyv_note("Vertices:\n");
    for (int v = 0; v < number_of_vertices; ++v)
        kyv_note("v[%d] = <%f,%f,%f>\n", v, vertices[v].x, vertices[v].y, vertices[v].z);
    kyv_note("Triangles:\n");
    for (int t = 0; t < number_of_triangles; ++t)
        kyv_note("t[%d] = <%d,%d,%d>\n", t, triangles[3 * t], triangles[3 * t + 1],
                 triangles[3 * t + 2]);
    // Indexed normals and texture pairs are listed as stored, not per vertex.
    if (vnormals)
    {
        kyv_note("Normals:\n");
        const int count = kyvgeo::normal_count(*this);
        for (int n = 0; n < count; ++n)
            kyv_note("n[%d] = <%f,%f,%f>\n", n, vnormals[n].x, vnormals[n].y, vnormals[n].z);
    }
    if (uv_tex && uv_dim > 0)
    {
        kyv_note("Textures:\n");
        const int count = uv_idx ? number_of_uvs : number_of_vertices;
        // Indexed coordinates are read as pairs, others in steps of uv_dim. Entry 4 thus starts at
        // uv_tex[8] when indexed and at uv_tex[12] with uv_dim = 3, where the third value is not
        // printed. One-dimensional coordinates print 0 as the second value.
        const int stride = uv_idx ? 2 : uv_dim;
        for (int i = 0; i < count; ++i)
            kyv_note("tex[%d] = <%f,%f>\n", i, uv_tex[stride * i],
                     uv_dim > 1 || uv_idx ? uv_tex[stride * i + 1] : 0.0f);
    }
}

// OBJ counts from 1, so 1 is added to each index. Texture coordinates are not written.
void kyvTrimesh::print_obj()
{
    kyv_note("# Obj \n");
    kyv_note("# vertices: %d\n", number_of_vertices);
    kyv_note("# faces: %d\n", number_of_triangles);
    for (int v = 0; v < number_of_vertices; ++v)
        kyv_note("v %f %f %f\n", vertices[v].x, vertices[v].y, vertices[v].z);
    const int normals = kyvgeo::normal_count(*this);
    for (int n = 0; n < normals; ++n)
        kyv_note("vn %f %f %f\n", vnormals[n].x, vnormals[n].y, vnormals[n].z);
    // Holds the material of the last group line. Triangles are kept in order, not sorted, so
    // materials 0, 0, 1, 0 give three group lines and 0 appears twice.
    int material = material_of(*this, 0);
    group_line(*this, material);
    for (int t = 0; t < number_of_triangles; ++t)
    {
        if (material_of(*this, t) != material)
        {
            material = material_of(*this, t);
            group_line(*this, material);
        }
        const int* v = triangles + 3 * t;
        if (!vnormals)
        {
            kyv_note("f %d %d %d\n", v[0] + 1, v[1] + 1, v[2] + 1);
            continue;
        }
        // Each corner names its own normal: its index entry, or its vertex's normal.
        int n[3];
        for (int c = 0; c < 3; ++c)
        {
            // A corner with vertex 4 and normal entry 7 is written as 5//8; without an index it
            // would be 5//5.
            n[c] = normal_idx ? normal_idx[3 * t + c] : v[c];
            if (n[c] < 0 || n[c] >= normals)
                n[c] = -1;
        }
        // One bad normal index drops the normals of the whole face, because OBJ does not allow
        // corners with and without normals in the same face.
        if (n[0] < 0 || n[1] < 0 || n[2] < 0)
            kyv_note("f %d %d %d\n", v[0] + 1, v[1] + 1, v[2] + 1);
        else
            kyv_note("f %d//%d %d//%d %d//%d\n", v[0] + 1, n[0] + 1, v[1] + 1, n[1] + 1, v[2] + 1,
                     n[2] + 1);
    }
}

// Writes a fragment with a fixed object name and file name; only the material lines depend on the
// mesh.
void kyvTrimesh::print_dal()
{
    const int materials = material_count(*this);
    const std::vector<int> counts = triangles_per_material(*this);
    kyv_note("object obj1 {\n");
    kyv_note("  geometry \"triangles\" {\n");
    kyv_note("    \"file\" \"obj.kyv\"\n");
    kyv_note("  }\n");
    kyv_note("  // Materials: %d\n", materials);
    // Each index gets a line, named or not, so a line's position still gives its material index.
    // The test for 256 comes first because it guards both the names and the counts.
    for (int m = 0; m < materials; ++m)
        if (m < 256 && material_names[m])
            kyv_note("  material \"%s\" // (%d triangles)\n", material_names[m], counts[m]);
        else
            kyv_note("  material \"noname\"\n");
    kyv_note("}\n");
}
