// Feeds arbitrary bytes to the part, assembly and drawing readers in turn: a file version
// (u16), then display lists. Any input must end in an archive exception or a finished reading,
// never in a crash, a leak or unbounded allocation; the scene state is dropped after each input.
#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/archive/suSerialClasses.h"
#include "readers/solidworks/import/CPonderaDoc.h"

#include "core/QuorinDocument.h"
#include "core/QuorinProcessState.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/Exceptions.h"

#include "support/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint32_t version = support::load_u16_le(data);
    for (void (CPonderaDoc::*read)(mfc::CArchive&) :
         {&CPonderaDoc::ReadPart, &CPonderaDoc::ReadAssembly, &CPonderaDoc::ReadDrawing})
    {
        {
            CPonderaDoc pondera;
            pondera.SetResultDocument(CQuorinDocument::Create(true));
            mfc::CArchive ar(std::span(data + 2, size - 2), suSerialClasses());
            const suArchiveRegistration registration(ar, version);
            try
            {
                (pondera.*read)(ar);
            }
            catch (const mfc::CException&)
            {
            }
        }
        quorin::ResetProcessState();
    }
    return 0;
}
