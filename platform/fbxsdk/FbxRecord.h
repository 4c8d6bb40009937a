#pragma once
// The record tree that both FBX encodings read into: one record per node of the file, with
// its typed values and its child records. Everything above this (objects, connections, the
// SDK classes) works on this tree only, so binary and ASCII files behave the same.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fbxsdk
{

// A damaged or unreadable body: the reason and the byte offset where reading stopped.
class FormatError : public std::runtime_error
{
public:
    FormatError(std::uint64_t offset, const std::string& reason);
    std::uint64_t GetOffset() const { return m_offset; }

private:
    std::uint64_t m_offset;
};

// One value of a record. The type is the binary property code ('Y', 'C', 'Z', 'B', 'I', 'L',
// 'F', 'D', 'S', 'R', and 'f', 'd', 'l', 'i', 'b', 'c' for arrays); ASCII values get the code
// their token stands for (an integer 'I' or 'L', a real 'D', a string 'S', a bare word 'C'
// holding its first letter, an array 'i', 'l', 'f' or 'd' by the record it belongs to).
struct Value
{
    // The elements of an array value, held apart so that the many scalar values of a file
    // stay small.
    struct Array
    {
        std::vector<std::int64_t> ints;  // 'i', 'l'
        std::vector<double> reals;       // 'f', 'd'
        std::vector<std::uint8_t> bytes; // 'b', 'c': one byte an element, as stored
    };

    char type = 'I';
    std::int64_t integer = 0; // 'Y', 'C', 'Z', 'B', 'I', 'L'
    double real = 0.0;        // 'F', 'D'
    std::string text;         // 'S', 'R' (bytes as stored); the word of a bare word
    std::unique_ptr<Array> array;

    // The elements of each kind; empty for other values.
    const std::vector<std::int64_t>& Ints() const;
    const std::vector<double>& Reals() const;
    const std::vector<std::uint8_t>& Bytes() const;
    // The element storage, made on first use.
    Array& Elements();

    bool IsArray() const;
    bool IsNumber() const;
    bool IsString() const { return type == 'S' || type == 'R'; }
    // Numeric views of a scalar: as a double, 0 for strings and arrays; as an integer, none
    // for them and for a real that is no whole number int64 holds (not cut, not read as 0).
    double AsDouble() const;
    std::optional<std::int64_t> AsInt() const;
    // Number of elements of an array (0 for scalars).
    std::size_t ArraySize() const
    {
        return type == 'f' || type == 'd'   ? Reals().size()
               : type == 'b' || type == 'c' ? Bytes().size()
                                            : Ints().size();
    }
};

struct Record
{
    std::string name;
    std::vector<Value> values;
    std::vector<Record> children;
    // Where the record starts in the file; for messages.
    std::uint64_t offset = 0;

    // The first child of that name, or null.
    const Record* Find(std::string_view childName) const;
    // The first value as a number / as text, or the fallback when there is none of that kind
    // (for GetInt, a real that is no whole number is none).
    double GetDouble(double fallback = 0.0) const;
    std::int64_t GetInt(std::int64_t fallback = 0) const;
    std::string GetString(std::string_view fallback = {}) const;

    // The record's numbers as one list: its array value when it has one, else every numeric
    // scalar value in order (6.1 files write lists as one value per number). GetInts refuses
    // the record (FormatError naming it) for a number that is no whole number int64 holds:
    // cut or read as 0, an index would name another vertex than the one written.
    std::vector<double> GetReals() const;
    std::vector<std::int64_t> GetInts() const;
    // How many numbers GetReals and GetInts give, without making them.
    std::size_t GetCount() const;
};

// What the arrays of one file may decode to in memory, counted at 8 bytes an element: the
// width GetInts and GetReals give every element, whatever its stored width. A file whose
// arrays would take more is refused before they are allocated; deflate lets a few hundred
// kilobytes describe gigabytes.
inline constexpr std::uint64_t kArrayElementBytes = 8;

// A whole file: its encoding, its version and its top-level records.
struct File
{
    bool binary = false;
    int version = 0;
    Record root;
};

} // namespace fbxsdk
