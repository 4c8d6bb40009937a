#pragma once
// The 128-bit identity of a document.
#include "core/QuorinString.h"

#include <array>
#include <compare>
#include <cstdint>

class CQuorinArchive;

class CQuorinUUID
{
public:
    // Bytes in RFC 4122 order: the first four are the first group, most significant first.
    using Bytes = std::array<std::uint8_t, 16>;

    CQuorinUUID() : m_bytes{} {}
    explicit CQuorinUUID(const Bytes& bytes) : m_bytes(bytes) {}

    // A fresh value from the process's UUID source.
    static CQuorinUUID CreateNew();
    // Parses the text form: leading characters up to code 32 and one '{' are skipped, then
    // 32 hexadecimal digits with '-' allowed between them; anything else before the 32nd
    // digit gives the nil value. What follows the 32nd digit is ignored.
    static CQuorinUUID Parse(const CQuorinString& text);

    bool IsValid() const;
    const Bytes& GetBytes() const { return m_bytes; }

    // The 36-character 8-4-4-4-12 form, lower-case, without braces.
    CQuorinString ToString() const;

    bool Write(CQuorinArchive& archive) const;
    // Reads the text form; a valid value is replaced by its mapping in the documents
    // container's read map, so that documents read back never collide with those in memory.
    // False only when the archive fails.
    bool Read(CQuorinArchive& archive);

    // Byte order equals the order of the groups as unsigned numbers.
    auto operator<=>(const CQuorinUUID& other) const = default;
    bool operator==(const CQuorinUUID& other) const = default;

private:
    Bytes m_bytes;
};
