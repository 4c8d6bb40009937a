#pragma once
// The material-names block shared by mesh and point files: a count k, k pairs of (slot,
// offset), then the names, each ending in a zero byte; offsets count from the first byte
// after the pair table.
#include <bit>
#include <cstddef>
#include <vector>

namespace kyvgeo
{

// The block for the set slots in ascending order, names packed without gaps, values
// little-endian. Empty when no slot is set.
std::vector<unsigned char> encode_names_block(char* const* names);
// The size of that block, worked out without making it.
size_t names_block_size(char* const* names);

// Fills names[slot] with kyv_malloc copies (releasing what a slot held); slots outside
// 0..255 are skipped. False for a malformed block (a table beyond the block, an offset
// outside the names, a name without its zero byte); names is then left unchanged.
bool decode_names_block(const unsigned char* block, size_t size, std::endian order, char** names);

} // namespace kyvgeo
