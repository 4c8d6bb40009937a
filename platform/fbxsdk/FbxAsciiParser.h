#pragma once
// Reads ASCII FBX (6.1 and 7.x) into the same record tree as binary files.
#include "platform/fbxsdk/FbxRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fbxsdk
{

// The version an ASCII file claims: FBXHeaderExtension's FBXVersion when it can be found in
// the head of the file, else the "; FBX a.b.c project file" comment; 0 when neither is there
// (then the text is not taken for FBX). A number past int counts as the largest int. written,
// when given, receives the FBXVersion digits as the file holds them (a very long run cut short),
// for messages; it stays as it was when the version comes from the comment.
int GetAsciiVersion(const std::uint8_t* data, std::size_t size, std::string* written = nullptr);

// Parses the whole text into file.root; throws FormatError with the offset of the first
// token that breaks the grammar.
void ParseAscii(const std::uint8_t* data, std::size_t size, File& file);

} // namespace fbxsdk
