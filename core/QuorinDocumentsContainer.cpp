#include "core/QuorinDocumentsContainer.h"

#include "core/QuorinDocument.h"

#include <stdexcept>

namespace
{
// The singleton lives until the process ends and is deliberately not destroyed at exit:
// entities that die during static destruction would otherwise resolve IDs through a
// container that is half gone.
CQuorinDocumentsContainer* s_instance = nullptr;
bool s_instanceOwned = false;
} // namespace

void CQuorinDocumentsContainer::DocumentDeleter::operator()(CQuorinDocument* document) const
{
    delete document;
}

CQuorinDocumentsContainer::CQuorinDocumentsContainer() = default;

CQuorinDocumentsContainer::~CQuorinDocumentsContainer()
{
    DestroyDocuments();
}

CQuorinDocumentsContainer* CQuorinDocumentsContainer::GetInstance()
{
    if (!s_instance)
    {
        s_instance = new CQuorinDocumentsContainer;
        s_instanceOwned = true;
        s_instance->GetDefaultDocument();
    }
    return s_instance;
}

void CQuorinDocumentsContainer::SetInstance(CQuorinDocumentsContainer* container)
{
    if (container == s_instance)
        return;
    if (s_instance)
    {
        s_instance->Reset();
        // Destroyed while still installed, so that dying entities resolve through it.
        if (s_instanceOwned)
            delete s_instance;
    }
    s_instance = container;
    s_instanceOwned = false;
}

void CQuorinDocumentsContainer::DestroyInstance()
{
    if (s_instance && s_instanceOwned)
        delete s_instance;
    s_instance = nullptr;
    s_instanceOwned = false;
}

void CQuorinDocumentsContainer::DestroyDocuments()
{
    // Documents are taken out of the map before they die, so that lookups made while they
    // are destroyed find nothing instead of a half-destroyed document.
    DocumentMap doomed = std::move(m_documents);
    m_documents.clear();
    for (auto& entry : doomed)
        entry.second.reset();
}

int CQuorinDocumentsContainer::GetReadArchiveVersion() const
{
    if (!m_readArchiveVersion)
        throw std::logic_error("an archive is read without its version in scope");
    return *m_readArchiveVersion;
}

CQuorinReadArchiveVersionScope::CQuorinReadArchiveVersionScope(int version)
    : m_previous(CQuorinDocumentsContainer::GetInstance()->m_readArchiveVersion)
{
    CQuorinDocumentsContainer::GetInstance()->m_readArchiveVersion = version;
}

CQuorinReadArchiveVersionScope::~CQuorinReadArchiveVersionScope()
{
    CQuorinDocumentsContainer::GetInstance()->m_readArchiveVersion = m_previous;
}

void CQuorinDocumentsContainer::Reset()
{
    DestroyDocuments();
    m_currentUUID = CQuorinUUID();
    m_defaultUUID = CQuorinUUID();
    GetDefaultDocument();
}

CQuorinDocument* CQuorinDocumentsContainer::GetCurrentDocument()
{
    if (!m_currentUUID.IsValid())
        CQuorinDocument::Create(true);
    return GetDocument(m_currentUUID);
}

CQuorinDocument* CQuorinDocumentsContainer::GetDefaultDocument()
{
    CQuorinUUID savedCurrent = m_currentUUID;
    if (!m_defaultUUID.IsValid())
    {
        CQuorinDocument* document = CQuorinDocument::Create(false);
        m_defaultUUID = document->GetUUID();
        document->Clear();
        document->CreateDefaultEntities();
    }
    m_currentUUID = savedCurrent;
    return GetDocument(m_defaultUUID);
}

CQuorinDocument* CQuorinDocumentsContainer::GetDocument(const CQuorinUUID& uuid) const
{
    if (!uuid.IsValid())
        return nullptr;
    auto it = m_documents.find(uuid);
    return it == m_documents.end() ? nullptr : it->second.get();
}

CQuorinUUID CQuorinDocumentsContainer::NewUnusedUUID() const
{
    // A colliding source (a test sequence restarted, say) must not make two documents share
    // a UUID; a source that never yields a usable value is a broken installation.
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        CQuorinUUID uuid = CQuorinUUID::CreateNew();
        if (uuid.IsValid() && !m_documents.count(uuid))
            return uuid;
    }
    throw std::runtime_error("the UUID source gives no unused values");
}

CQuorinUUID CQuorinDocumentsContainer::MapReadUUID(const CQuorinUUID& uuid)
{
    auto it = m_readMap.find(uuid);
    if (it != m_readMap.end())
        return it->second;
    CQuorinUUID fresh = NewUnusedUUID();
    m_readMap.emplace(uuid, fresh);
    return fresh;
}

void CQuorinDocumentsContainer::Enter(CQuorinDocument* document)
{
    std::unique_ptr<CQuorinDocument, DocumentDeleter> owned(document);
    m_currentUUID = document->GetUUID();
    m_documents.emplace(document->GetUUID(), std::move(owned));
}
