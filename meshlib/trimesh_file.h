#pragma once
// The transfer record between a mesh and a mesh file. It owns the arrays it holds until a
// mesh takes them, so a reader that gives up releases everything it read.
#include "platform/kyvrender/kyvVector.h"

class trimesh_file
{
public:
    int number_of_vertices = 0;
    int number_of_triangles = 0;
    int number_of_uvs = 0;
    int number_of_normals = 0;
    kyvVectorf* vertices = nullptr;
    int* triangles = nullptr;
    kyvVectorf* vnormals = nullptr;
    kyvVectorf* vcolors = nullptr;
    kyvVectorf* mvec = nullptr;
    float* uv_tex = nullptr;
    unsigned short* triangle_mat = nullptr;
    char* material_names[256] = {};
    int* triangle_smoothing_group = nullptr;
    int* normal_idx = nullptr;
    int* uv_idx = nullptr;

    trimesh_file() = default;
    ~trimesh_file();
    trimesh_file(const trimesh_file&) = delete;
    trimesh_file& operator=(const trimesh_file&) = delete;

    // Releases every array and zeroes the counts.
    void clear();
    // Forgets every array (after a mesh has taken them over).
    void disown();
};
