#pragma once
// The archive carries no file version, yet every record decides which fields it holds by
// the version of the file it comes from. The reader therefore keeps, process-wide, a small
// context per archive being read, found by the archive's address.
#include <cstdint>

namespace mfc
{
class CArchive;
}

class suArchiveContext
{
public:
    // Version assumed for an archive whose version was never set (or that has no context).
    static constexpr std::uint32_t kDefaultVersion = 4100;

    explicit suArchiveContext(const mfc::CArchive* archive) : m_archive(archive) {}

    const mfc::CArchive* GetArchive() const { return m_archive; }
    void SetVersion(std::uint32_t version) { m_fileVersion = version; }
    std::uint32_t GetVersion() const { return m_fileVersion ? m_fileVersion : kDefaultVersion; }

    // Creates the context of an archive with version 0, replacing an earlier one.
    static suArchiveContext* Register(const mfc::CArchive& archive);
    static void Unregister(const mfc::CArchive& archive);
    static suArchiveContext* Lookup(const mfc::CArchive& archive);

    // The file version records read by: the context's version, or the default when the
    // archive was never registered.
    static std::uint32_t FileVersionOf(const mfc::CArchive& archive);

    // Forgets every context (tests start from a clean map with it).
    static void ResetAll();

private:
    const mfc::CArchive* m_archive;
    std::uint32_t m_fileVersion = 0;
};

// Registers an archive with a file version for the length of a scope; the entry goes
// away when reading ends, also when it ends with an exception.
class suArchiveRegistration
{
public:
    suArchiveRegistration(const mfc::CArchive& archive, std::uint32_t fileVersion);
    ~suArchiveRegistration();
    suArchiveRegistration(const suArchiveRegistration&) = delete;
    suArchiveRegistration& operator=(const suArchiveRegistration&) = delete;

private:
    const mfc::CArchive& m_archive;
};
