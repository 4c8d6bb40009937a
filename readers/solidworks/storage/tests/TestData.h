#pragma once
// Fixture access shared by the reader's storage tests.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace solidworks::test
{

inline std::string dataPath(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

inline std::vector<std::uint8_t> readData(const std::string& name)
{
    std::ifstream in(dataPath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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
