#include "support/SameFile.h"

#include <filesystem>
#include <sys/stat.h>

namespace support
{

bool names_same_file(const std::string& first, const std::string& second)
{
    struct stat a, b;
    const bool firstExists = ::stat(first.c_str(), &a) == 0;
    const bool secondExists = ::stat(second.c_str(), &b) == 0;
    if (firstExists && secondExists)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (firstExists != secondExists)
        return false;
    // Neither exists: compare the places they would be made at.
    std::error_code error;
    const auto place = [&error](const std::string& path)
    {
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        return error ? std::filesystem::path() : std::filesystem::weakly_canonical(absolute, error);
    };
    const std::filesystem::path one = place(first);
    if (error)
        return first == second;
    const std::filesystem::path two = place(second);
    if (error)
        return first == second;
    return one == two;
}

bool has_no_file_name(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.empty() || name == "." || name == "..";
}

} // namespace support
