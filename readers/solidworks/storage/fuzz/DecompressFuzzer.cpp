// Runs arbitrary bytes through both stream decoders.
#include "readers/solidworks/storage/CPRawCodec.h"
#include "readers/solidworks/storage/suImplodeDecoder.h"
#include "readers/solidworks/storage/suZlibBlockDecoder.h"

#include <cstddef>
#include <cstdint>

// Feeds the same input to the implode decoder and then to the zlib block decoder, emptying the
// shared output in between. Results are ignored, and each input gets a new codec.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    solidworks::DecodedBytes out;
    solidworks::decodeImploded({data, size}, out);
    out.clear();
    CPRawCodecZLib codec;
    solidworks::decodeZlibBlocks({data, size}, out, codec);
    return 0;
}
