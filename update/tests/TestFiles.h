#pragma once
// File helpers shared by the update checker's tests.
#include <fstream>
#include <sstream>
#include <string>

namespace update::test
{

// The whole file, or an empty text when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file of the tests' data folder.
inline std::string Data(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

} // namespace update::test
