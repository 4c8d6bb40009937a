#pragma once
// The wide-character string of the scene core: every name and path, with the path helpers
// that the writer and the readers use.
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

class CQuorinString
{
public:
    CQuorinString() = default;
    CQuorinString(std::nullptr_t) {}
    CQuorinString(const wchar_t* text);
    // Narrow text is UTF-8; bytes that are not valid UTF-8 survive a round trip.
    CQuorinString(const char* text);
    explicit CQuorinString(std::wstring text) : m_text(std::move(text)) {}
    // The decimal text of the number. Only an exact int is accepted, so that
    // CQuorinString(0) is the text "0" and not a null pointer.
    template <class T>
    requires std::same_as<T, int>
    explicit CQuorinString(T number) { SetNumber(number); }

    CQuorinString(const CQuorinString& other) : m_text(other.m_text) {}
    CQuorinString(CQuorinString&& other) noexcept : m_text(std::move(other.m_text)) {}
    CQuorinString& operator=(const CQuorinString& other);
    CQuorinString& operator=(CQuorinString&& other) noexcept;
    ~CQuorinString() = default;

    // The text as UTF-8. The pointer stays valid until the next ToNarrow on this string or
    // its destruction.
    const char* ToNarrow() const;
    const wchar_t* GetWString() const { return m_text.c_str(); }
    const std::wstring& GetStdWString() const { return m_text; }
    std::size_t GetLength() const { return m_text.size(); }
    bool IsEmpty() const { return m_text.empty(); }

    CQuorinString operator+(const CQuorinString& other) const;
    CQuorinString operator+(wchar_t character) const;

    // Code unit by code unit, unsigned, no case folding; a prefix sorts first.
    bool operator<(const CQuorinString& other) const;
    bool operator==(const CQuorinString& other) const { return m_text == other.m_text; }

    // Path helpers. Both '\' and '/' separate folders; the extension is looked for only in
    // the file-name part, so a dot in a folder name is never taken for one.
    CQuorinString GetExtension() const;
    void SetExtension(const CQuorinString& extension);
    void RemoveExtension();
    CQuorinString GetFolder() const;
    void RemoveFolder();

private:
    void SetNumber(int number);
    // Position of the last '.' of the file-name part, npos when it has none.
    std::size_t ExtensionDot() const;

    std::wstring m_text;
    mutable std::string m_narrow;
};
