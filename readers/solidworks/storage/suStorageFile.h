#pragma once
// One SolidWorks file opened read-only as a compound file: its version stamps, its
// "Contents" storage and the streams in it, stored plain or compressed.
#include "platform/cfb/CompoundFile.h"
#include "platform/mfc/Archive.h"
#include "readers/solidworks/storage/suDecodedBytes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// How a logical stream is stored; the numbers are those the file format uses.
enum suStreamKind
{
    suStreamPlain = 0,      // under its own name
    suStreamImplode = 2,    // under its name + "__Zip", PKWARE DCL imploded
    suStreamZlibBlocks = 4, // under its name + "__ZLB", zlib blocks
};

class suStorageFile_c
{
public:
    suStorageFile_c() = default;
    suStorageFile_c(const suStorageFile_c&) = delete;
    suStorageFile_c& operator=(const suStorageFile_c&) = delete;
    ~suStorageFile_c();

    // Opens the file. A file that is not a compound file (or cannot be read at all) leaves
    // no root and is no error; a compound file that is damaged raises mfc::CFileException.
    void Open(const std::wstring& path);
    bool HasRoot() const { return m_root.has_value(); }
    // Why the file's bytes could not be read at all (a pipe or device longer than the
    // budget, a failed read); empty otherwise.
    const std::string& GetOpenFailure() const { return m_openFailure; }

    // The numbers after the last "_" of the root elements "_MO_VERSION_<n>" and
    // "_DL_VERSION_<n>"; 0 when absent. Only the first 512 root elements are looked at, and
    // a root with fewer than 4 elements has no stamps.
    std::uint32_t GetModelVersion() const;
    std::uint32_t GetDisplayListVersion() const;

    // The version the display lists are read with, or nothing when the file is too new (model
    // stamp above 4100) or too old (display-list stamp, else model stamp, below 629).
    static std::optional<std::uint32_t> AcceptedFileVersion(std::uint32_t modelVersion,
                                                            std::uint32_t displayListVersion);

    // Opens a child storage of the root in which later streams are looked for; 1 on success.
    int OpenSubStorage(const std::wstring& name);

    // How the logical stream is stored in the sub-storage (else the root); 0 also when absent.
    suStreamKind ProbeStreamKind(const std::wstring& name);

    // Opens the logical stream and builds a loading archive on its bytes, decompressed as
    // needed; 1 on success.
    int OpenStream(const std::wstring& name);
    void CloseStream();

    // The loading archive of the stream now open; raises mfc::CArchiveException
    // (genericException) when none is.
    mfc::CArchive& GetArchive();

    // The bytes of the stream now open (empty when none is).
    std::span<const std::uint8_t> GetStreamBytes() const { return m_streamBytes; }
    suStreamKind GetStreamKind() const { return m_streamKind; }
    const std::wstring& GetStreamName() const { return m_streamName; }

private:
    std::uint32_t ReadVersionStamp(std::u16string_view prefix) const;
    const cfb::Storage* StreamContainer() const;
    std::optional<cfb::Stream> OpenElement(const std::wstring& name) const;

    std::optional<cfb::CompoundFile> m_file;
    std::string m_openFailure;
    std::optional<cfb::Storage> m_root;
    std::optional<cfb::Storage> m_subStorage;
    std::wstring m_streamName;
    suStreamKind m_streamKind = suStreamPlain;
    solidworks::DecodedBytes m_streamBytes;
    std::unique_ptr<mfc::CArchive> m_archive; // reads m_streamBytes
};
