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

protected:
    CQuorinDocumentInstance() : CQuorinSceneNode(false) { m_nodeKind = kNodeKindAssembly; }

    CQuorinUUID m_placedDocument;
};
