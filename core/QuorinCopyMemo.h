#pragma once
// The memory of copies: while scene subtrees are copied or relinked, every source entity is
// copied once per target document, and later copies and relinks that meet it again reuse
// that copy. Entries hold source, target and copy by value (type, document UUID, index) and
// go as soon as any of their documents is cleared or destroyed, so a new entity that takes
// a dead one's place is never handed the dead one's copy.
#include "core/QuorinID.h"
#include "core/QuorinUUID.h"

#include <cstddef>
#include <map>
#include <set>
#include <tuple>

class CQuorinDocument;
class CQuorinEntity;

// One table per kind of copy.
enum class EQuorinCopyKind : int
{
    Transform,
    Material,
    Geometry,
    Decal,
    Light,
    String3DInfo,
    String3D,
};

class CQuorinCopyMemo
{
public:
    // The process-wide memo.
    static CQuorinCopyMemo& Get();

    // The remembered copy of the source in the target document, or null.
    CQuorinEntity* FindCopy(EQuorinCopyKind kind, const CQuorinEntity& source,
                            const CQuorinDocument& target) const;
    template <class T>
    T* FindCopyAs(EQuorinCopyKind kind, const CQuorinEntity& source,
                  const CQuorinDocument& target) const
    {
        return dynamic_cast<T*>(FindCopy(kind, source, target));
    }
    // Remembers the copy for the copy's own document (nothing when either is in no document).
    void RememberCopy(EQuorinCopyKind kind, const CQuorinEntity& source, const CQuorinEntity& copy);
    // The remembered copy of the source in the target, else a new one made by makeCopy (null
    // when it fails) and remembered.
    template <class T, class MakeCopy>
    T* CopyOnce(EQuorinCopyKind kind, T& source, CQuorinDocument& target, MakeCopy makeCopy)
    {
        if (T* copy = FindCopyAs<T>(kind, source, target))
            return copy;
        T* copy = makeCopy();
        if (copy)
            RememberCopy(kind, source, *copy);
        return copy;
    }

    // The copy that each document's copy of a whole document made, or null.
    CQuorinDocument* FindDocumentCopy(const CQuorinDocument& source) const;
    void RememberDocumentCopy(const CQuorinDocument& source, const CQuorinDocument& copy);

    // Marks the placed document as relinked; false when it was marked before.
    bool MarkDocumentRelinked(const CQuorinDocument& document);

    // Drops every entry whose source, target or copy lies in the document.
    void ForgetDocument(const CQuorinUUID& document);
    // Drops everything (process reset).
    void Clear();

    std::size_t GetEntryCount() const;

private:
    // Kind, source, target document.
    using Key = std::tuple<EQuorinCopyKind, CQuorinIDKey, CQuorinUUID>;

    std::map<Key, CQuorinIDKey> m_copies;
    std::map<CQuorinUUID, CQuorinUUID> m_documentCopies;
    std::set<CQuorinUUID> m_relinkedDocuments;
};
