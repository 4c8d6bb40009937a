#include "readers/solidworks/storage/suPkZipProc.h"

#include "readers/solidworks/storage/CPRawCodec.h"
#include "readers/solidworks/storage/suImplodeDecoder.h"
#include "readers/solidworks/storage/suZlibBlockDecoder.h"

#include <exception>
#include <iostream>

int suPkZipProc_c::Run()
{
    if (kind_ != suStreamImplode && kind_ != suStreamZlibBlocks)
        return 0;
    try
    {
        memoryCopy_.clear();
        const std::vector<std::uint8_t> input = compressed_.ReadAll();
        if (kind_ == suStreamImplode)
        {
            solidworks::decodeImploded(input, memoryCopy_);
        }
        else
        {
            CPRawCodecZLib codec;
            solidworks::decodeZlibBlocks(input, memoryCopy_, codec);
        }
        return 1;
    }
    catch (const std::exception&)
    {
        memoryCopy_.clear();
        std::cerr << "Error in Decompression" << std::endl;
        return 0;
    }
}
