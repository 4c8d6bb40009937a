#pragma once
// Fixture access shared by the reader's storage tests.
#include "support/tests/support/TestFiles.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace solidworks::test
{

using support::test::data_path;

inline std::vector<std::uint8_t> readData(const std::string& name)
{
    return support::test::read_file(data_path(name));
}

// What every compressed fixture decodes to.
inline const std::vector<std::uint8_t>& payload()
{
    static const std::vector<std::uint8_t> bytes = readData("implode_source.bin");
    return bytes;
}

inline bool isPrefixOfPayload(std::span<const std::uint8_t> bytes)
{
    return bytes.size() <= payload().size() &&
           std::equal(bytes.begin(), bytes.end(), payload().begin());
}

} // namespace solidworks::test
