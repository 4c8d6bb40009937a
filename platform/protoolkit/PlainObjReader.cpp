#include "platform/protoolkit/PlainObjReader.h"

#include <tiny_obj_loader.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace protoolkit
{
namespace
{

bool IsDigit(char c)
{
    return static_cast<unsigned>(c - '0') < 10u;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// tinyobjloader reads a line up to "\n", "\r\n" or a lone "\r".
bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// The character at p, or a line end past the text.
char At(const char* p, const char* end)
{
    return p < end ? *p : '\n';
}

const char* SkipBlanks(const char* p, const char* end)
{
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

const char* SkipLine(const char* p, const char* end)
{
    while (p < end && !IsLineEnd(*p))
        ++p;
    return p;
}

// 10^-k as tinyobjloader weighs the k-th decimal digit: a table for the first seven, pow() at
// run time beyond (kept here, computed once, since pow() is not free).
double DigitWeight(int k)
{
    static constexpr double kTable[] = {1.0,    0.1,     0.01,     0.001,
                                        0.0001, 0.00001, 0.000001, 0.0000001};
    constexpr int kTabled = static_cast<int>(std::size(kTable));
    constexpr int kKept = 64;
    if (k < kTabled)
        return kTable[k];
    static const std::array<double, kKept> kept = []
    {
        std::array<double, kKept> powers{};
        // Through a volatile base: folded at compile time the powers could round otherwise.
        volatile double ten = 10.0;
        for (int i = 0; i < kKept; ++i)
            powers[static_cast<size_t>(i)] = std::pow(ten, -i);
        return powers;
    }();
    return k < kKept ? kept[static_cast<size_t>(k)] : std::pow(10.0, -k);
}

// The number [s, end) as tinyobjloader computes it, step for step; false where it would fail or
// would stop before end (it reads "1.5x" as 1.5; such text is left to it).
bool ParseNumber(const char* s, const char* end, float& out)
{
    if (s >= end)
        return false;
    double mantissa = 0;
    int exponent = 0;
    bool negative = false;
    bool leadingDot = false;
    const char* c = s;
    if (*c == '+' || *c == '-')
    {
        negative = *c == '-';
        ++c;
        leadingDot = c != end && *c == '.';
    }
    else if (*c == '.')
        leadingDot = true;
    else if (!IsDigit(*c))
        return false;
    if (!leadingDot)
    {
        int read = 0;
        for (; c != end && IsDigit(*c); ++c, ++read)
        {
            mantissa *= 10;
            mantissa += static_cast<int>(*c - '0');
        }
        if (read == 0)
            return false;
    }
    if (c != end && *c == '.')
    {
        ++c;
        for (int read = 1; c != end && IsDigit(*c); ++c, ++read)
            mantissa += static_cast<int>(*c - '0') * DigitWeight(read);
    }
    if (c != end && (*c == 'e' || *c == 'E'))
    {
        ++c;
        bool negativeExponent = false;
        if (c != end && (*c == '+' || *c == '-'))
        {
            negativeExponent = *c == '-';
            ++c;
        }
        else if (c == end || !IsDigit(*c))
            return false;
        int read = 0;
        for (; c != end && IsDigit(*c); ++c, ++read)
        {
            // Far past any float; tinyobjloader's own limit would overflow its int.
            if (read == 6)
                return false;
            exponent = exponent * 10 + (*c - '0');
        }
        if (read == 0)
            return false;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (c != end)
        return false;
    const double magnitude =
        exponent ? std::ldexp(mantissa * std::pow(5.0, exponent), exponent) : mantissa;
    out = static_cast<float>((negative ? -1 : 1) * magnitude);
    return true;
}

// Reads `count` numbers of a line into out; p moves past the last.
bool ParseNumbers(const char*& p, const char* end, int count, std::vector<float>& out)
{
    for (int i = 0; i < count; ++i)
    {
        p = SkipBlanks(p, end);
        const char* token = p;
        while (p < end && !IsBlank(*p) && !IsLineEnd(*p))
            ++p;
        float value;
        if (!ParseNumber(token, p, value))
            return false;
        out.push_back(value);
    }
    return true;
}

// One index of a corner: 1-based, or negative counting back from the `defined` entries so far.
// tinyobjloader reads it with atoi(); only plain short numbers followed by "/", a blank or the
// line end are taken here.
bool ParseIndex(const char*& p, const char* end, size_t defined, int& index)
{
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    int value = 0, digits = 0;
    for (; p < end && IsDigit(*p); ++p, ++digits)
    {
        if (digits == 9)
            return false;
        value = value * 10 + (*p - '0');
    }
    if (digits == 0 || value == 0 || defined > INT32_MAX)
        return false;
    const char next = At(p, end);
    if (next != '/' && !IsBlank(next) && !IsLineEnd(next))
        return false;
    // As tinyobjloader: the count as an int, the index possibly before the first entry.
    index = negative ? static_cast<int>(defined) - value : value - 1;
    return true;
}

// "v", "v/t", "v//n" or "v/t/n".
bool ParseCorner(const char*& p, const char* end, const ObjTriangles& t, ObjCorner& corner)
{
    corner = ObjCorner{};
    if (!ParseIndex(p, end, t.positions.size() / 3, corner.position))
        return false;
    if (At(p, end) != '/')
        return true;
    ++p;
    if (At(p, end) == '/')
    {
        ++p;
        return ParseIndex(p, end, t.normals.size() / 3, corner.normal) && At(p, end) != '/';
    }
    if (!ParseIndex(p, end, t.uv.size() / 2, corner.uv))
        return false;
    if (At(p, end) != '/')
        return true;
    ++p;
    return ParseIndex(p, end, t.normals.size() / 3, corner.normal) && At(p, end) != '/';
}

bool StartsWith(const char* p, const char* end, std::string_view word)
{
    return static_cast<size_t>(end - p) >= word.size() &&
           std::memcmp(p, word.data(), word.size()) == 0;
}

// Lines that name or group faces without changing them.
bool IsIgnoredLine(const char* p, const char* end)
{
    const char c = *p;
    return ((c == 'g' || c == 'o' || c == 's') && IsBlank(At(p + 1, end))) ||
           StartsWith(p, end, "usemtl") ||
           (StartsWith(p, end, "mtllib") && IsBlank(At(p + 6, end)));
}

// The whole file in memory; false when it cannot be read as a regular file.
bool ReadWholeFile(const std::string& path, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (read)
    {
        text.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (read && done < text.size())
        {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            read = n > 0;
            if (read)
                done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return read;
}

} // namespace

std::optional<ObjTriangles> ReadPlainObj(std::string_view text)
{
    ObjTriangles t;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end)
    {
        p = SkipBlanks(p, end);
        if (p == end)
            break;
        if (IsLineEnd(*p))
        {
            ++p;
            continue;
        }
        const char c = *p;
        const char next = At(p + 1, end);
        if (c == '#' || IsIgnoredLine(p, end))
        {
            p = SkipLine(p, end);
            continue;
        }
        if (c == 'v' && IsBlank(next))
        {
            p += 2;
            // What follows the third number (a colour, a weight) does not change the position.
            if (!ParseNumbers(p, end, 3, t.positions))
                return std::nullopt;
            p = SkipLine(p, end);
        }
        else if (c == 'v' && (next == 'n' || next == 't') && IsBlank(At(p + 2, end)))
        {
            p += 3;
            if (!ParseNumbers(p, end, next == 'n' ? 3 : 2, next == 'n' ? t.normals : t.uv))
                return std::nullopt;
            p = SkipLine(p, end);
        }
        else if (c == 'f' && IsBlank(next))
        {
            p += 2;
            ObjCorner corners[3];
            int count = 0;
            for (p = SkipBlanks(p, end); !IsLineEnd(At(p, end)); p = SkipBlanks(p, end))
            {
                // Polygons: tinyobjloader splits them its own way.
                if (count == 3 || !ParseCorner(p, end, t, corners[count]))
                    return std::nullopt;
                ++count;
            }
            if (count != 3)
                return std::nullopt;
            t.corners.insert(t.corners.end(), std::begin(corners), std::end(corners));
        }
        else
            return std::nullopt;
    }
    return t;
}

bool ReadObjTriangles(const std::string& path, ObjTriangles& triangles, std::string& error)
{
    std::string text;
    if (ReadWholeFile(path, text))
        if (std::optional<ObjTriangles> plain = ReadPlainObj(text))
        {
            triangles = std::move(*plain);
            return true;
        }
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning;
    error.clear();
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, path.c_str(), nullptr,
                          true))
        return false;
    triangles = ObjTriangles{};
    triangles.positions = std::move(attrib.vertices);
    triangles.normals = std::move(attrib.normals);
    triangles.uv = std::move(attrib.texcoords);
    for (const tinyobj::shape_t& shape : shapes)
        for (const tinyobj::index_t& i : shape.mesh.indices)
            triangles.corners.push_back(
                ObjCorner{i.vertex_index, i.normal_index, i.texcoord_index});
    return true;
}

} // namespace protoolkit
