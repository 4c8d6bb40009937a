/*
 * Holds raw element pointers in the base array and, beside them, owning pointers for the elements
 * handed over through AddOwned.
 */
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

std::size_t suObArray::AddOwned(std::unique_ptr<mfc::CObject> element)
{
    // Reserving first means push_back cannot throw once Add has stored the raw pointer, which
    // would leave it dangling.
    m_ownedElements.reserve(m_ownedElements.size() + 1);
    const std::size_t index = Add(element.get());
    m_ownedElements.push_back(std::move(element));
    return index;
}

void suObArray::DeleteAll()
{
    // The raw pointers go before the objects they point to.
    RemoveAll();
    m_ownedElements.clear();
}

std::unique_ptr<suObArray> suReadOptionalObArray(mfc::CArchive& ar)
{
    if (suReadInt32(ar) == 0)
        return nullptr;
    auto array = std::make_unique<suObArray>();
    array->Serialize(ar);
    return array;
}
