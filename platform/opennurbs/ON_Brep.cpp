#include "platform/opennurbs/ON_Brep.h"

const ON_Mesh* ON_BrepFace::Mesh(ON::mesh_type kind) const
{
    switch (kind)
    {
    case ON::mesh_type::render_mesh:
        return m_render_mesh.get();
    case ON::mesh_type::analysis_mesh:
        return m_analysis_mesh.get();
    case ON::mesh_type::any_mesh:
        return m_render_mesh ? m_render_mesh.get() : m_analysis_mesh.get();
    default:
        return nullptr;
    }
}
