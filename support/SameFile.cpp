/*
 * Compares and vets paths, mostly before anything is written. Two paths are compared by device and
 * inode when both exist, and by resolved spelling when neither does. The check on an output path
 * returns its complaint as text, empty when there is none, and passes the path through the
 * escaping function before quoting one that holds control characters. Nothing here keeps state
 * between calls or creates a file.
 */
#include "support/SameFile.h"

#include <algorithm>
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
    // The error is shared with the checks after each call, since an empty path alone would make
    // two failures compare equal. On failure the raw spellings decide.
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
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.empty() || name == "." || name == "..";
}

std::string output_path_problem(const std::string& path)
{
    if (path.empty())
        return "no output path was given";
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters without the cast.
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    if (std::any_of(path.begin(), path.end(), isControl))
        return "the output \"" + printable_path(path) +
               "\" holds a line break or another control character, which no OBJ or MTL line can "
               "name";
    if (has_no_file_name(path))
        return "the output \"" + path + "\" names a folder, not a file";
    return {};
}

std::string printable_path(const std::string& path)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(path.size());
    for (const char c : path)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            text += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xf]};
        else
            text += c;
    }
    return text;
}

} // namespace support
