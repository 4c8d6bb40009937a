/*
 * Makes a scene node stand for a whole other document by storing only that document's UUID and
 * looking it up in the container at each use, so a document that no longer exists is seen as null.
 * SetDocument keeps the UUID and the placed document's instance set in step, and SetDeleted reads
 * that set to decide about the document's roots. Deep cloning and relinking both consult the copy
 * memo, which stops a document placed several times from being handled again.
 */
#include "core/QuorinDocumentInstance.h"

#include "core/QuorinCopyMemo.h"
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
    // The old set is left before the UUID changes, because GetDocument resolves through
    // m_placedDocument and would afterwards find the new document.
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

CQuorinSceneNode* CQuorinDocumentInstance::CloneInto(CQuorinDocument* target, bool deep)
{
    CQuorinDocumentInstance* copy = Create(target);
    if (!copy)
        return nullptr;
    copy->SetName(GetName());
    CQuorinDocument* placed = GetDocument();
    if (placed && deep)
    {
        CQuorinDocument* placedCopy = CQuorinCopyMemo::Get().FindDocumentCopy(*placed);
        copy->SetDocument(placedCopy ? placedCopy : placed->CreateCopy());
    }
    else
    {
        // Also reached by a deep copy whose UUID resolves to nothing; placed is null then, and the
        // copy places nothing.
        copy->SetDocument(placed);
    }
    return copy;
}

void CQuorinDocumentInstance::RelinkReferences(CQuorinDocument* /*target*/, int mask)
{
    // Marked before the relink, so that a document placing itself is relinked once.
    if (CQuorinDocument* placed = GetDocument())
        if (CQuorinCopyMemo::Get().MarkDocumentRelinked(*placed))
            placed->RelinkReferences(placed, mask);
}

CQuorinDocumentInstance* CQuorinDocumentInstance::Clone(CQuorinDocument* document) const
{
    if (!document)
        document = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    CQuorinDocumentInstance* clone = Create(document);
    if (!clone)
        return nullptr;
    clone->CopyNodeFrom(*this);
    // Unlike CloneInto, this keeps a UUID that currently resolves to nothing.
    clone->m_placedDocument = m_placedDocument;
    return clone;
}

void CQuorinDocumentInstance::SetDeleted(bool deleted)
{
    if (deleted == IsDeleted())
        return;
    // The flag changes first so that the check below counts this instance as deleted. With two
    // live instances in the set, deleting one leaves the roots alone and deleting the second
    // deletes them.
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
