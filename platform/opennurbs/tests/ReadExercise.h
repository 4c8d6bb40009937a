#pragma once
// Uses everything a read model offers, so that damaged input shows any fault of the reader.
#include "platform/opennurbs/opennurbs.h"

namespace opennurbs_test
{

// Meshes a surface unless its grid is beyond what a fuzzing run may allocate or evaluate in
// time; the mesher itself only refuses grids no index can address.
inline void ExerciseSurface(const ON_Surface& surface)
{
    const ON_SurfaceGridSize size = ON_MeshSurfaceGridSize(surface);
    if (size.vertices > 1000000 || size.work > 10000000)
        return;
    if (auto mesh = ON_MeshSurface(surface))
        mesh->ComputeVertexNormals();
}

inline void ExerciseModel(const ONX_Model& model)
{
    model.IsValid();
    for (const ONX_Model_Object& object : model.m_object_table)
    {
        ON_Material material;
        model.GetRenderMaterial(object.m_attributes, material);
        model.WireframeColor(object.m_attributes);
        if (auto* mesh = dynamic_cast<const ON_Mesh*>(object.m_object.get()))
        {
            ON_Mesh copy = *mesh;
            copy.m_FN.clear();
            copy.ComputeVertexNormals();
        }
        if (auto* surface = dynamic_cast<const ON_Surface*>(object.m_object.get()))
            ExerciseSurface(*surface);
        if (auto* brep = dynamic_cast<const ON_Brep*>(object.m_object.get()))
            for (const ON_BrepFace& face : brep->m_F)
            {
                if (const ON_Mesh* mesh = face.Mesh(ON::mesh_type::any_mesh))
                {
                    ON_Mesh copy = *mesh;
                    copy.ComputeVertexNormals();
                }
                else if (const ON_Surface* surface = face.SurfaceOf();
                         surface && face.IsUntrimmed())
                    ExerciseSurface(*surface);
            }
        if (auto* reference = dynamic_cast<const ON_InstanceRef*>(object.m_object.get()))
        {
            const int idef = model.IDefIndex(reference->m_instance_definition_uuid);
            if (idef >= 0)
                for (const ON_UUID& member :
                     model.m_idef_table[static_cast<std::size_t>(idef)].m_object_uuid)
                    model.ObjectIndex(member);
        }
    }
    for (const ON_3dmView& view : model.m_settings.m_views)
    {
        double angle, aspect;
        view.m_vp.GetCameraAngle(&angle, nullptr, nullptr);
        view.m_vp.GetScreenPortAspect(aspect);
    }
}

} // namespace opennurbs_test
