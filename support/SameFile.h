#pragma once
// Whether two paths name one file, so that a program never writes over the file it reads.
#include <string>

namespace support
{

// True when both paths (UTF-8) name the same existing file (device and inode, whatever the
// spelling: relative, "..", a link), or, when either does not exist, when both spell the same
// place once made absolute and cleaned of "." and "..", with links in their folders resolved
// where they exist.
bool names_same_file(const std::string& first, const std::string& second);

// Whether an output path ends without a file name: its last part (after the last '/') is
// empty, "." or "..", so it names a folder, and files named after it would be hidden ones
// (".obj", ".log") or a bare extension inside that folder. An empty path has no name either.
bool has_no_file_name(const std::string& path);

} // namespace support
