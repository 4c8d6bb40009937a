/*
 * Reads the text form of an FBX file into a tree of records with typed values, and finds the
 * file's version. A lexer cuts the bytes into tokens and offers one token of lookahead; a
 * recursive parser builds records from them, descending once for each pair of braces. Malformed
 * input raises FormatError with the byte offset where it was noticed. The parser keeps one scratch
 * list of values and one running total of array bytes for the whole file. The version is searched
 * for separately in the raw text, before parsing starts.
 */
#include "platform/fbxsdk/FbxAsciiParser.h"

#include "support/ExpansionBudget.h"
#include "support/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

namespace fbxsdk
{

namespace
{

// Bounds the recursion of ReadRecord and with it the stack. Top-level records have depth 0, so
// depth 64 is still read and 65 is refused.
constexpr int kMaxDepth = 64;
// How far into the file the version record is looked for; it sits in the header extension,
// the first record of every file seen.
constexpr std::size_t kVersionSearchBytes = 64 * 1024;
// Digits of a version shown in a message; a longer run is cut and marked.
constexpr std::size_t kLongestVersionText = 64;

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
// Digits, '-' and parentheses can continue a word but not begin one; Scan tests the first
// character with IsLetter.
bool IsIdentifierChar(char c)
{
    return IsLetter(c) || IsDigit(c) || c == '-' || c == '(' || c == ')';
}
// Deliberately wide, so that 1e5 and 1.#INF each stay one token. Something like 12abc is also
// taken whole and left for ParseNumber to judge.
bool IsNumberChar(char c)
{
    return IsLetter(c) || IsDigit(c) || c == '.' || c == '+' || c == '-' || c == '#';
}

// Array records whose elements the binary form stores as 64-bit integers or single floats;
// other integer arrays are 'i' and other real arrays 'd'.
char ArrayTypeFor(std::string_view record, bool integers)
{
    if (integers)
    {
        if (record == "KeyTime")
            return 'l';
        return 'i';
    }
    if (record == "KeyValueFloat" || record == "KeyAttrDataFloat")
        return 'f';
    return 'd';
}

// Name is a word or quoted string with a colon after it. The lexer settles this, so the parser can
// tell a new record from a value by looking at one token.
enum class TokenKind
{
    End,
    Name,
    String,
    Number,
    Word,
    Comma,
    OpenBrace,
    CloseBrace,
    Star,
};

// The text is a view into the input, without quotes and with escapes still in place, so the input
// must outlive the token. It is empty for punctuation and at the end. The offset is the token's
// first byte and serves the error messages.
struct Token
{
    TokenKind kind = TokenKind::End;
    std::string_view text;
    std::size_t offset = 0;
};

class Lexer
{
public:
    Lexer(const char* data, std::size_t size) : m_data(data), m_size(size) {}

    // The reference is to the single cached token, which a later scan overwrites; Next returns a
    // copy for that reason. At the end of input the position no longer moves, so End can be asked
    // for repeatedly.
    const Token& Peek()
    {
        if (!m_havePeek)
        {
            m_peek = Scan();
            m_havePeek = true;
        }
        return m_peek;
    }
    Token Next()
    {
        Peek();
        m_havePeek = false;
        return m_peek;
    }

private:
    void SkipBlanks()
    {
        // A comment runs up to its newline, which the next round skips as a blank. A ';' inside
        // quotes does not get here, since Scan takes a string in one piece.
        while (m_position < m_size)
        {
            const char c = m_data[m_position];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')
                ++m_position;
            else if (c == ';')
                while (m_position < m_size && m_data[m_position] != '\n')
                    ++m_position;
            else
                break;
        }
    }

    // After a word or string: an optional run of spaces and a ':' make it a record name.
    bool TakeColon()
    {
        // Looks ahead with its own index, so when no colon follows, the lexer still stands right
        // after the word or string.
        std::size_t p = m_position;
        while (p < m_size && (m_data[p] == ' ' || m_data[p] == '\t'))
            ++p;
        if (p < m_size && m_data[p] == ':')
        {
            m_position = p + 1;
            return true;
        }
        return false;
    }

    Token Scan()
    {
        SkipBlanks();
        Token token;
        token.offset = m_position;
        if (m_position >= m_size)
            return token;
        const char c = m_data[m_position];
        const std::size_t start = m_position;
        switch (c)
        {
        case ',':
            ++m_position;
            token.kind = TokenKind::Comma;
            return token;
        case '{':
            ++m_position;
            token.kind = TokenKind::OpenBrace;
            return token;
        case '}':
            ++m_position;
            token.kind = TokenKind::CloseBrace;
            return token;
        case '*':
            ++m_position;
            token.kind = TokenKind::Star;
            return token;
        case '"':
        {
            // There is no backslash escape: the next quote ends the string, and line breaks may
            // occur before it. If the opening quote is the last byte, memchr gets length 0 and
            // finds nothing, which is reported as unterminated.
            const char* begin = m_data + start + 1;
            const char* end = static_cast<const char*>(std::memchr(begin, '"', m_size - start - 1));
            if (!end)
                throw FormatError(start, "unterminated string");
            token.text = std::string_view(begin, static_cast<std::size_t>(end - begin));
            m_position = static_cast<std::size_t>(end - m_data) + 1;
            token.kind = TakeColon() ? TokenKind::Name : TokenKind::String;
            return token;
        }
        default:
            break;
        }
        if (IsLetter(c))
        {
            while (m_position < m_size && IsIdentifierChar(m_data[m_position]))
                ++m_position;
            token.text = std::string_view(m_data + start, m_position - start);
            token.kind = TakeColon() ? TokenKind::Name : TokenKind::Word;
            return token;
        }
        if (IsDigit(c) || c == '-' || c == '+' || c == '.')
        {
            while (m_position < m_size && IsNumberChar(m_data[m_position]))
            {
                // A sign only starts the token or follows an exponent letter.
                const char d = m_data[m_position];
                // So 1e-5 is one token, while 1-2 is cut into 1 and -2.
                if ((d == '-' || d == '+') && m_position > start && m_data[m_position - 1] != 'e' &&
                    m_data[m_position - 1] != 'E')
                    break;
                ++m_position;
            }
            token.text = std::string_view(m_data + start, m_position - start);
            token.kind = TokenKind::Number;
            return token;
        }
        throw FormatError(start, "unexpected character '" + std::string(1, c) + "'");
    }

    const char* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    Token m_peek;
    bool m_havePeek = false;
};

// Works in a single pass, and the output is not examined again. For &quot; the index moves by 5
// here and 1 in the loop header, its six characters. An ampersand that starts none of the three
// sequences is copied as it is.
std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '&')
        {
            const std::string_view rest = text.substr(i);
            if (rest.starts_with("&quot;"))
            {
                out += '"';
                i += 5;
                continue;
            }
            if (rest.starts_with("&cr;"))
            {
                out += '\r';
                i += 3;
                continue;
            }
            if (rest.starts_with("&lf;"))
            {
                out += '\n';
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A number token as an integer (isInteger) or a real. The spellings of non-finite values that
// writers produce ("1.#INF", "-1.#IND", "-nan", ...) become infinities and NaN.
bool ParseNumber(const Token& token, std::int64_t& integer, double& real, bool& isInteger)
{
    const std::string_view text = token.text;
    // Integers are tried first, so 3 is an integer and 3.0 a real. An integer also fills in the
    // real, which ReadArray relies on once an array has turned real; for a real, the integer
    // argument is left untouched.
    if (const auto parsed = support::parse_int(text))
    {
        integer = *parsed;
        real = static_cast<double>(*parsed);
        isInteger = true;
        return true;
    }
    isInteger = false;
    if (const auto parsed = support::parse_double(text))
    {
        real = *parsed;
        return true;
    }
    std::string upper(text);
    // Upper-casing lets one search cover all spellings: -1.#IND gives a negative NaN, 1.#INF
    // positive infinity. The sign is read from the first character only.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    const bool negative = !upper.empty() && upper[0] == '-';
    if (upper.find("INF") != std::string::npos)
        real = negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    else if (upper.find("IND") != std::string::npos || upper.find("NAN") != std::string::npos)
        real = negative ? -std::numeric_limits<double>::quiet_NaN()
                        : std::numeric_limits<double>::quiet_NaN();
    else
        return false;
    return true;
}

class AsciiParser
{
public:
    AsciiParser(const char* data, std::size_t size) : m_lexer(data, size) {}

    void ReadFile(Record& root)
    {
        while (m_lexer.Peek().kind != TokenKind::End)
        {
            // The record is created in place and filled through a reference. That stays valid
            // because the call adds children only to the new record, not to this list.
            root.children.emplace_back();
            ReadRecord(root.children.back(), 0);
        }
    }

private:
    void ReadRecord(Record& record, int depth)
    {
        if (depth > kMaxDepth)
            throw FormatError(m_lexer.Peek().offset, "records nested too deeply");
        const Token name = m_lexer.Next();
        if (name.kind != TokenKind::Name)
            throw FormatError(name.offset, "record name expected");
        record.name = Unescape(name.text);
        record.offset = name.offset;

        TokenKind next = m_lexer.Peek().kind;
        // A single comma between the record name and its first value is passed over.
        if (next == TokenKind::Comma)
        {
            m_lexer.Next();
            next = m_lexer.Peek().kind;
        }
        if (next == TokenKind::String || next == TokenKind::Number || next == TokenKind::Word ||
            next == TokenKind::Star)
        {
            // Gathered first and moved into a list of their exact number: a file of many
            // small records would otherwise keep a quarter of its values' space unused.
            m_values.clear();
            while (true)
            {
                // ReadValue does not touch m_values, so the reference to the new last element
                // holds throughout the call.
                m_values.emplace_back();
                ReadValue(m_values.back(), record.name);
                if (m_lexer.Peek().kind != TokenKind::Comma)
                    break;
                // Having consumed a comma, the loop must read another value; a trailing comma
                // therefore ends in the "value expected" error.
                m_lexer.Next();
            }
            // This has to happen before the children are read, because each child with values of
            // its own clears m_values.
            record.values.assign(std::make_move_iterator(m_values.begin()),
                                 std::make_move_iterator(m_values.end()));
        }
        if (m_lexer.Peek().kind == TokenKind::OpenBrace)
        {
            m_lexer.Next();
            while (m_lexer.Peek().kind != TokenKind::CloseBrace)
            {
                // Without this test the end of the file would be reported by the child as a
                // missing record name; here the message can name the record left open.
                if (m_lexer.Peek().kind == TokenKind::End)
                    throw FormatError(m_lexer.Peek().offset,
                                      "missing '}' of \"" + record.name + "\"");
                record.children.emplace_back();
                ReadRecord(record.children.back(), depth + 1);
            }
            m_lexer.Next();
            record.children.shrink_to_fit();
        }
    }

    void ReadValue(Value& value, const std::string& recordName)
    {
        const Token token = m_lexer.Next();
        switch (token.kind)
        {
        case TokenKind::String:
            value.type = 'S';
            value.text = Unescape(token.text);
            return;
        case TokenKind::Word:
            value.type = 'C';
            // Keeps the code of the first character, so Y gives 89, and the full word in text. A
            // word token has at least one letter, so index 0 exists.
            value.integer = static_cast<unsigned char>(token.text[0]);
            value.text = std::string(token.text);
            return;
        case TokenKind::Number:
        {
            bool isInteger = false;
            if (!ParseNumber(token, value.integer, value.real, isInteger))
                throw FormatError(token.offset,
                                  "malformed number \"" + std::string(token.text) + "\"");
            // The type follows from the value and not from its spelling: 2147483647 is 'I' and
            // 2147483648 is 'L'.
            if (isInteger)
                value.type = value.integer >= INT32_MIN && value.integer <= INT32_MAX ? 'I' : 'L';
            else
                value.type = 'D';
            return;
        }
        case TokenKind::Star:
            ReadArray(value, recordName, token.offset);
            return;
        default:
            throw FormatError(token.offset, "value expected in \"" + recordName + "\"");
        }
    }

    // *N { a: v1, v2, ... }
    void ReadArray(Value& value, const std::string& recordName, std::size_t offset)
    {
        // The star is already consumed, and offset is its position. The length must be a
        // non-negative integer; zero is allowed.
        const Token countToken = m_lexer.Next();
        const auto count = countToken.kind == TokenKind::Number
                               ? support::parse_int(countToken.text)
                               : std::nullopt;
        if (!count || *count < 0)
            throw FormatError(countToken.offset, "array length expected");
        // Text holds at least two bytes an element, so its arrays stay within a few times the
        // file; they are counted all the same, as binary arrays are.
        if (static_cast<std::uint64_t>(*count) >
            (support::kExpansionBudget - m_decodedBytes) / kArrayElementBytes)
            throw FormatError(countToken.offset,
                              "its arrays decode to more than " +
                                  std::to_string(support::kExpansionBudget >> 20) +
                                  " MiB, beyond what a file may expand to");
        // Added only after the check above, so the total cannot pass the budget and the
        // subtraction there cannot wrap. Dividing what is left, rather than multiplying the count,
        // keeps a huge count from overflowing.
        m_decodedBytes += static_cast<std::uint64_t>(*count) * kArrayElementBytes;
        if (m_lexer.Next().kind != TokenKind::OpenBrace)
            throw FormatError(countToken.offset, "'{' expected after the array length");
        bool integers = true;
        std::vector<std::int64_t> ints;
        std::vector<double> reals;
        // The name before the elements may be any name and may be absent, in which case the
        // closing brace must follow at once. This is how an empty array passes.
        if (m_lexer.Peek().kind == TokenKind::Name)
        {
            m_lexer.Next();
            if (m_lexer.Peek().kind == TokenKind::Number)
                while (true)
                {
                    const Token element = m_lexer.Next();
                    std::int64_t integer = 0;
                    double real = 0;
                    bool isInteger = false;
                    if (element.kind != TokenKind::Number ||
                        !ParseNumber(element, integer, real, isInteger))
                        throw FormatError(element.offset, "array element expected");
                    if (integers && !isInteger)
                    {
                        // The first real turns the whole array real, and the integers read so far
                        // are converted. For 1, 2, 2.5, 3 the list ints holds 1 and 2 at this
                        // point, and reals ends up as 1, 2, 2.5, 3.
                        integers = false;
                        reals.assign(ints.begin(), ints.end());
                    }
                    if (integers)
                        ints.push_back(integer);
                    else
                        reals.push_back(real);
                    if (m_lexer.Peek().kind != TokenKind::Comma)
                        break;
                    m_lexer.Next();
                }
        }
        const Token close = m_lexer.Next();
        if (close.kind != TokenKind::CloseBrace)
            throw FormatError(close.offset, "'}' expected at the end of an array");
        const std::size_t found = integers ? ints.size() : reals.size();
        // The claimed length is compared only now and reserves nothing beforehand, so the lists
        // grow with the elements actually present.
        if (found != static_cast<std::uint64_t>(*count))
            throw FormatError(offset, "array of \"" + recordName + "\" holds " +
                                          std::to_string(found) + " values, not " +
                                          std::to_string(*count));
        value.type = ArrayTypeFor(recordName, integers);
        if (integers && value.type != 'f' && value.type != 'd')
            value.Elements().ints = std::move(ints);
        else
        {
            if (integers)
                reals.assign(ints.begin(), ints.end());
            value.Elements().reals = std::move(reals);
        }
    }

    Lexer m_lexer;
    // What the file's arrays decode to so far, as kArrayElementBytes counts them.
    std::uint64_t m_decodedBytes = 0;
    // The values of the record being read.
    std::vector<Value> m_values;
};

int VersionFromComment(std::string_view head)
{
    // "; FBX 7.4.0 project file" on any of the leading comment lines.
    std::size_t position = 0;
    // Goes through blank lines and comment lines and stops at the first line that is neither. The
    // result is 0 when no version is found.
    while (position < head.size())
    {
        // On a last line without a newline, find gives npos and min turns it into the size;
        // position then lies past the end and the loop stops.
        const std::size_t end = std::min(head.find('\n', position), head.size());
        std::string_view line = head.substr(position, end - position);
        position = end + 1;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos)
            continue;
        line = line.substr(first);
        if (line[0] != ';')
            break;
        const std::size_t fbx = line.find("FBX ");
        if (fbx == std::string_view::npos)
            continue;
        int parts[3] = {0, 0, 0};
        std::size_t p = fbx + 4;
        for (int i = 0; i < 3; ++i)
        {
            if (p >= line.size() || !IsDigit(line[p]))
                return 0;
            // A part takes no more digits once it reaches 1000, so it stays below 10000 and the
            // sum below fits an int.
            while (p < line.size() && IsDigit(line[p]) && parts[i] < 1000)
                parts[i] = parts[i] * 10 + (line[p++] - '0');
            if (i < 2 && (p >= line.size() || line[p++] != '.'))
                return 0;
        }
        // 7.4.0 becomes 7000 + 400 + 0 = 7400.
        return parts[0] * 1000 + parts[1] * 100 + parts[2] * 10;
    }
    return 0;
}

} // namespace

int GetAsciiVersion(const std::uint8_t* data, std::size_t size, std::string* written)
{
    const std::string_view head(reinterpret_cast<const char*>(data),
                                std::min(size, kVersionSearchBytes));
    // The record takes precedence over the comment. If no digits follow it, the comment is used
    // after all, and written is then left unchanged.
    const std::size_t at = head.find("FBXVersion:");
    if (at != std::string_view::npos)
    {
        std::size_t p = at + 11;
        while (p < head.size() && (head[p] == ' ' || head[p] == '\t'))
            ++p;
        std::size_t end = p;
        while (end < head.size() && IsDigit(head[end]))
            ++end;
        const std::string_view digits = head.substr(p, end - p);
        if (!digits.empty())
        {
            // The whole number is read, so that a version past int is refused as the number
            // the file holds and not as some of its digits.
            if (written)
                *written = digits.size() <= kLongestVersionText
                               ? std::string(digits)
                               : std::string(digits.substr(0, kLongestVersionText)) + "...";
            // A number that does not parse or is too large for int comes back as the largest int,
            // so callers see a very high version instead of a wrapped one.
            const auto version = support::parse_int(digits);
            return version && *version <= std::numeric_limits<int>::max()
                       ? static_cast<int>(*version)
                       : std::numeric_limits<int>::max();
        }
    }
    return VersionFromComment(head);
}

void ParseAscii(const std::uint8_t* data, std::size_t size, File& file)
{
    file.binary = false;
    file.version = GetAsciiVersion(data, size, nullptr);
    // Starts from an empty tree, so nothing of an earlier parse remains. If FormatError is thrown,
    // the file keeps the version and the records read up to then.
    file.root = Record();
    AsciiParser parser(reinterpret_cast<const char*>(data), size);
    parser.ReadFile(file.root);
}

} // namespace fbxsdk
