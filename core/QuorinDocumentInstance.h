#pragma once
// A scene node that places another document in this one.
#include "core/QuorinSceneNode.h"
#include "core/QuorinUUID.h"

class CQuorinDocument;

class CQuorinDocumentInstance : public CQuorinSceneNode
{
public:
    // A new instance registered in the document (the current document when null), placing
    // nothing yet.
    static CQuorinDocumentInstance* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeDocumentInstance; }

    // Places the document (null: none), leaving the instance set of the one placed before
    // and entering the new one's.
    void SetDocument(CQuorinDocument* document);
    // The placed document through the container, or null.
    CQuorinDocument* GetDocument() const;
    const CQuorinUUID& GetDocumentUUID() const { return m_placedDocument; }

    // A new instance in the target with this one's name, placing the same document or, when
    // deep, that document's copy (each document is copied once, see CQuorinDocument::
    // CreateCopy).
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    // Relinks the placed document into itself, once per document however often it is placed
    // (the target is not used).
    void RelinkReferences(CQuorinDocument* target, int mask) override;
    // A new instance in the document (the default document when null) filled by
    // CopyNodeFrom and placing the same document, without entering that document's
    // instance set.
    virtual CQuorinDocumentInstance* Clone(CQuorinDocument* document) const;

    // As the node; then deleting the last live instance of the placed document deletes that
    // document's roots, and restoring an instance restores them.
    void SetDeleted(bool deleted) override;
    // The node part, then (unless mask holds this type's bit) the placed document's boxes.
    void GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask) override;

    // The node part, then the placed document's UUID.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

protected:
    CQuorinDocumentInstance() : CQuorinSceneNode(false) { m_nodeKind = kNodeKindAssembly; }

    CQuorinUUID m_placedDocument;
};
