// Writes the part reader fuzzer's seeds with the test stream builder:
// solidworks_part_seeds <corpus folder>. Each seed is a file version (u16) and a part's
// display lists with one body of textured faces.
#include "readers/solidworks/tests/support/SwViewWriters.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{

using swtest::StreamBuilder;

// Gives every face seven vertices in a row, which the lengths {4, 3} split into a strip of four
// and a strip of three. From version 2305 on, each vertex also gets a texture coordinate pair.
swtest::FaceDesc Face(std::uint32_t v, std::vector<std::int32_t> lengths)
{
    swtest::FaceDesc f;
    f.mesh.stripLengths = lengths;
    for (std::int32_t k = 0; k < 7; ++k)
    {
        f.mesh.positions.push_back({double(k), 1, 0});
        f.mesh.normals.push_back({0, 0, 1});
        if (v >= 2305)
            f.mesh.textureCoordinates.push_back({0.5f, 0.25f});
    }
    return f;
}

// Appends the fields in stream order, so a version test here has to agree with the one in the
// reader: a field present on one side only shifts all that follows. A folder that does not exist
// fails the open and gives false.
bool WriteSeed(const std::string& folder, std::uint16_t v)
{
    StreamBuilder s;
    s.UInt16(v);
    s.Int32(1).Int32(1);
    swtest::WriteBox(s, {});
    if (v >= 4043)
        s.Double(0);
    if (v < 773)
        swtest::WriteDisplayList(s, {}, v);
    s.Null();
    if (v >= 767)
        s.Null();
    if (v >= 3229)
        swtest::WriteTransform(s, {});
    swtest::WriteDisplayListHeaderEntry(s, 0, v);
    s.Int32(0).Int32(0);
    s.Null();

    swtest::VisualPropertiesDesc paint;
    paint.material.name = u"Paint";
    paint.material.texture.emplace();
    paint.material.texture->path = u"C:\\maps\\wood.jpg";
    swtest::FaceDesc own = Face(v, {3});
    own.visualProperties = swtest::VisualPropertiesObject(paint, v);
    swtest::BodyDesc body;
    body.faces = {swtest::FaceObject(Face(v, {4, 3}), v), swtest::FaceObject(own, v), {}};
    swtest::PartRecordDesc part;
    part.bodies = {swtest::BodyObject(body, v), {}};
    part.visualProperties = swtest::VisualPropertiesObject(paint, v);
    swtest::WritePartRecord(s, part, v);
    if (v >= 1900)
        s.Int32(0);
    std::ofstream out(folder + "/part_" + std::to_string(v), std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.Data().data()),
              static_cast<std::streamsize>(s.Size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: solidworks_part_seeds <corpus folder>\n");
        return 2;
    }
    // The versions fall on different sides of the tests above: 700 lies below 767 and 773, 2000
    // passes 1900 but not 2305, 2400 and 3000 pass 2305, and 4100 passes 3229 and 4043 as well.
    for (std::uint16_t v : {700, 2000, 2400, 3000, 4100})
        if (!WriteSeed(argv[1], v))
            return 1;
    return 0;
}
