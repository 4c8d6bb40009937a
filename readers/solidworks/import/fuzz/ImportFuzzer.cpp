// Feeds a decoded display-list stream to the reader its model kind asks for, as the import
// does once the stream is open: the kind (first byte: 0 part, 1 assembly, 2 drawing, taken
// modulo 3), the file version (u16), then the stream. Any input must end in a failed or a
// finished reading, never in a crash, a leak or unbounded allocation.
#include "readers/solidworks/archive/suSerialClasses.h"
#include "readers/solidworks/import/CPonderaDoc.h"
#include "readers/solidworks/import/suMaterials.h"

#include "core/QuorinDocument.h"
#include "core/QuorinProcessState.h"
#include "platform/mfc/Archive.h"

#include "support/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    static constexpr CPonderaDoc::ModelKind kKinds[] = {CPonderaDoc::ModelKind::Part,
                                                        CPonderaDoc::ModelKind::Assembly,
                                                        CPonderaDoc::ModelKind::Drawing};
    const CPonderaDoc::ModelKind kind = kKinds[data[0] % 3];
    const std::uint32_t version = support::load_u16_le(data + 1);
    {
        suCurrentReaderState().ResetForFile();
        CPonderaDoc pondera;
        pondera.SetResultDocument(CQuorinDocument::Create(true));
        mfc::CArchive ar(std::span(data + 3, size - 3), suSerialClasses());
        pondera.ReadDisplayLists(ar, version, kind);
    }
    quorin::ResetProcessState();
    return 0;
}
