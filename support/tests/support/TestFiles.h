#pragma once
// Reading whole files and finding fixtures, for the tests of every module.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace support::test
{

// The file's bytes; empty when it cannot be read.
inline std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The same as text.
inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

#ifdef TEST_DATA_DIR
// A fixture of the module's tests/data folder.
inline std::string data_path(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}
#endif

} // namespace support::test
