#pragma once
// The process-wide set of scene documents: maps document UUIDs to documents, knows the
// current document (where new entities go when no document is named) and the default
// document (default entities that always exist), and carries the archive versions.
#include "core/QuorinArchive.h"
#include "core/QuorinUUID.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>

class CQuorinDocument;

class CQuorinDocumentsContainer
{
public:
    // A container with no documents. Normally only GetInstance makes one; a module that is
    // handed another module's container installs it with SetInstance.
    CQuorinDocumentsContainer();
    // Destroys the documents still held.
    ~CQuorinDocumentsContainer();
    CQuorinDocumentsContainer(const CQuorinDocumentsContainer&) = delete;
    CQuorinDocumentsContainer& operator=(const CQuorinDocumentsContainer&) = delete;

    // The singleton; the first call creates it and its default document.
    static CQuorinDocumentsContainer* GetInstance();
    // Makes the given container the singleton. A previous singleton is reset, and destroyed
    // when this module created it; the caller keeps ownership of the container it hands in.
    static void SetInstance(CQuorinDocumentsContainer* container);
    // Tears the singleton down completely (the next GetInstance starts afresh); for the
    // process reset of tests.
    static void DestroyInstance();

    // Deletes every document and starts afresh with a new default document.
    void Reset();

    // The current document, created with default entities when there is none.
    CQuorinDocument* GetCurrentDocument();
    // The default document, created when there is none, without changing the current one.
    CQuorinDocument* GetDefaultDocument();
    // The document with that UUID, or null (also for the nil UUID); never extends the map.
    CQuorinDocument* GetDocument(const CQuorinUUID& uuid) const;
    std::size_t GetDocumentCount() const { return m_documents.size(); }
    const CQuorinUUID& GetCurrentDocumentUUID() const { return m_currentUUID; }
    const CQuorinUUID& GetDefaultDocumentUUID() const { return m_defaultUUID; }

    // The fresh UUID given to a document UUID met while reading archives: the same for every
    // occurrence of one UUID.
    CQuorinUUID MapReadUUID(const CQuorinUUID& uuid);

    int GetCurrentArchiveVersion() const { return m_currentArchiveVersion; }
    void SetCurrentArchiveVersion(int version) { m_currentArchiveVersion = version; }
    // The version of the archive being read, set by a CQuorinReadArchiveVersionScope. Reading
    // without one would silently take every field as absent, so it throws std::logic_error.
    int GetReadArchiveVersion() const;
    bool HasReadArchiveVersion() const { return m_readArchiveVersion.has_value(); }

private:
    friend class CQuorinDocument;
    friend class CQuorinReadArchiveVersionScope;

    struct DocumentDeleter
    {
        void operator()(CQuorinDocument* document) const;
    };
    using DocumentMap = std::map<CQuorinUUID, std::unique_ptr<CQuorinDocument, DocumentDeleter>>;

    // A valid UUID that names no document.
    CQuorinUUID NewUnusedUUID() const;
    // Files a new document under its UUID and makes it current.
    void Enter(CQuorinDocument* document);
    void DestroyDocuments();

    CQuorinUUID m_currentUUID;
    CQuorinUUID m_defaultUUID;
    DocumentMap m_documents;
    std::map<CQuorinUUID, CQuorinUUID> m_readMap;
    int m_currentArchiveVersion = kQuorinArchiveVersion;
    std::optional<int> m_readArchiveVersion;
};

// Sets the version of the archive being read for the length of a scope; the previous version
// (or none) comes back when the scope ends, also when it ends with an exception.
class CQuorinReadArchiveVersionScope
{
public:
    explicit CQuorinReadArchiveVersionScope(int version);
    ~CQuorinReadArchiveVersionScope();
    CQuorinReadArchiveVersionScope(const CQuorinReadArchiveVersionScope&) = delete;
    CQuorinReadArchiveVersionScope& operator=(const CQuorinReadArchiveVersionScope&) = delete;

private:
    std::optional<int> m_previous;
};
