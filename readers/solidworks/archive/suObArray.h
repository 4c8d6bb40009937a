#pragma once
// Object array of the display-list records. Elements read through the archive belong to
// the archive's load session; elements the code makes (display lists built while
// reading) are handed to the array, which then owns them.
#include "platform/mfc/Collections.h"

#include <cstddef>
#include <memory>
#include <vector>

class suObArray : public mfc::CObArray
{
    MFC_DECLARE_SERIAL(suObArray)
public:
    // Index of the element, appending it when it is not yet in the array.
    std::size_t AddUnique(mfc::CObject* element);

    // Appends an element the array is to own (a display list made by the code).
    std::size_t AddOwned(std::unique_ptr<mfc::CObject> element);

    // Deletes the elements the array owns and empties it; elements that belong to the
    // archive are only let go, since another record may still refer to them.
    void DeleteAll();

private:
    std::vector<std::unique_ptr<mfc::CObject>> m_ownedElements;
};
