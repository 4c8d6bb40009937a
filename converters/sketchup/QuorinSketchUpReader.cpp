/*
 * Forwards the reader's public calls to a state object that does the import, and derives texture
 * folders and file names from paths. A failed allocation leaves the state null, so the calls test
 * it first: Import then reports a failure and the others do nothing or return an empty result. A
 * caller sets the folder and options before Import, then takes, keeps or discards the texture
 * copies.
 */
#include "converters/sketchup/QuorinSketchUpReader.h"

#include "converters/sketchup/QuorinSketchUpReaderState.h"

#include <new>

CQuorinSketchUpReader::CQuorinSketchUpReader()
    : m_state(new (std::nothrow) CQuorinSketchUpReaderState())
{
}

// Defined here, where the state class is complete: unique_ptr needs the whole type to delete it.
CQuorinSketchUpReader::~CQuorinSketchUpReader() = default;

void CQuorinSketchUpReader::SetTextureFolder(const CQuorinString& folder)
{
    if (m_state)
        m_state->SetTextureFolder(folder);
}

void CQuorinSketchUpReader::SetLogsFailures(bool logs)
{
    if (m_state)
        m_state->SetLogsFailures(logs);
}

CQuorinDocument* CQuorinSketchUpReader::Import(CQuorinString path)
{
    ClearFailure();
    if (!m_state)
        return Fail("the reader has no state");
    CQuorinDocument* document = m_state->Import(path);
    return document ? document : Fail(m_state->GetFailureReason());
}

void CQuorinSketchUpReader::SetHandsOverTextureCopies(bool handsOver)
{
    if (m_state)
        m_state->SetHandsOverTextureCopies(handsOver);
}

bool CQuorinSketchUpReader::FailedAfterReading() const
{
    return m_state && m_state->FailedAfterReading();
}

std::vector<support::Placement> CQuorinSketchUpReader::TakeTextureCopies()
{
    return m_state ? m_state->TakeTextureCopies() : std::vector<support::Placement>();
}

void CQuorinSketchUpReader::DiscardTextureCopies()
{
    if (m_state)
        m_state->DiscardTextureCopies();
}

void CQuorinSketchUpReader::KeepTextureCopies()
{
    if (m_state)
        m_state->KeepTextureCopies();
}

namespace quorin::sketchup
{

CQuorinString TextureFolderFor(const CQuorinString& outputPath)
{
    std::wstring path = outputPath.GetStdWString();
    // Without a separator, npos + 1 wraps to 0 and the whole path is the name. "out\house.v2.obj"
    // gives "out/house.v2_Textures/": only the last extension goes.
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
        name.resize(dot);
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    const std::size_t slash = path.rfind(L'/');
    const std::wstring folder =
        slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    return CQuorinString(folder + name + L"_Textures/");
}

CQuorinString TextureCopyName(const CQuorinString& libraryFileName)
{
    const std::wstring& file = libraryFileName.GetStdWString();
    std::wstring name = file.substr(file.find_last_of(L"\\/") + 1);
    for (wchar_t& c : name)
        if (c < 0x20 || c == 0x7f)
            c = L'_';
    // The comparison is case-sensitive: "wood.tga" becomes "wood.png", while "wood.TGA" stays.
    if (const std::size_t dot = name.rfind(L'.');
        dot != std::wstring::npos && name.compare(dot + 1, std::wstring::npos, L"tga") == 0)
        name.replace(dot + 1, std::wstring::npos, L"png");
    return CQuorinString(name);
}

} // namespace quorin::sketchup
