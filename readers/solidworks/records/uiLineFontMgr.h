#pragma once
// The line fonts of a model or drawing by line category. Older files lack some
// categories; the manager enters them with their defaults after its read.
#include "readers/solidworks/records/uiLFConfig.h"

#include "platform/mfc/Object.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct uiLineCategory
{
    std::wstring_view m_category;
    std::wstring_view m_defaultLineFont;
};

// The line categories and their default line fonts, in their fixed order.
extern const std::array<uiLineCategory, 19> uiLineCategories;

// Index of a category in the table (names compare exactly), or -1.
int uiFindLineCategory(std::wstring_view category);

class uiLineFontMgr_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(uiLineFontMgr_c)
public:
    // Unsigned int16 n, n pairs of a category name and a configuration object (a null one
    // is not entered), then the completion by the file version.
    void Serialize(mfc::CArchive& ar) override;

    // The configuration held under a category, or none.
    uiLFConfig_c* Lookup(std::wstring_view category) const;
    // The n-th entry in the map's order, or none when the map holds n entries or fewer.
    const std::pair<const std::wstring, uiLFConfig_c*>* GetNthEntry(std::size_t n) const;
    std::size_t GetCount() const { return m_configurations.size(); }

    // Enters a configuration the manager made itself, replacing any held under the name.
    void EnterOwned(const std::wstring& category, std::unique_ptr<uiLFConfig_c> configuration);

    // A second map of the same kind, which the stream never fills.
    std::map<std::wstring, uiLFConfig_c*, std::less<>> m_secondMap;

private:
    void Complete(std::uint32_t version);

    // Configurations read belong to the archive; those the completion makes, to the manager.
    std::map<std::wstring, uiLFConfig_c*, std::less<>> m_configurations;
    std::vector<std::unique_ptr<uiLFConfig_c>> m_owned;
};
