#pragma once
// File names that other programs stored in the files we read (the texture names of 3DM, FBX
// and COLLADA files). They were written on Windows as often as not, so '\' separates folders
// as '/' does, and a relative name is relative to the folder of the file that stores it, never
// to the folder a converter happens to run in.
#include <string>
#include <string_view>

namespace support
{

// The name with every '\' written as '/'.
inline std::string with_forward_slashes(std::string_view name)
{
    std::string text(name);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

// Whether a stored name needs no folder before it: it starts at a root ("/maps/wood.png",
// "\maps\wood.png", "\\server\maps\wood.png") or names a drive ("C:\maps\wood.png").
inline bool is_absolute_stored_name(std::string_view name)
{
    if (name.empty())
        return false;
    if (name.front() == '/' || name.front() == '\\')
        return true;
    const char drive = name.front();
    return name.size() >= 2 && name[1] == ':' &&
           ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'));
}

// The stored name with '/' separators, a relative one completed against folder (joined by one
// '/'). An absolute name stays as stored; so does every name when the folder is not known
// (empty). An empty name stays empty: it names no file.
inline std::string complete_stored_name(std::string_view folder, std::string_view name)
{
    std::string completed = with_forward_slashes(name);
    if (completed.empty() || folder.empty() || is_absolute_stored_name(name))
        return completed;
    std::string joined = with_forward_slashes(folder);
    if (joined.back() != '/')
        joined += '/';
    return joined + completed;
}

} // namespace support
