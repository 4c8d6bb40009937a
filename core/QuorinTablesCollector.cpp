/*
 * Turns a scene walk into flat tables. CollectTables passes a collector to Accept, and Visit sorts
 * each node it is given into an object, a light or nothing. The default material, material 0, is
 * set once the walk is over.
 */
#include "core/QuorinTablesCollector.h"

#include "core/Quorin3DObject.h"
#include "core/QuorinCollectedTables.h"
#include "core/QuorinDecal.h"
#include "core/QuorinDocument.h"
#include "core/QuorinLightSource.h"
#include "core/QuorinMaterial.h"

void CQuorinTablesCollector::Visit(CQuorinSceneNode* node, const CQuorinMatrix* worldMatrix)
{
    if (!node || !m_target || node->GetIndex() == 0 || node->IsDeleted() || node->IsHidden())
        return;
    const CQuorinMatrix world = worldMatrix ? *worldMatrix : CQuorinMatrix();
    if (const auto* object = dynamic_cast<const CQuorin3DObject*>(node))
    {
        if (m_subCollections)
        {
            // A deleted decal does not count: the object then goes to the target with the rest.
            const auto* decal = object->GetDecal();
            if (decal && !decal->IsDeleted())
            {
                m_subCollections->emplace_back().AddObject(object, world);
                return;
            }
        }
        m_target->AddObject(object, world);
    }
    else if (const auto* source = dynamic_cast<const CQuorinLightSource*>(node))
    {
        m_target->AddLight(world, source);
    }
}

void CQuorinDocument::CollectTables(const CQuorinMatrix& matrix, CQuorinCollectedTables& tables)
{
    // No sub-collections are given here, so objects with decals land in the same tables too.
    CQuorinTablesCollector collector(&tables);
    Accept(collector, matrix);
    tables.SetDefaultMaterial(GetMaterial(0));
}
