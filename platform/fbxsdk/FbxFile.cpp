/*
 * Reads files through C stdio and hands the bytes to the caller's vector. A false result from
 * either reader comes with a reason, and the handle closes itself on any way out. Nothing is kept
 * between calls, so a range read opens the path anew and its caller can ask GetRegularFileSize
 * beforehand.
 */
#include "platform/fbxsdk/FbxFile.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fbxsdk
{

namespace
{

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason)
{
    bytes.clear();
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file)
    {
        reason = "cannot open the file";
        return false;
    }
    std::uint8_t buffer[1 << 16];
    while (true)
    {
        const std::size_t got = std::fread(buffer, 1, sizeof(buffer), file.get());
        bytes.insert(bytes.end(), buffer, buffer + got);
        // A short count means end or error, and ferror tells them apart below. A file of exactly
        // 65536 bytes takes a second pass that reads nothing.
        if (got < sizeof(buffer))
            break;
    }
    if (std::ferror(file.get()))
    {
        reason = "cannot read the file";
        return false;
    }
    return true;
}

bool ReadFileRange(const std::string& path, std::uint64_t offset, std::size_t count,
                   std::vector<std::uint8_t>& bytes, std::string& reason)
{
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file)
    {
        reason = "cannot open the file";
        return false;
    }
    // The offset is tested before the cast because off_t is signed and a larger value would turn
    // negative.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
        fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
    {
        reason = "cannot seek to byte " + std::to_string(offset);
        return false;
    }
    bytes.resize(count);
    if (std::fread(bytes.data(), 1, count, file.get()) != count)
    {
        reason = "the file ends before byte " + std::to_string(offset + count);
        return false;
    }
    return true;
}

bool GetRegularFileSize(const std::string& path, std::uint64_t& size)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    // On an error file_size gives the largest uintmax_t, so size means something only when the
    // result is true.
    size = std::filesystem::file_size(path, error);
    return !error;
}

} // namespace fbxsdk
