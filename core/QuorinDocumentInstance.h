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
