/*
 * Gives access to a face's cached meshes and surface, and meshes faces that cover their whole
 * surface. Indices into the owning brep are range-checked before use, and a failed check yields
 * null or false.
 */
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

const ON_Surface* ON_BrepFace::SurfaceOf() const
{
    if (!m_brep || m_si < 0 || std::size_t(m_si) >= m_brep->m_S.size())
        return nullptr;
    return m_brep->m_S[std::size_t(m_si)].get();
}

bool ON_BrepFace::IsUntrimmed() const
{
    if (!m_brep || m_li.size() != 1 || m_li[0] < 0 || std::size_t(m_li[0]) >= m_brep->m_L.size())
        return false;
    const ON_BrepLoop& loop = m_brep->m_L[std::size_t(m_li[0])];
    // Without this, a loop with no trims would pass the check below unexamined.
    if (loop.m_ti.empty())
        return false;
    for (int ti : loop.m_ti)
    {
        if (ti < 0 || std::size_t(ti) >= m_brep->m_T.size())
            return false;
        const ON_BrepTrim::ISO iso = m_brep->m_T[std::size_t(ti)].m_iso;
        // Relies on the four side values lying next to each other in the enum, from W_iso to
        // N_iso.
        if (iso < ON_BrepTrim::W_iso || iso > ON_BrepTrim::N_iso)
            return false;
    }
    return true;
}

std::unique_ptr<ON_Mesh> ON_BrepFace::CreateMesh(const ON_MeshParameters&) const
{
    const ON_Surface* surface = SurfaceOf();
    // ON_MeshSurface receives only the surface, not the trims, so a trimmed face gets null
    // instead.
    if (!surface || !IsUntrimmed())
        return nullptr;
    return ON_MeshSurface(*surface);
}
