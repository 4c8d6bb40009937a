#pragma once
// Boundary representations: the topology of their faces, loops and trims, and the meshes a
// file may carry for each face.
#include "platform/opennurbs/ON_Mesh.h"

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

class ON_BrepFace
{
public:
    // The cached mesh of that kind; the "any" kind takes the render mesh, else the analysis mesh.
    const ON_Mesh* Mesh(ON::mesh_type kind) const;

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
    ON::object_type ObjectType() const override { return ON::brep_object; }

    std::vector<ON_BrepTrim> m_T;
    std::vector<ON_BrepLoop> m_L;
    std::vector<ON_BrepFace> m_F;
};
