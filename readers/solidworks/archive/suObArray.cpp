#include "readers/solidworks/archive/suObArray.h"

#include "readers/solidworks/archive/suArchiveRead.h"

#include <algorithm>

using mfc::CObArray;

MFC_IMPLEMENT_SERIAL(suObArray, CObArray, 1)

std::size_t suObArray::AddUnique(mfc::CObject* element)
{
    const auto it = std::find(m_data.begin(), m_data.end(), element);
    if (it != m_data.end())
        return static_cast<std::size_t>(it - m_data.begin());
    return Add(element);
}

std::unique_ptr<suObArray> suReadOptionalObArray(mfc::CArchive& ar)
{
    if (suReadInt32(ar) == 0)
        return nullptr;
    auto array = std::make_unique<suObArray>();
    array->Serialize(ar);
    return array;
}
