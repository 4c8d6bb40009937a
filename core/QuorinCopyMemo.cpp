/*
 * Remembers copies by identity instead of by pointer: RememberCopy files a copy's key under its
 * kind, source and target document, and FindCopy turns that key back into an entity through the
 * documents container. Copies of whole documents and the marks of relinked ones sit in two further
 * tables, keyed by document UUID. ForgetDocument clears one document out of all three, and a
 * process reset empties them.
 */
#include "core/QuorinCopyMemo.h"

#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinEntity.h"
#include "core/QuorinProcessState.h"

namespace
{

CQuorinDocument* FindDocument(const CQuorinUUID& uuid)
{
    return CQuorinDocumentsContainer::GetInstance()->GetDocument(uuid);
}

void ResetCopyMemo()
{
    CQuorinCopyMemo::Get().Clear();
}

// Initialising this constant registers the reset step at program start; the comma expression only
// supplies its value.
[[maybe_unused]] const bool kResetRegistered =
    (quorin::RegisterProcessResetStep(&ResetCopyMemo), true);

} // namespace

CQuorinCopyMemo& CQuorinCopyMemo::Get()
{
    // Never destroyed: documents that die at process exit may still forget their entries.
    static CQuorinCopyMemo* memo = new CQuorinCopyMemo;
    return *memo;
}

CQuorinEntity* CQuorinCopyMemo::FindCopy(EQuorinCopyKind kind, const CQuorinEntity& source,
                                         const CQuorinDocument& target) const
{
    const CQuorinIDKey sourceKey = source.GetOwnID().GetKey();
    // Index 0 means the entity is in no document, so its key could not tell it from others.
    if (sourceKey.index == 0)
        return nullptr;
    const auto found = m_copies.find(Key{kind, sourceKey, target.GetUUID()});
    if (found == m_copies.end())
        return nullptr;
    const CQuorinIDKey& copy = found->second;
    const CQuorinDocument* document = FindDocument(copy.document);
    // The copy's document may be gone from the container even though the entry was found.
    return document ? document->GetEntity(copy.type, copy.index) : nullptr;
}

void CQuorinCopyMemo::RememberCopy(EQuorinCopyKind kind, const CQuorinEntity& source,
                                   const CQuorinEntity& copy)
{
    const CQuorinIDKey sourceKey = source.GetOwnID().GetKey();
    const CQuorinIDKey copyKey = copy.GetOwnID().GetKey();
    if (sourceKey.index == 0 || copyKey.index == 0)
        return;
    // The target is the copy's own document, the one a later FindCopy must be given to meet this
    // entry. Remembering a second copy for the same key replaces the first.
    m_copies[Key{kind, sourceKey, copyKey.document}] = copyKey;
}

CQuorinDocument* CQuorinCopyMemo::FindDocumentCopy(const CQuorinDocument& source) const
{
    const auto found = m_documentCopies.find(source.GetUUID());
    return found == m_documentCopies.end() ? nullptr : FindDocument(found->second);
}

void CQuorinCopyMemo::RememberDocumentCopy(const CQuorinDocument& source,
                                           const CQuorinDocument& copy)
{
    // One copy is kept per source document, the latest.
    m_documentCopies[source.GetUUID()] = copy.GetUUID();
}

bool CQuorinCopyMemo::MarkDocumentRelinked(const CQuorinDocument& document)
{
    // insert reports whether the UUID was new, so testing and marking are one step.
    return m_relinkedDocuments.insert(document.GetUUID()).second;
}

void CQuorinCopyMemo::ForgetDocument(const CQuorinUUID& document)
{
    // The document can be on either side: an entry for a source in A copied into B goes when A or
    // B is forgotten.
    std::erase_if(m_copies,
                  [&](const auto& entry)
                  {
                      const auto& [kind, source, target] = entry.first;
                      return source.document == document || target == document ||
                             entry.second.document == document;
                  });
    std::erase_if(m_documentCopies, [&](const auto& entry)
                  { return entry.first == document || entry.second == document; });
    m_relinkedDocuments.erase(document);
}

void CQuorinCopyMemo::Clear()
{
    m_copies.clear();
    m_documentCopies.clear();
    m_relinkedDocuments.clear();
}

// Sums all three tables, so a document that was copied and also marked as relinked counts twice.
std::size_t CQuorinCopyMemo::GetEntryCount() const
{
    return m_copies.size() + m_documentCopies.size() + m_relinkedDocuments.size();
}
