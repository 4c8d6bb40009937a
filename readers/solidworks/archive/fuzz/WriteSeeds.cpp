// Writes the archive fuzzer's seeds for the view, layer, line-font and tessellation
// records with the test stream builder: solidworks_archive_seeds <corpus folder>.
// Each seed is a file version (u16) and selector bytes, as make_corpus.py describes.
#include "readers/solidworks/tests/support/SwViewWriters.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace
{

using swtest::StreamBuilder;

// These bytes must match the case numbers of the fuzzer's switch, which takes each selector modulo
// 20; 19 has no case of its own and lands in the default branch. kObject leads to ReadObject and
// so needs a class tag after it, while the other four records are read in place without one.
constexpr std::uint8_t kObject = 0;
constexpr std::uint8_t kViewBucket = 16;
constexpr std::uint8_t kComponentData = 17;
constexpr std::uint8_t kPartRecord = 18;
constexpr std::uint8_t kShdArray = 19;

// Builds the whole seed in memory, then writes it to the file in one call. The folder must already
// exist, since opening the file does not create it; the stream is then in a failed state and the
// result is false.
bool WriteSeed(const std::string& folder, const std::string& name, std::uint16_t version,
               const std::function<void(StreamBuilder&)>& body)
{
    StreamBuilder s;
    // The fuzzer takes the first two bytes as a little-endian version: 4100 is 0x1004, stored as
    // 04 10.
    s.UInt16(version);
    body(s);
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.Data().data()),
              static_cast<std::streamsize>(s.Size()));
    return static_cast<bool>(out);
}

// Describes a single triangle: one strip of length 3 goes with three positions, three normals and
// three texture coordinates, so change these sizes together.
swtest::FaceDesc Face(std::uint32_t v)
{
    swtest::FaceDesc f;
    f.mesh.stripLengths = {3};
    f.mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    f.mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    f.mesh.stripCodes = {2016};
    f.mesh.codeCounts = {1};
    f.mesh.codeExtras = {1};
    f.mesh.extraListX = {2};
    f.mesh.parameters = {0.5f};
    f.mesh.hasParameters = true;
    f.mesh.textureCoordinates = {{0, 0}, {1, 0}, {0, 1}};
    // The edge data is optional and must hold a value before its members are set through the
    // arrow.
    f.mesh.edgeData = swtest::FaceEdgeDesc{};
    f.mesh.edgeData->array1 = {1, 2};
    f.mesh.edgeData->frame = std::array<swtest::Vec3, 3>{};
    f.visualProperties = swtest::VisualPropertiesObject({}, v);
    return f;
}

swtest::PartRecordDesc Part(std::uint32_t v)
{
    swtest::BodyDesc body;
    // One filled face and one empty entry, so the seed covers both in the same list.
    body.faces = {swtest::FaceObject(Face(v), v), {}};
    body.appearances = {swtest::AppearanceDesc{}};
    swtest::PartRecordDesc part;
    part.bodies = {swtest::BodyObject(body, v)};
    part.listP = {1};
    part.listQ = {2};
    return part;
}

swtest::ComponentDataDesc Component(std::uint32_t v)
{
    swtest::ComponentDataDesc c;
    c.name = u"c-1";
    c.transform.hasRotation = true;
    c.visualProperties = swtest::VisualPropertiesObject({}, v);
    c.values = {1, 2};
    c.kindCK = 3;
    return c;
}

swtest::ViewBucketDesc View(std::uint32_t v)
{
    swtest::ViewBucketDesc d;
    d.placement = swtest::TransformDesc{};
    // This writer runs after View has returned, so v is captured by value. The nested bucket uses
    // a default description; calling View here would nest buckets without end.
    d.children = {[v](StreamBuilder& s)
                  {
                      s.NewObject("uiViewBucket_c");
                      swtest::WriteViewBucket(s, {}, v);
                  }};
    d.triples = {{1, 2, 3}};
    return d;
}

void ShdArray(StreamBuilder& s, std::uint32_t v)
{
    swtest::ShdDesc d;
    d.componentData = Component(v);
    d.partRecord = [v](StreamBuilder& b)
    {
        b.NewObject("uoTempPartTessData_c");
        swtest::WritePartRecord(b, Part(v), v);
    };
    d.children = {{}};
    // The element writer holds d by reference and therefore has to run before this function
    // returns; partRecord above takes v by value and has no such limit.
    swtest::WriteObjectArray(s, {[&](StreamBuilder& b)
                                 {
                                     b.NewObject("uoTempAssemblySHDData_c");
                                     swtest::WriteShd(b, d, v);
                                 }});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    // The same version goes into the file header and the record writer, because the fields a
    // record holds depend on it. The &= does not short-circuit, so WriteSeed still runs after an
    // earlier failure and one bad file does not stop the rest.
    for (const std::uint16_t v : {2649, 4100})
        ok &= WriteSeed(folder, "view_bucket_" + std::to_string(v), v,
                        [v](StreamBuilder& s)
                        {
                            s.Byte(kViewBucket);
                            swtest::WriteViewBucket(s, View(v), v);
                        });
    for (const std::uint16_t v : {2130, 4100})
        ok &= WriteSeed(folder, "component_data_" + std::to_string(v), v,
                        [v](StreamBuilder& s)
                        {
                            s.Byte(kComponentData);
                            swtest::WriteComponentData(s, Component(v), v);
                        });
    for (const std::uint16_t v : {1700, 2600, 4100})
        ok &= WriteSeed(folder, "part_record_" + std::to_string(v), v,
                        [v](StreamBuilder& s)
                        {
                            s.Byte(kPartRecord);
                            swtest::WritePartRecord(s, Part(v), v);
                        });
    for (const std::uint16_t v : {930, 4100})
        ok &= WriteSeed(folder, "shd_array_" + std::to_string(v), v,
                        [v](StreamBuilder& s)
                        {
                            s.Byte(kShdArray);
                            ShdArray(s, v);
                        });
    ok &= WriteSeed(folder, "line_fonts_196", 196,
                    [](StreamBuilder& s)
                    {
                        s.Byte(kObject).NewObject("uiLineFontMgr_c");
                        swtest::WriteLineFontMgr(
                            s, {{u"Hidden", swtest::LineFontConfigDesc{u""}}, {u"X", {}}}, 196);
                    });
    ok &= WriteSeed(folder, "layers_and_layout", 4100,
                    [](StreamBuilder& s)
                    {
                        s.Byte(kObject).NewObject("uiLayerMgr_c");
                        swtest::WriteLayerMgr(s, {{{1, u"A"}, {1, u"B"}}, {{2, 3}}});
                        swtest::UserModelEnvDesc env;
                        env.layout1.columns = 2;
                        env.layout1.panes.resize(2);
                        env.layout2.panes.resize(1);
                        // A second object in the same seed: the fuzzer's loop reads another
                        // selector as long as bytes remain, so this byte starts a new read in the
                        // same archive.
                        s.Byte(kObject).NewObject("uiUserModelEnv_c");
                        swtest::WriteUserModelEnv(s, env, 4100);
                    });
    // The literal 930 must agree in the file header, the component data and the record writer.
    ok &= WriteSeed(folder, "wfr_array_930", 930,
                    [](StreamBuilder& s)
                    {
                        swtest::WfrDesc d;
                        d.componentData = Component(930);
                        swtest::PolylineDesc line;
                        line.points = {{1, 2, 3}};
                        d.polylines = {line};
                        s.Byte(kObject).NewObject("uoTempAssemblyWFRDataArray_c");
                        swtest::WriteObjectArray(s, {[&](StreamBuilder& b)
                                                     {
                                                         b.NewObject("uoTempAssemblyWFRData_c");
                                                         swtest::WriteWfr(b, d, 930);
                                                     }});
                    });
    // Status 1 means at least one seed failed; a wrong argument count gives 2.
    return ok ? 0 : 1;
}
