/*
 * Keeps the text in one wide-character buffer and derives the rest from it: UTF-8 on request, an
 * ordering, and the parts of a path. The extension methods share ExtensionDot, which alone decides
 * whether a dot counts, so they agree on what an extension is.
 */
#include "core/QuorinString.h"

#include "support/TextConversion.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace
{
constexpr const wchar_t* kSeparators = L"\\/";
}

CQuorinString::CQuorinString(const wchar_t* text)
{
    if (text)
        m_text = text;
}

CQuorinString::CQuorinString(const char* text)
{
    if (text)
        m_text = support::utf8_to_wide(std::string_view(text, std::strlen(text)));
}

CQuorinString& CQuorinString::operator=(const CQuorinString& other)
{
    if (this != &other)
        m_text = other.m_text;
    return *this;
}

CQuorinString& CQuorinString::operator=(CQuorinString&& other) noexcept
{
    if (this != &other)
        m_text = std::move(other.m_text);
    return *this;
}

void CQuorinString::SetNumber(int number)
{
    char digits[16];
    // Sixteen characters hold the longest 32-bit int, -2147483648 with 11. to_chars writes no
    // terminator, so the end comes from result.ptr.
    auto result = std::to_chars(digits, digits + sizeof digits, number);
    m_text.assign(digits, result.ptr);
}

const char* CQuorinString::ToNarrow() const
{
    m_narrow = support::wide_to_utf8(m_text);
    return m_narrow.c_str();
}

CQuorinString CQuorinString::operator+(const CQuorinString& other) const
{
    return CQuorinString(m_text + other.m_text);
}

CQuorinString CQuorinString::operator+(wchar_t character) const
{
    return CQuorinString(m_text + character);
}

bool CQuorinString::operator<(const CQuorinString& other) const
{
    // wchar_t is signed on some platforms; the casts keep the order the same on each.
    return std::lexicographical_compare(
        m_text.begin(), m_text.end(), other.m_text.begin(), other.m_text.end(),
        [](wchar_t a, wchar_t b) { return std::uint32_t(a) < std::uint32_t(b); });
}

std::size_t CQuorinString::ExtensionDot() const
{
    std::size_t dot = m_text.rfind(L'.');
    if (dot == std::wstring::npos)
        return dot;
    // In "a.b\c" the dot is at 1 and the separator at 3, so the dot belongs to the folder and
    // there is no extension.
    std::size_t separator = m_text.find_last_of(kSeparators);
    if (separator != std::wstring::npos && separator > dot)
        return std::wstring::npos;
    return dot;
}

CQuorinString CQuorinString::GetExtension() const
{
    std::size_t dot = ExtensionDot();
    if (dot == std::wstring::npos)
        return CQuorinString();
    return CQuorinString(m_text.substr(dot + 1));
}

void CQuorinString::SetExtension(const CQuorinString& extension)
{
    // The extension comes without its dot: "stl" turns both "part" and "part.old" into "part.stl";
    // an empty one leaves "part.".
    std::size_t dot = ExtensionDot();
    if (dot == std::wstring::npos)
        m_text += L'.';
    else
        m_text.erase(dot + 1);
    m_text += extension.m_text;
}

void CQuorinString::RemoveExtension()
{
    std::size_t dot = ExtensionDot();
    if (dot != std::wstring::npos)
        m_text.erase(dot);
}

CQuorinString CQuorinString::GetFolder() const
{
    std::size_t separator = m_text.find_last_of(kSeparators);
    if (separator == std::wstring::npos)
        return CQuorinString();
    // The separator stays with the folder, so the folder plus what RemoveFolder leaves is the
    // whole path again.
    return CQuorinString(m_text.substr(0, separator + 1));
}

void CQuorinString::RemoveFolder()
{
    std::size_t separator = m_text.find_last_of(kSeparators);
    if (separator != std::wstring::npos)
        m_text.erase(0, separator + 1);
}
