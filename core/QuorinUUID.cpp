/*
 * Converts identifiers between 16 bytes and text, and stores them as text. Parse answers malformed
 * input with a default identifier instead of an error, and Read uses IsValid to decide whether the
 * result goes through the container's mapping.
 */
#include "core/QuorinUUID.h"

#include "core/QuorinArchive.h"
#include "core/QuorinDocumentsContainer.h"
#include "support/UuidSource.h"

CQuorinUUID CQuorinUUID::CreateNew()
{
    return CQuorinUUID(support::new_uuid());
}

bool CQuorinUUID::IsValid() const
{
    for (std::uint8_t byte : m_bytes)
        if (byte != 0)
            return true;
    return false;
}

CQuorinString CQuorinUUID::ToString() const
{
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i)
    {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits: 32 digits
        // and 4 dashes, the 36 reserved above.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += L'-';
        text += kDigits[m_bytes[i] >> 4];
        text += kDigits[m_bytes[i] & 0xF];
    }
    return CQuorinString(std::move(text));
}

CQuorinUUID CQuorinUUID::Parse(const CQuorinString& text)
{
    const std::wstring& s = text.GetStdWString();
    std::size_t pos = 0;
    // The unsigned cast keeps a negative wchar_t from passing as a blank.
    while (pos < s.size() && static_cast<std::uint32_t>(s[pos]) <= 32)
        ++pos;
    if (pos < s.size() && s[pos] == L'{')
        ++pos;

    Bytes bytes{};
    int digits = 0;
    // Dashes are skipped wherever they stand, and whatever follows the 32nd digit, such as a
    // closing brace, is not looked at.
    while (digits < 32)
    {
        if (pos >= s.size())
            return CQuorinUUID();
        wchar_t c = s[pos++];
        int value;
        if (c >= L'0' && c <= L'9')
            value = c - L'0';
        else if (c >= L'a' && c <= L'f')
            value = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            value = c - L'A' + 10;
        else if (c == L'-')
            continue;
        else
            return CQuorinUUID();
        // The even digit fills the high half: for "3f", 0x30 is stored first and 0x0f is then
        // merged into 0x3f.
        bytes[digits / 2] |= static_cast<std::uint8_t>(digits % 2 == 0 ? value << 4 : value);
        ++digits;
    }
    return CQuorinUUID(bytes);
}

bool CQuorinUUID::Write(CQuorinArchive& archive) const
{
    return archive.WriteString(ToString());
}

bool CQuorinUUID::Read(CQuorinArchive& archive)
{
    CQuorinString text;
    if (!archive.ReadString(text))
        return false;
    *this = Parse(text);
    // Text that does not parse is not a read failure: the identifier stays invalid, skips the
    // mapping, and the result is still true.
    if (IsValid())
        *this = CQuorinDocumentsContainer::GetInstance()->MapReadUUID(*this);
    return true;
}
