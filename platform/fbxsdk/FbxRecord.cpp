/*
 * Gives typed access to the values of a record tree. A scalar sits in the value itself and array
 * elements in storage made on demand, so the readers on Value pick the field by type code and the
 * readers on Record build on them. The scalar getters look at the first value only and fall back
 * when it does not fit. GetReals, GetInts and GetCount share one rule, which has to stay the same
 * in all three: the first array found is the whole list, and without one the numeric scalars form
 * it.
 */
#include "platform/fbxsdk/FbxRecord.h"

#include "support/NumberText.h"

#include <cmath>

namespace fbxsdk
{

// The offset goes into the message as well as the field, so reason "bad node" at 120 reads "bad
// node at byte 120".
FormatError::FormatError(std::uint64_t offset, const std::string& reason)
    : std::runtime_error(reason + " at byte " + std::to_string(offset)), m_offset(offset)
{
}

namespace
{

// One shared empty set, so that the const accessors can return references even when a value has no
// storage.
const Value::Array kNoElements;

// A real where a whole number is needed: the number, or none when it has a fraction or int64
// cannot hold it.
std::optional<std::int64_t> WholeNumber(double real)
{
    // 2^63 is the first double beyond int64; infinities and NaN fail the comparisons.
    if (!(real >= -0x1p63 && real < 0x1p63) || real != std::trunc(real))
        return std::nullopt;
    // The range test has to come first, since casting a double that int64 cannot hold is
    // undefined.
    return static_cast<std::int64_t>(real);
}

} // namespace

const std::vector<std::int64_t>& Value::Ints() const
{
    return (array ? *array : kNoElements).ints;
}

const std::vector<double>& Value::Reals() const
{
    return (array ? *array : kNoElements).reals;
}

const std::vector<std::uint8_t>& Value::Bytes() const
{
    return (array ? *array : kNoElements).bytes;
}

Value::Array& Value::Elements()
{
    if (!array)
        array = std::make_unique<Array>();
    return *array;
}

bool Value::IsArray() const
{
    switch (type)
    {
    case 'f':
    case 'd':
    case 'l':
    case 'i':
    case 'b':
    case 'c':
        return true;
    default:
        return false;
    }
}

bool Value::IsNumber() const
{
    switch (type)
    {
    case 'Y':
    case 'C':
    case 'Z':
    case 'B':
    case 'I':
    case 'L':
    case 'F':
    case 'D':
        return true;
    default:
        return false;
    }
}

double Value::AsDouble() const
{
    if (type == 'F' || type == 'D')
        return real;
    // Integers beyond 2^53 may be rounded here; AsInt returns them exactly.
    if (IsNumber())
        return static_cast<double>(integer);
    return 0.0;
}

std::optional<std::int64_t> Value::AsInt() const
{
    if (type == 'F' || type == 'D')
        return WholeNumber(real);
    if (IsNumber())
        return integer;
    return std::nullopt;
}

const Record* Record::Find(std::string_view childName) const
{
    // The pointer returned points into children, so it holds only as long as that vector is not
    // changed.
    for (const Record& child : children)
        if (child.name == childName)
            return &child;
    return nullptr;
}

double Record::GetDouble(double fallback) const
{
    return !values.empty() && values[0].IsNumber() ? values[0].AsDouble() : fallback;
}

std::int64_t Record::GetInt(std::int64_t fallback) const
{
    const std::optional<std::int64_t> value = values.empty() ? std::nullopt : values[0].AsInt();
    return value ? *value : fallback;
}

std::string Record::GetString(std::string_view fallback) const
{
    return !values.empty() && values[0].IsString() ? values[0].text : std::string(fallback);
}

std::vector<double> Record::GetReals() const
{
    std::vector<double> out;
    for (const Value& value : values)
    {
        // Real and byte arrays are tested before IsArray, which accepts them too; what is left for
        // the last test is 'l' and 'i'. Scalars standing before the array are dropped.
        if (value.type == 'f' || value.type == 'd')
            return value.Reals();
        if (value.type == 'b' || value.type == 'c')
            return {value.Bytes().begin(), value.Bytes().end()};
        if (value.IsArray())
            return {value.Ints().begin(), value.Ints().end()};
    }
    out.reserve(values.size());
    for (const Value& value : values)
        if (value.IsNumber())
            out.push_back(value.AsDouble());
    return out;
}

std::vector<std::int64_t> Record::GetInts() const
{
    auto whole = [this](double real)
    {
        if (const std::optional<std::int64_t> number = WholeNumber(real))
            return *number;
        // The exception carries the offset of the record, not that of the number: 2.5 in a list of
        // indices is reported at the start of its record.
        throw FormatError(offset, "\"" + name + "\" holds " + support::format_g(real) +
                                      " where a whole number is needed");
    };
    std::vector<std::int64_t> out;
    for (const Value& value : values)
    {
        if (value.type == 'f' || value.type == 'd')
        {
            out.reserve(value.Reals().size());
            for (double real : value.Reals())
                out.push_back(whole(real));
            return out;
        }
        if (value.type == 'b' || value.type == 'c')
            return {value.Bytes().begin(), value.Bytes().end()};
        if (value.IsArray())
            return value.Ints();
    }
    out.reserve(values.size());
    for (const Value& value : values)
        if (value.IsNumber())
            out.push_back(value.type == 'F' || value.type == 'D' ? whole(value.real)
                                                                 : value.integer);
    return out;
}

std::size_t Record::GetCount() const
{
    std::size_t numbers = 0;
    for (const Value& value : values)
    {
        // Returning here discards the scalars counted so far, just as GetReals and GetInts ignore
        // them beside an array.
        if (value.IsArray())
            return value.ArraySize();
        numbers += value.IsNumber() ? 1 : 0;
    }
    return numbers;
}

} // namespace fbxsdk
