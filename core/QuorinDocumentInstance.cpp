#include "core/QuorinDocumentInstance.h"

#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"

#include <memory>

CQuorinDocumentInstance* CQuorinDocumentInstance::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinDocumentInstance>(new CQuorinDocumentInstance), document);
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
