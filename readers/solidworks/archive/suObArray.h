#pragma once
// Object array of the display-list records; its elements are records read through the
// archive (owned by the archive's load session).
#include "platform/mfc/Collections.h"

#include <cstddef>

class suObArray : public mfc::CObArray
{
    MFC_DECLARE_SERIAL(suObArray)
public:
    // Index of the element, appending it when it is not yet in the array.
    std::size_t AddUnique(mfc::CObject* element);
};
