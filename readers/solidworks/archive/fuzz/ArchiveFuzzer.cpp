// Feeds arbitrary bytes to the display-list archive: a file version, then a sequence of
// reads chosen by selector bytes. Any input must end in an archive exception or at the
// end of the data, never in a crash, a leak or unbounded allocation.
#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/archive/suArchiveRead.h"
#include "readers/solidworks/archive/suDynArray.h"
#include "readers/solidworks/archive/suSerialClasses.h"

#include "platform/mfc/Archive.h"
#include "platform/mfc/Collections.h"

#include "support/ByteReader.h"
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint32_t version = support::load_u16_le(data);
    mfc::CArchive ar(std::span(data + 2, size - 2), suSerialClasses());
    const suArchiveRegistration registration(ar, version);
    try
    {
        while (ar.GetBytesLeft() > 0)
        {
            switch (ar.ReadValue<std::uint8_t>() % 8)
            {
            case 0:
                ar.ReadObject();
                break;
            case 1:
                suReadString(ar);
                break;
            case 2:
                suDynArrayRead(ar);
                break;
            case 3:
                suReadOptionalObArray(ar);
                break;
            case 4:
                mfc::CDWordArray().Serialize(ar);
                break;
            case 5:
                mfc::CMapWordToString().Serialize(ar);
                break;
            case 6:
                mfc::CByteArray().Serialize(ar);
                break;
            default:
                mfc::CObList().Serialize(ar);
                break;
            }
        }
    }
    catch (const mfc::CException&)
    {
    }
    return 0;
}
