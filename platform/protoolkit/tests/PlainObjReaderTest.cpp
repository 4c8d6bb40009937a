// The direct reader of plain OBJ surface files must give what tinyobjloader gives for the same
// text, bit for bit, and leave every other text to tinyobjloader.
#include "platform/protoolkit/PlainObjReader.h"

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using protoolkit::ObjCorner;
using protoolkit::ObjTriangles;
using protoolkit::ReadPlainObj;

ObjTriangles ReadWithTinyobj(const std::string& text)
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    std::istringstream in(text);
    EXPECT_TRUE(
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &in, nullptr, true))
        << error;
    ObjTriangles t;
    t.positions = attrib.vertices;
    t.normals = attrib.normals;
    t.uv = attrib.texcoords;
    for (const tinyobj::shape_t& shape : shapes)
        for (const tinyobj::index_t& i : shape.mesh.indices)
            t.corners.push_back({i.vertex_index, i.normal_index, i.texcoord_index});
    return t;
}

// Floats compared as bits: -0 and 0 differ, and so would two different NaNs.
void ExpectSameBits(const std::vector<float>& got, const std::vector<float>& expected,
                    const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
    {
        std::uint32_t a, b;
        std::memcpy(&a, &got[i], 4);
        std::memcpy(&b, &expected[i], 4);
        ASSERT_EQ(a, b) << what << " " << i << ": " << got[i] << " instead of " << expected[i];
    }
}

void ExpectAsTinyobj(const std::string& text)
{
    const std::optional<ObjTriangles> plain = ReadPlainObj(text);
    ASSERT_TRUE(plain) << "left to tinyobjloader";
    const ObjTriangles expected = ReadWithTinyobj(text);
    ExpectSameBits(plain->positions, expected.positions, "position");
    ExpectSameBits(plain->normals, expected.normals, "normal");
    ExpectSameBits(plain->uv, expected.uv, "uv");
    ASSERT_EQ(plain->corners.size(), expected.corners.size());
    for (size_t i = 0; i < expected.corners.size(); ++i)
    {
        const ObjCorner& a = plain->corners[i];
        const ObjCorner& b = expected.corners[i];
        EXPECT_TRUE(a.position == b.position && a.normal == b.normal && a.uv == b.uv)
            << "corner " << i << ": " << a.position << "/" << a.uv << "/" << a.normal
            << " instead of " << b.position << "/" << b.uv << "/" << b.normal;
    }
}

TEST(PlainObjReader, PlainTextReadsAsTinyobjloaderReadsIt)
{
    const char* texts[] = {
        // Every corner form, relative indices, a normal index past the normals read so far.
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n"
        "f 1/1/1 2/2/1 3/3/1\nf -3//-1 -2//1 -1//1\nf 1/3 2/2 3/1\nf 1 2 3\nf 1//2 2//1 3//1\n",
        // Line ends of three kinds, blank lines, tabs, no end at the last line.
        "v 1 2 3\r\nv\t4\t5\t6\rvn 0 0 1\n\n  \t\n\tv 7 8 9 \r\nf 1//1 2//1 3//1",
        // Comments and the lines that only name or group faces.
        "# a comment\nmtllib a.mtl\no thing\ng one two\ns off\nusemtl red\nv 1 1 1\nv 2 2 2\n"
        "v 3 3 3\nvn 1 0 0\ns 1\nf 1//1 2//1 3//1\ng \nusemtl\nf 3//1 2//1 1//1\n",
        // What follows the numbers it reads: a vertex colour, a third texture coordinate.
        "v 1 2 3 0.5 0.5 0.5\nv 4 5 6 1\nv 7 8 9 junk\nvt 0.5 0.25 0\nvn 0 1 0 extra\n"
        "f 1/1/1 2/1/1 3/1/1\n",
        // Numbers in every form its own arithmetic reads.
        "v -0 +3.1417e+2 -0.0E-3\nv 1.0324 -1.41 11e2\nv .5 -.25 +.125\nv 5. -7. 0.\n"
        "v 0.1 0.2 0.3\nv 123456789.123456789 1e-40 1e39\nv 0.0000000001 3.40282347e38 1E-45\n"
        "v 12345678901234567890 0.333333333333333333 -9.87654321e-7\n",
        // An index past the end is read as given; the model loader refuses it.
        "v 0 0 0\nvn 0 0 1\nf 1//1 5//1 -3//1\n",
        "",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        ExpectAsTinyobj(text);
    }
}

TEST(PlainObjReader, NumbersMatchTinyobjloaderToTheBit)
{
    // Its arithmetic is not a correctly rounded conversion: long fractions and exponents are
    // where a different parser would differ in the last bit.
    std::mt19937 random(42);
    auto digits = [&](int count)
    {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += static_cast<char>('0' + random() % 10);
        return s;
    };
    auto number = [&]
    {
        std::string s = random() % 3 == 0 ? "-" : random() % 5 == 0 ? "+" : "";
        s += digits(1 + random() % 12);
        if (random() % 4 != 0)
            s += "." + digits(random() % 20);
        if (random() % 3 == 0)
            s += (random() % 2 ? "e" : "E") + std::string(random() % 2 ? "-" : "") +
                 std::to_string(random() % 45);
        return s;
    };
    // Halfway between two floats: the value lands on one side or the other by the last bits
    // of the arithmetic.
    auto halfway = [&]
    {
        const float f = std::uniform_real_distribution<float>(-1000, 1000)(random);
        const double middle =
            (static_cast<double>(f) + std::nextafter(f, std::numeric_limits<float>::max())) / 2;
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", static_cast<int>(9 + random() % 12), middle);
        return std::string(text);
    };
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "v " + number() + " " + number() + " " + number() + "\nvt " + number() + " " +
                number() + "\nvn " + halfway() + " " + halfway() + " " + halfway() + "\n";
    ExpectAsTinyobj(text);
}

TEST(PlainObjReader, AnythingElseIsLeftToTinyobjloader)
{
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 1\n";
    const std::string texts[] = {
        triangle + "f 1//1 2//1 4//1 3//1\n", // a quad: tinyobjloader picks the diagonal
        triangle + "f 1//1 2//1\n",           // too few corners: it drops the face
        triangle + "l 1 2\n",
        triangle + "p 1\n",
        triangle + "vp 0.5\n",
        triangle + "t crease 2/0/0 1 2\n",
        triangle + "f 1//1 0//1 2//1\n",    // index 0: tinyobjloader fails
        triangle + "f 1/ 2 3\n",            // an index it reads with atoi() as 0
        triangle + "f 1/1/1/1 2//1 3//1\n", // one slash too many
        triangle + "f 1x 2 3\n",
        triangle + "f 1234567890 2 3\n", // too long for a plain index
        "v 1.5x 0 0\n",                  // it reads 1.5 and ignores the rest
        "v 1 2\n",                       // a missing number becomes 0
        "v 1e 2 3\n",
        "v 1e+ 2 3\n",
        "v 1e1234567 2 3\n",
        "vn 1 two 3\n",
        "vt 0.5\n",
        std::string("v 1 2 3\n\0\n", 10),
        std::string("v 1\0 2 3\n", 10),
        "v\n",
        "gone\n",
    };
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReadPlainObj(text));
    }
}

} // namespace
