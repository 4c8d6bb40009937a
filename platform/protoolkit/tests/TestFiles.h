#pragma once
// Small files the toolkit's tests write and read back.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace protoolkit::testing
{

// Writes the text, making the file's folder first when it is missing.
inline void WriteFile(const std::string& path, const std::string& text)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder);
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace protoolkit::testing
