#pragma once
// Boundary representations: the topology of their faces, loops and trims, and the meshes a
// file may carry for each face.
#include "platform/opennurbs/ON_Surface.h"

#include <memory>
#include <vector>

struct ON_BrepTrim
{
    enum ISO : int
    {
        not_iso = 0,
        x_iso = 1,
        y_iso = 2,
        W_iso = 3,
        S_iso = 4,
        E_iso = 5,
        N_iso = 6,
    };

    int m_trim_index = -1;
    int m_c2i = -1;
    ON_Interval m_t;
    int m_ei = -1;
    int m_vi[2] = {-1, -1};
    bool m_bRev3d = false;
    int m_type = 0;
    ISO m_iso = not_iso;
    int m_li = -1;
};

struct ON_BrepLoop
{
    int m_loop_index = -1;
    std::vector<int> m_ti;
    int m_type = 0;
    int m_fi = -1;
};

class ON_Brep;

// Mesh settings as the caller passes them; the grid of an untrimmed face depends on none of them.
struct ON_MeshParameters
{
    bool m_bRefine = true;
    double m_min_edge_length = 0.0001;
    double m_grid_aspect_ratio = 6.0;
    double m_grid_angle = 20.0 * 3.141592653589793 / 180.0;
    double m_refine_angle = 20.0 * 3.141592653589793 / 180.0;
    double m_grid_amplification = 1.0;
    int m_texture_range = 2;
    double m_tolerance = 0.0;
    double m_relative_tolerance = 0.0;
    double m_max_edge_length = 0.0;
    int m_grid_min_count = 0;
    int m_grid_max_count = 0;
};

class ON_BrepFace
{
public:
    // The cached mesh of that kind; the "any" kind takes the render mesh, else the analysis mesh.
    const ON_Mesh* Mesh(ON::mesh_type kind) const;
    // The surface the face lies on; null when the index names no surface.
    const ON_Surface* SurfaceOf() const;
    // A new mesh of a face that is its whole surface (one loop of west, south, east and north
    // iso trims): the surface's grid, the face's orientation flag aside. Null for any other
    // face, since trimmed faces have no mesher here.
    std::unique_ptr<ON_Mesh> CreateMesh(const ON_MeshParameters& parameters) const;
    // The face has one loop whose trims all run along the sides of the surface's domain.
    bool IsUntrimmed() const;

    ON_Brep* m_brep = nullptr;

    int m_face_index = -1;
    std::vector<int> m_li;
    int m_si = -1;
    bool m_bRev = false;
    int m_face_material_channel = 0;
    ON_UUID m_face_uuid;
    std::unique_ptr<ON_Mesh> m_render_mesh;
    std::unique_ptr<ON_Mesh> m_analysis_mesh;
};

class ON_Brep : public ON_Object
{
public:
    ON_Brep() = default;
    // Faces point back at their B-rep.
    ON_Brep(const ON_Brep&) = delete;
    ON_Brep& operator=(const ON_Brep&) = delete;

    ON::object_type ObjectType() const override { return ON::brep_object; }

    // Curve and surface arrays; a slot the file left empty holds null.
    std::vector<std::unique_ptr<ON_Curve>> m_C2;
    std::vector<std::unique_ptr<ON_Curve>> m_C3;
    std::vector<std::unique_ptr<ON_Surface>> m_S;
    std::vector<ON_BrepTrim> m_T;
    std::vector<ON_BrepLoop> m_L;
    std::vector<ON_BrepFace> m_F;
};
