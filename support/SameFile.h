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

// Why nothing can be written under an output path, in words that follow "cannot convert
// "<input>": ", or empty when files can be: an empty path, one without a file name, or one
// holding a line break or any other control character, which the OBJ and MTL lines that name
// the written files (mtllib, texture copies) would have to rewrite, and so name another file.
std::string output_path_problem(const std::string& path);

// The path with every control character written as an escape (\n, \r, \t, \xNN), so that a
// message that quotes it stays on one line.
std::string printable_path(const std::string& path);

} // namespace support
