// Feeds arbitrary bytes to the display-list archive: a file version, then a sequence of
// reads chosen by selector bytes. Any input must end in an archive exception or at the
// end of the data, never in a crash, a leak or unbounded allocation.
#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/archive/suArchiveRead.h"
#include "readers/solidworks/archive/suDynArray.h"
#include "readers/solidworks/archive/suSerialClasses.h"
#include "readers/solidworks/records/gcBucket.h"
#include "readers/solidworks/records/gcReadingState.h"
#include "readers/solidworks/records/moViewerComponentData.h"
#include "readers/solidworks/records/uiViewBucket.h"
#include "readers/solidworks/records/uoBoxData.h"
#include "readers/solidworks/records/uoTempAssemblyData.h"
#include "readers/solidworks/records/uoTempTessData.h"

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
            switch (ar.ReadValue<std::uint8_t>() % 20)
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
            case 7:
                mfc::CObList().Serialize(ar);
                break;
            // The display-list forms read in place, without a class tag.
            case 8:
                mgTransformData().Read(ar);
                break;
            case 9:
                mgTransformData().ReadRaw(ar);
                break;
            case 10:
                uoBoxData().Read(ar);
                break;
            case 11:
                gcPolylineData().Read(ar);
                break;
            case 12:
                gcPolylineGroupData().Read(ar);
                break;
            case 13:
                uoDisplayItem_c().Read(ar);
                break;
            case 14:
                uoDisplayList(gcBucket_c::kD2BlockBytes).Serialize(ar);
                break;
            case 15:
                gcBucket_c().Read(ar);
                break;
            // Records the readers start in place: a view bucket (drawings), component data
            // (embedded in assembly records), a part record and an SHD array.
            case 16:
                uiViewBucket_c().Serialize(ar);
                break;
            case 17:
                moViewerComponentData_c().Serialize(ar);
                break;
            case 18:
                uoTempPartTessData_c().Serialize(ar);
                break;
            default:
                uoTempAssemblySHDDataArray_c().Serialize(ar);
                break;
            }
        }
    }
    catch (const mfc::CException&)
    {
    }
    // A bucket puts the 2D mode back however it ends; the staging buffer may stay grown.
    if (gcCurrentReadingState().m_twoDMode)
        __builtin_trap();
    return 0;
}
