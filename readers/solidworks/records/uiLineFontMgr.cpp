/*
 * Reads a file's line-font configurations into a map by category, then completes the map with
 * categories that older versions lack. The category table supplies a default font name for entries
 * read with an empty one, and version bounds decide which categories are entered anew. The map
 * holds plain pointers; configurations made here are also kept in m_owned, which holds their
 * lifetime. Completion has to follow the read loop, because it copies from entries already read
 * and counts them.
 */
#include "readers/solidworks/records/uiLineFontMgr.h"

#include "readers/solidworks/archive/suArchiveContext.h"

#include <algorithm>
#include <iterator>

using mfc::CObject;

MFC_IMPLEMENT_SERIAL(uiLineFontMgr_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)

const std::array<uiLineCategory, 19> uiLineCategories = {{
    {L"Visible", L"CONTINUOUS"},
    {L"Hidden", L"HIDDEN"},
    {L"Sketch", L"CONTINUOUS"},
    {L"Detail", L"CONTINUOUS"},
    {L"Section", L"HIDDEN"},
    {L"Dimensions", L"CONTINUOUS"},
    {L"Centerlines", L"CENTER"},
    {L"Crosshatch", L"CONTINUOUS"},
    {L"TanVisible", L"PHANTOM"},
    {L"DetailBorder", L"CONTINUOUS"},
    {L"CosmeticThread", L"DUMMYTHREAD"},
    {L"TanHidden", L"PHANTOM"},
    {L"ViewArrow", L"HIDDEN"},
    {L"Explodelines", L"PHANTOM"},
    {L"BreakLines", L"HIDDEN"},
    {L"*--SPACER--", L"CONTINUOUS"},
    {L"*User Dashed", L"HIDDEN"},
    {L"*User Phantom", L"PHANTOM"},
    {L"*User Center", L"CENTER"},
}};

int uiFindLineCategory(std::wstring_view category)
{
    const auto it = std::find_if(uiLineCategories.begin(), uiLineCategories.end(),
                                 [&](const uiLineCategory& c) { return c.m_category == category; });
    return it == uiLineCategories.end() ? -1 : static_cast<int>(it - uiLineCategories.begin());
}

namespace
{
// A category is entered when the file version lies below its bound, except Explodelines, whose
// bound is inclusive: 1902 still qualifies, 1903 does not.
constexpr std::uint32_t kCenterlinesBelow = 197;
constexpr std::uint32_t kCrosshatchBelow = 204;
constexpr std::uint32_t kCosmeticThreadBelow = 922;
constexpr std::uint32_t kTanHiddenAndViewArrowBelow = 1298;
constexpr std::uint32_t kExplodelinesUpTo = 1902;
constexpr std::size_t kExplodelinesMaxEntries = 13;
constexpr std::uint32_t kBreakLinesBelow = 2020;
constexpr std::uint64_t kPairMinBytes = 3; // a 1-byte string length and a 16-bit tag

std::unique_ptr<uiLFConfig_c> NewConfig(const wchar_t* lineFont, std::int32_t width)
{
    return std::make_unique<uiLFConfig_c>(lineFont, width, 0);
}

// A copy of the name and width of the configuration under a category, else a new one.
std::unique_ptr<uiLFConfig_c> CopyOrNew(const uiLineFontMgr_c& manager, std::wstring_view category,
                                        const wchar_t* lineFont)
{
    const uiLFConfig_c* source = manager.Lookup(category);
    if (!source)
        return NewConfig(lineFont, 0);
    // The copy takes the name and both width forms, since the version decides which one was read;
    // its LW value stays 0.
    auto copy = NewConfig(L"", 0);
    copy->m_lineFontName = source->m_lineFontName;
    copy->m_width = source->m_width;
    copy->m_widthPair = source->m_widthPair;
    return copy;
}
} // namespace

void uiLineFontMgr_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    // The cast makes the count unsigned, so stored bits 0xFFFF mean 65535 pairs and not -1.
    const auto n = static_cast<std::uint16_t>(suReadInt16(ar));
    ar.EnsureAvailable(n, kPairMinBytes);
    for (std::uint16_t i = 0; i < n; ++i)
    {
        // The name is consumed even when the object after it is null, which keeps the stream in
        // step. A repeated category keeps the later non-null pointer.
        std::wstring category = suReadString(ar);
        if (auto* configuration = mfc::ReadObjectOf<uiLFConfig_c>(ar))
            m_configurations[std::move(category)] = configuration;
    }
    Complete(v);
}

uiLFConfig_c* uiLineFontMgr_c::Lookup(std::wstring_view category) const
{
    const auto it = m_configurations.find(category);
    return it == m_configurations.end() ? nullptr : it->second;
}

// The index follows the map's sorted names, not the order of the category table, and the walk
// takes n steps.
const std::pair<const std::wstring, uiLFConfig_c*>*
uiLineFontMgr_c::GetNthEntry(std::size_t n) const
{
    if (n >= m_configurations.size())
        return nullptr;
    return &*std::next(m_configurations.begin(), static_cast<std::ptrdiff_t>(n));
}

void uiLineFontMgr_c::EnterOwned(const std::wstring& category,
                                 std::unique_ptr<uiLFConfig_c> configuration)
{
    // The raw pointer is taken before the move, since get() would return null afterwards. A
    // configuration made here and later replaced stays in m_owned, so pointers to it remain valid.
    m_configurations[category] = configuration.get();
    m_owned.push_back(std::move(configuration));
}

void uiLineFontMgr_c::Complete(std::uint32_t version)
{
    for (auto& [category, configuration] : m_configurations)
    {
        if (!configuration->m_lineFontName.empty())
            continue;
        // A category outside the table keeps its empty name and its width.
        const int index = uiFindLineCategory(category);
        if (index < 0)
            continue;
        configuration->m_lineFontName =
            uiLineCategories[static_cast<std::size_t>(index)].m_defaultLineFont;
        configuration->m_width = 0;
    }
    // For example, a version 190 file with 8 entries and none of these categories gains five here
    // and reaches 13; GetNthEntry(13) is then null, so Explodelines is entered as the 14th.
    if (version < kCenterlinesBelow)
        EnterOwned(L"Centerlines", NewConfig(L"CENTER", 0));
    if (version < kCrosshatchBelow)
        EnterOwned(L"Crosshatch", NewConfig(L"CONTINUOUS", 0));
    if (version < kCosmeticThreadBelow)
        EnterOwned(L"CosmeticThread", NewConfig(L"DUMMYTHREAD", 0));
    if (version < kTanHiddenAndViewArrowBelow)
    {
        // This runs after the default pass above, so a TanVisible entry read with an empty name is
        // copied as PHANTOM.
        EnterOwned(L"TanHidden", CopyOrNew(*this, L"TanVisible", L"PHANTOM"));
        EnterOwned(L"ViewArrow", NewConfig(L"HIDDEN", 1));
    }
    // The count includes what the rows above entered; more than 13 entries means the
    // category exists in this file already.
    if (version <= kExplodelinesUpTo && !GetNthEntry(kExplodelinesMaxEntries))
        EnterOwned(L"Explodelines", NewConfig(L"PHANTOM", 0));
    if (version < kBreakLinesBelow)
        EnterOwned(L"BreakLines", CopyOrNew(*this, L"Section", L"HIDDEN"));
}
