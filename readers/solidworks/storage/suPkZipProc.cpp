/*
 * Reads the whole compressed stream into memory, then lets the decoder chosen by the stream kind
 * fill the caller's buffer.
 */
#include "readers/solidworks/storage/suPkZipProc.h"

#include "readers/solidworks/storage/CPRawCodec.h"
#include "readers/solidworks/storage/suImplodeDecoder.h"
#include "readers/solidworks/storage/suZlibBlockDecoder.h"

#include <exception>
#include <iostream>

int suPkZipProc_c::Run()
{
    if (m_kind != suStreamImplode && m_kind != suStreamZlibBlocks)
        return 0;
    try
    {
        // Both decoders append, so earlier contents must go first.
        m_memoryCopy.clear();
        const std::vector<std::uint8_t> input = m_compressed.ReadAll();
        if (m_kind == suStreamImplode)
        {
            solidworks::decodeImploded(input, m_memoryCopy);
        }
        else
        {
            CPRawCodecZLib codec;
            solidworks::decodeZlibBlocks(input, m_memoryCopy, codec);
        }
        return 1;
    }
    catch (const std::exception&)
    {
        // An exception may arrive after some output was appended; clearing drops that partial
        // result.
        m_memoryCopy.clear();
        std::cerr << "Error in Decompression" << std::endl;
        return 0;
    }
}
