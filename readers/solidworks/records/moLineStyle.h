#pragma once
// Line styles of drawings: a name, a description, dash lengths and a flag.
#include "readers/solidworks/archive/suArchiveRead.h"

#include "platform/mfc/Object.h"

#include <cstdint>
#include <string>
#include <vector>

class moLineStyle_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(moLineStyle_c)
public:
    void Serialize(mfc::CArchive& ar) override;

    std::wstring m_name;
    std::wstring m_description;
    std::vector<double> m_dashLengths;
    std::uint8_t m_flag = 0;
};

// A drawing's line-style list: emptied, then int n and n objects that must be line styles
// (null ones are skipped). The styles belong to the archive, so emptying the list frees
// nothing: a back-reference elsewhere may still reach them.
void moReadLineStyleList(mfc::CArchive& ar, std::vector<moLineStyle_c*>& list);
