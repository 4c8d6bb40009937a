#include "core/QuorinDocumentInstance.h"

#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"

#include <algorithm>
#include <memory>
#include <vector>

CQuorinDocumentInstance* CQuorinDocumentInstance::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinDocumentInstance>(new CQuorinDocumentInstance),
                    document);
}

void CQuorinDocumentInstance::SetDocument(CQuorinDocument* document)
{
    if (CQuorinDocument* previous = GetDocument())
        previous->RemoveInstance(this);
    m_placedDocument = document ? document->GetUUID() : CQuorinUUID();
    if (document)
        document->AddInstance(this);
}

CQuorinDocument* CQuorinDocumentInstance::GetDocument() const
{
    return CQuorinDocumentsContainer::GetInstance()->GetDocument(m_placedDocument);
}

void CQuorinDocumentInstance::SetDeleted(bool deleted)
{
    if (deleted == IsDeleted())
        return;
    CQuorinSceneNode::SetDeleted(deleted);
    CQuorinDocument* placed = GetDocument();
    if (!placed)
        return;
    if (!deleted)
    {
        placed->SetRootsDeleted(false);
        return;
    }
    std::vector<CQuorinDocumentInstance*> instances;
    placed->GetInstances(instances);
    if (std::all_of(instances.begin(), instances.end(),
                    [](const CQuorinDocumentInstance* instance) { return instance->IsDeleted(); }))
        placed->SetRootsDeleted(true);
}

void CQuorinDocumentInstance::GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask)
{
    if (IsHidden() || IsDeleted())
        return;
    CQuorinSceneNode::GetBoundingBoxes(list, mask);
    if (mask & eQuorinTypeDocumentInstance)
        return;
    if (CQuorinDocument* placed = GetDocument())
        placed->GetBoundingBoxes(list, mask);
}

bool CQuorinDocumentInstance::Write(CQuorinArchive& archive) const
{
    return CQuorinSceneNode::Write(archive) && m_placedDocument.Write(archive);
}

bool CQuorinDocumentInstance::Read(CQuorinArchive& archive)
{
    return CQuorinSceneNode::Read(archive) && m_placedDocument.Read(archive);
}
