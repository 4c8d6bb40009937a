#include "readers/solidworks/storage/suStorageFile.h"

#include "readers/solidworks/archive/suSerialClasses.h"
#include "readers/solidworks/storage/suPkZipProc.h"
#include "support/InputFile.h"
#include "support/TextConversion.h"

#include <climits>

namespace
{

constexpr std::size_t kStampBatch = 512;
constexpr std::size_t kStampMinimumElements = 4;
constexpr std::uint32_t kNewestModelVersion = 4100;
constexpr std::uint32_t kOldestDisplayListVersion = 629;

// What follows a stream's name in the compressed forms. Element names compare without regard
// to case, so this one spelling also finds "__Zlb".
const std::wstring kZlibBlocksSuffix = L"__ZLB";
const std::wstring kImplodeSuffix = L"__Zip";

// The text after the last "_" as a signed decimal number: optional blanks and sign, then
// digits up to the first other character; no digits give 0, overflow the nearest limit.
std::int32_t stampNumber(std::u16string_view name)
{
    const std::size_t underscore = name.rfind(u'_');
    std::u16string_view text = name.substr(underscore + 1);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value =
            std::min<long long>(value * 10 + (text[i] - u'0'), static_cast<long long>(INT_MAX) + 1);
    value = negative ? -value : std::min<long long>(value, INT_MAX);
    return static_cast<std::int32_t>(value);
}

} // namespace

suStorageFile_c::~suStorageFile_c()
{
    CloseStream();
}

void suStorageFile_c::Open(const std::wstring& path)
{
    if (path.empty())
        return;
    const std::string narrow = support::wide_to_utf8(path);
    std::string reason;
    const support::InputKind kind = support::inspect_input(narrow, reason);
    if (kind == support::InputKind::Missing || kind == support::InputKind::Folder)
        return;
    // A pipe or a device can be read only once and has no size: it is read whole, within the
    // budget, and the compound file is looked at in memory.
    std::vector<std::uint8_t> bytes;
    if (kind == support::InputKind::Stream)
    {
        if (!support::read_input_file(narrow, bytes, reason))
        {
            m_openFailure = reason;
            return;
        }
        if (!cfb::CompoundFile::IsCompoundFile(bytes))
            return;
    }
    else if (!cfb::CompoundFile::IsCompoundFile(narrow))
        return;
    try
    {
        if (kind == support::InputKind::Stream)
            m_file = cfb::CompoundFile::FromBytes(std::move(bytes));
        else
            m_file = cfb::CompoundFile::Open(narrow);
    }
    catch (const cfb::Error&)
    {
        // Reported the way the rest of the reading reports a file it cannot use.
        throw mfc::CFileException(mfc::CFileException::genericException, 0, path);
    }
    m_root = m_file->Root();
}

std::uint32_t suStorageFile_c::ReadVersionStamp(std::u16string_view prefix) const
{
    if (!m_root)
        return 0;
    std::vector<cfb::Element> elements;
    try
    {
        elements = m_root->Elements(kStampBatch);
    }
    catch (const cfb::Error&)
    {
        return 0; // a root whose elements cannot be listed has no stamps
    }
    if (elements.size() < kStampMinimumElements)
        return 0;
    for (const cfb::Element& element : elements)
        if (std::u16string_view(element.name).starts_with(prefix))
            return static_cast<std::uint32_t>(stampNumber(element.name));
    return 0;
}

std::uint32_t suStorageFile_c::GetModelVersion() const
{
    return ReadVersionStamp(u"_MO_VERSION_");
}

std::uint32_t suStorageFile_c::GetDisplayListVersion() const
{
    return ReadVersionStamp(u"_DL_VERSION_");
}

std::optional<std::uint32_t> suStorageFile_c::AcceptedFileVersion(std::uint32_t modelVersion,
                                                                  std::uint32_t displayListVersion)
{
    // Unsigned comparisons on purpose: a negative stamp counts as far too new.
    if (modelVersion > kNewestModelVersion)
        return std::nullopt;
    const std::uint32_t version = displayListVersion != 0 ? displayListVersion : modelVersion;
    if (version < kOldestDisplayListVersion)
        return std::nullopt;
    return version;
}

int suStorageFile_c::OpenSubStorage(const std::wstring& name)
{
    m_subStorage.reset();
    if (!m_root)
        return 0;
    try
    {
        m_subStorage = m_root->OpenStorage(support::wide_to_utf16(name));
    }
    catch (const cfb::Error&)
    {
        m_subStorage.reset();
    }
    return m_subStorage ? 1 : 0;
}

const cfb::Storage* suStorageFile_c::StreamContainer() const
{
    if (m_subStorage)
        return &*m_subStorage;
    return m_root ? &*m_root : nullptr;
}

std::optional<cfb::Stream> suStorageFile_c::OpenElement(const std::wstring& name) const
{
    const cfb::Storage* container = StreamContainer();
    if (container == nullptr)
        return std::nullopt;
    return container->OpenStream(support::wide_to_utf16(name));
}

suStreamKind suStorageFile_c::ProbeStreamKind(const std::wstring& name)
{
    CloseStream();
    try
    {
        // The compressed forms win over the plain stream; one too short to hold even a
        // header counts as absent and the plain stream is used.
        std::uint8_t head[4];
        if (auto zlb = OpenElement(name + kZlibBlocksSuffix))
            return zlb->Read(head, sizeof head) == sizeof head ? suStreamZlibBlocks : suStreamPlain;
        if (OpenElement(name))
            return suStreamPlain;
        if (auto zip = OpenElement(name + kImplodeSuffix))
            return zip->Read(head, sizeof head) == sizeof head ? suStreamImplode : suStreamPlain;
    }
    catch (const cfb::Error&)
    {
    }
    return suStreamPlain;
}

int suStorageFile_c::OpenStream(const std::wstring& name)
{
    CloseStream();
    m_streamName = name;
    const suStreamKind kind = ProbeStreamKind(name);
    try
    {
        if (kind == suStreamPlain)
        {
            auto stream = OpenElement(name);
            if (!stream)
                return 0;
            m_streamBytes.resize(static_cast<std::size_t>(stream->Length()));
            stream->Seek(0);
            m_streamBytes.resize(stream->Read(m_streamBytes.data(), m_streamBytes.size()));
        }
        else
        {
            auto stream =
                OpenElement(name + (kind == suStreamImplode ? kImplodeSuffix : kZlibBlocksSuffix));
            if (!stream)
                return 0;
            suPkZipProc_c job(*stream, m_streamBytes, kind);
            if (!job.Run())
                return 0;
        }
    }
    catch (const cfb::Error&)
    {
        m_streamBytes.clear();
        return 0;
    }
    m_streamKind = kind;
    m_archive = std::make_unique<mfc::CArchive>(m_streamBytes, suSerialClasses(), name);
    return 1;
}

mfc::CArchive& suStorageFile_c::GetArchive()
{
    if (!m_archive)
        mfc::ThrowArchiveException(mfc::CArchiveException::genericException);
    return *m_archive;
}

void suStorageFile_c::CloseStream()
{
    m_archive.reset();
    m_streamBytes.clear();
    m_streamBytes.shrink_to_fit();
    m_streamKind = suStreamPlain;
}
