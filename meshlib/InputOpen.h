#pragma once
// How the mesh library's readers open what they read: by the one input rule of support/, a
// regular file as it is and a pipe or device read once to its end within the expansion
// budget, so that /dev/zero is refused instead of read without end and a pipe reads as well
// as a file.
#include "support/InputFile.h"

namespace kyvgeo
{

// Opens path, or standard input when standard_input is set. False when it cannot be read; a
// stream refused for its length is reported here, since the readers' own messages speak only
// of a failed open.
bool open_input(support::InputStream& input, const char* path, bool standard_input = false);

} // namespace kyvgeo
