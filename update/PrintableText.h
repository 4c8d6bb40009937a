#pragma once
// Text from the network as it may be printed. An update server chooses every byte of the
// description, the links and its error replies; printed raw, its control characters would
// retitle, clear or rewrite the user's terminal.
#include <string>
#include <string_view>

namespace update
{

// The text with every control character (C0, DEL, C1) and every byte that is not part of valid
// UTF-8 written as an escape (\n, \r, \t, \xNN; a C1 control as the two bytes that encode it),
// so that it stays on its line; printable text, other scripts included, is unchanged.
std::string PrintableText(std::string_view text);

// The same for a document printed whole: its line breaks (a CR before one included) and tabs
// stay as they are, so that it keeps its lines.
std::string PrintableDocument(std::string_view text);

} // namespace update
