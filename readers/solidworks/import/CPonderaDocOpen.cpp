// The import of one file: compound file, version stamps, the display-list stream, the reader
// its ending asks for, then the sketch pictures.
#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/import/CPonderaDoc.h"
#include "readers/solidworks/import/suMaterials.h"
#include "readers/solidworks/records/moSketchBitmap.h"
#include "readers/solidworks/storage/suStorageFile.h"

#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/Exceptions.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{

const std::wstring kContentsStorage = L"Contents";
const std::wstring kDisplayListsStream = L"DisplayLists";

using Kind = CPonderaDoc::ModelKind;

struct Ending
{
    std::wstring_view text;
    Kind kind;
};

constexpr std::array<Ending, 12> kEndings{{
    {L".sldprt", Kind::Part},
    {L".prtdot", Kind::Part},
    {L".prt", Kind::Part},
    {L".sldlfp", Kind::Part},
    {L".lfp", Kind::Part},
    {L".sldasm", Kind::Assembly},
    {L".asmdot", Kind::Assembly},
    {L".asm", Kind::Assembly},
    {L".slddrw", Kind::Drawing},
    {L".drwdot", Kind::Drawing},
    {L".drw", Kind::Drawing},
    {L"", Kind::Unknown},
}};

// The last n characters (all of a shorter text) in ASCII lower case: file names are not
// lower-cased by any locale's rules.
std::wstring LowerTail(const std::wstring& path, std::size_t n)
{
    std::wstring tail = path.substr(path.size() > n ? path.size() - n : 0);
    for (wchar_t& c : tail)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return tail;
}

} // namespace

CPonderaDoc::ModelKind CPonderaDoc::ModelKindOf(const std::wstring& path)
{
    // Every ending is 7 or 4 characters long, so comparing the path's tail of the ending's
    // length is the test of the last 7 and the last 4 characters.
    for (const Ending& ending : kEndings)
        if (!ending.text.empty() && LowerTail(path, ending.text.size()) == ending.text)
            return ending.kind;
    return ModelKind::Unknown;
}

int CPonderaDoc::OpenDisplayLists(const std::wstring& path)
{
    suCurrentReaderState().ResetForFile();
    m_sketchPictures.clear();
    m_failureReason.clear();
    CQuorinDocumentsContainer::GetInstance();
    m_document = CQuorinDocument::Create(true);

    auto fail = [this](std::string reason)
    {
        m_failureReason = std::move(reason);
        return 0;
    };
    try
    {
        suStorageFile_c storage;
        storage.Open(path);
        if (!storage.HasRoot())
            return fail(!storage.GetOpenFailure().empty()
                            ? storage.GetOpenFailure()
                            : "not a SolidWorks file (no compound file)");
        const std::uint32_t modelVersion = storage.GetModelVersion();
        const std::uint32_t displayListVersion = storage.GetDisplayListVersion();
        const std::optional<std::uint32_t> version =
            suStorageFile_c::AcceptedFileVersion(modelVersion, displayListVersion);
        if (!version)
            return fail("its version stamps (model " + std::to_string(modelVersion) +
                        ", display lists " + std::to_string(displayListVersion) +
                        ") are not of a version that is read");
        storage.OpenSubStorage(kContentsStorage); // without it the streams are in the root
        if (!storage.OpenStream(kDisplayListsStream))
            return fail(storage.ProbeStreamKind(kDisplayListsStream) != suStreamPlain
                            ? "its display lists cannot be decompressed"
                            : "it holds no readable display lists");
        const ModelKind kind = ModelKindOf(path);
        if (kind == ModelKind::Unknown)
            return fail("its name ends in none of the endings of parts, assemblies and drawings");
        const bool read = ReadDisplayLists(storage.GetArchive(), *version, kind);
        // The picture names live in records of the archive, so they are taken before the
        // stream closes; closing it drops the decoded bytes and the records at once.
        const std::vector<std::wstring> pictures =
            read && kind == ModelKind::Part ? SketchPictureStreams() : std::vector<std::wstring>();
        storage.CloseStream();
        if (!read)
            return 0; // the reason was recorded where the reading ended
        if (kind == ModelKind::Part)
            LoadSketchPictures(storage, pictures);
        return 1;
    }
    catch (const mfc::CException&)
    {
        // The storage and the archive's registration are gone by now; the document keeps
        // what was read.
        return fail("its compound file is damaged");
    }
}

bool CPonderaDoc::ReadDisplayLists(mfc::CArchive& ar, std::uint32_t version, ModelKind kind)
{
    // The registration ends with the reading, before any other stream of the file opens:
    // opening one ends this archive, and a registration must not outlive its archive.
    const suArchiveRegistration registration(ar, version);
    try
    {
        switch (kind)
        {
        case ModelKind::Part:
            ReadPart(ar);
            return true;
        case ModelKind::Assembly:
            ReadAssembly(ar);
            return true;
        case ModelKind::Drawing:
            ReadDrawing(ar);
            return true;
        case ModelKind::Unknown:
            break;
        }
    }
    catch (const mfc::CException& error)
    {
        m_failureReason = "its display lists are damaged at byte " +
                          std::to_string(ar.GetPosition()) + " (" + error.what() + ")";
    }
    return false;
}

std::vector<std::wstring> CPonderaDoc::SketchPictureStreams() const
{
    std::vector<std::wstring> names;
    for (const std::unique_ptr<moSketchBitmap_c>& bitmap : m_sketchBitmaps)
        names.push_back(bitmap->m_data != nullptr ? bitmap->m_data->m_streamName : std::wstring());
    return names;
}

void CPonderaDoc::LoadSketchPictures(suStorageFile_c& storage,
                                     const std::vector<std::wstring>& names)
{
    m_sketchPictures.assign(names.size(), mfc::CByteArray());
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        if (names[i].empty() || !storage.OpenStream(names[i]))
            continue;
        // Nothing reads the pictures, so one that cannot be read stays empty rather than
        // costing the part that was read.
        try
        {
            m_sketchPictures[i].Serialize(storage.GetArchive());
        }
        catch (const mfc::CException&)
        {
            m_sketchPictures[i] = mfc::CByteArray();
        }
    }
    storage.CloseStream();
}
