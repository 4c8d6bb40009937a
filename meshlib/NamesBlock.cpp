/*
 * Converts between the 256 material-name slots and a block of count, pair table and text.
 * encode_names_block writes the block, names_block_size repeats its arithmetic, and
 * decode_names_block checks the pairs before it changes the caller's names. Encoding writes
 * little-endian values, while decoding takes the order as an argument.
 */
#include "meshlib/NamesBlock.h"

#include "meshlib/MeshArrays.h"
#include "support/ByteReader.h"

#include <cstdint>
#include <cstring>

namespace kyvgeo
{

std::vector<unsigned char> encode_names_block(char* const* names)
{
    std::vector<int> slots;
    size_t text_bytes = 0;
    for (int slot = 0; slot < 256; ++slot)
        if (names[slot])
        {
            slots.push_back(slot);
            text_bytes += std::strlen(names[slot]) + 1;
        }
    std::vector<unsigned char> block;
    if (slots.empty())
        return block;
    // Slots 0 and 3 holding "ab" and "c" need 4 + 16 + 5 = 25 bytes, and their offsets are 0 and
    // 3.
    block.resize(4 + 8 * slots.size() + text_bytes);
    support::store_u32_le(block.data(), static_cast<uint32_t>(slots.size()));
    size_t offset = 0;
    unsigned char* text = block.data() + 4 + 8 * slots.size();
    for (size_t i = 0; i < slots.size(); ++i)
    {
        support::store_u32_le(block.data() + 4 + 8 * i, static_cast<uint32_t>(slots[i]));
        support::store_u32_le(block.data() + 8 + 8 * i, static_cast<uint32_t>(offset));
        size_t length = std::strlen(names[slots[i]]) + 1;
        std::memcpy(text + offset, names[slots[i]], length);
        offset += length;
    }
    return block;
}

// Has to change together with encode_names_block, or the two will disagree about the size.
size_t names_block_size(char* const* names)
{
    size_t slots = 0, text_bytes = 0;
    for (int slot = 0; slot < 256; ++slot)
        if (names[slot])
        {
            ++slots;
            text_bytes += std::strlen(names[slot]) + 1;
        }
    return slots ? 4 + 8 * slots + text_bytes : 0;
}

bool decode_names_block(const unsigned char* block, size_t size, std::endian order, char** names)
{
    if (size < 4)
        return false;
    const uint32_t count = support::load<uint32_t>(block, order);
    // Dividing avoids the overflow that 8 * count could cause: a 20-byte block has room for at
    // most 2 pairs.
    if (count > (size - 4) / 8)
        return false;
    const unsigned char* text = block + 4 + 8 * static_cast<size_t>(count);
    const size_t text_size = size - 4 - 8 * static_cast<size_t>(count);
    // Names gather here first, so a bad pair or a failed copy can drop them all and leave the
    // caller's untouched.
    char* decoded[256] = {};
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i)
    {
        const int32_t slot =
            static_cast<int32_t>(support::load<uint32_t>(block + 4 + 8 * i, order));
        const uint32_t offset = support::load<uint32_t>(block + 8 + 8 * i, order);
        const void* end =
            offset < text_size ? std::memchr(text + offset, 0, text_size - offset) : nullptr;
        ok = end != nullptr;
        if (ok && slot >= 0 && slot < 256)
        {
            // A slot listed twice keeps the later name.
            kyv_free(decoded[slot]);
            decoded[slot] = copy_text(reinterpret_cast<const char*>(text + offset));
            ok = decoded[slot] != nullptr;
        }
    }
    if (!ok)
    {
        for (char* name : decoded)
            kyv_free(name);
        return false;
    }
    for (int slot = 0; slot < 256; ++slot)
        if (decoded[slot])
        {
            kyv_free(names[slot]);
            names[slot] = decoded[slot];
        }
    return true;
}

} // namespace kyvgeo
