/*
 * Builds four small models in memory as finished byte streams, each from a description written out
 * by hand. Helpers make faces, bodies and a one-triangle part, and a stream writer turns the
 * filled description into bytes. Nested objects are writers that run only when the stream is
 * written, and each captures its version when it is made. One constant v therefore goes both into
 * the description and into every nested writer, or parts of one stream would follow different
 * versions.
 */
#include "readers/solidworks/tests/support/SwFixtureModels.h"

#include "readers/solidworks/tests/support/SwModelWriters.h"

namespace swtest
{

namespace
{

// Sets slots 1 and 2 of the material factors only; the other slots keep the defaults of a new
// description.
VisualPropertiesDesc Properties(std::int32_t colour, std::u16string name, double diffuse = 1.0,
                                double specular = 1.0)
{
    VisualPropertiesDesc d;
    d.colour = colour;
    d.material.name = std::move(name);
    d.material.factors[1] = diffuse;
    d.material.factors[2] = specular;
    return d;
}

// Gives every vertex the same normal. The strip lengths must add up to the number of positions, as
// 2 + 4 = 6 for the last face of SmallPart.
FaceDesc Face(std::vector<std::int32_t> strips, std::vector<Vec3> positions, Vec3 normal)
{
    FaceDesc f;
    f.mesh.stripLengths = std::move(strips);
    f.mesh.positions = std::move(positions);
    // Comes after the positions are moved in, because their count sets how many normals there are.
    f.mesh.normals.assign(f.mesh.positions.size(), normal);
    return f;
}

ObjectWriter Body(std::vector<FaceDesc> faces, ObjectWriter properties, std::uint32_t v)
{
    BodyDesc body;
    for (FaceDesc& face : faces)
        body.faces.push_back(FaceObject(std::move(face), v));
    body.visualProperties = std::move(properties);
    return BodyObject(std::move(body), v);
}

// One body of one face: a triangle at (0,0,0) (1,0,0) (0,1,0) with normals (0,0,1).
PartRecordDesc TrianglePart(ObjectWriter faceProperties, std::uint32_t v)
{
    FaceDesc face = Face({3}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1});
    face.visualProperties = std::move(faceProperties);
    PartRecordDesc part;
    part.bodies = {Body({face}, {}, v)};
    return part;
}

} // namespace

FixtureModel SmallPart()
{
    constexpr std::uint32_t v = 4100;
    PartStreamDesc d;
    d.version = v;
    d.part.visualProperties = VisualPropertiesObject(Properties(0x3366CC, u"Steel", 1, 0.5), v);

    // The first three vertices turn counterclockwise seen from +z: (1,0,0) x (0,1,0) = (0,0,1).
    // The stored normal points the other way.
    FaceDesc plain = Face({4}, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2}}, {0, 0, -1});
    FaceDesc textured = Face({3}, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 0, 1});
    textured.mesh.textureCoordinates = {{0, 0}, {1, 0}, {0, 1}};
    VisualPropertiesDesc wood = Properties(0x336699, u"Wood", 1, 0.25);
    // The texture has to exist before the lines below write into it.
    wood.material.texture.emplace();
    wood.material.texture->path = u"C:\\maps\\oak.png";
    wood.material.texture->values[0] = 20;
    wood.material.texture->values[1] = 5;
    wood.material.texture->values[12] = 30;
    textured.visualProperties = VisualPropertiesObject(wood, v);
    // A strip of n vertices gives n - 2 triangles, so the strip of 2 gives none and the strip of 4
    // gives two.
    FaceDesc strips =
        Face({2, 4}, {{5, 0, 0}, {6, 0, 0}, {5, 0, 1}, {6, 0, 1}, {5, 1, 1}, {6, 1, 1}}, {0, 0, 0});

    d.part.bodies = {Body({plain, textured},
                          VisualPropertiesObject(Properties(0x00FF00, u"Green Paint", 0.5, 1), v),
                          v),
                     Body({strips}, {}, v)};
    return {"small_part", FixtureKind::Part, v, PartStream(d).Data()};
}

FixtureModel Assembly()
{
    constexpr std::uint32_t v = 3600;
    AssemblyStreamDesc d;
    d.version = v;
    TransformDesc moved;
    moved.translation = {0, 0, 5};
    TransformDesc turned;
    turned.hasRotation = true;
    // A quarter turn about z without mirroring: the cross product of the first two rows is the
    // third, (0,0,1).
    turned.rows = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    turned.translation = {10, 0, 0};
    // Filled with the part's object index when the first record is written and read when the
    // second one is, so the first record must stay ahead of the second.
    auto shared = std::make_shared<std::uint32_t>();
    d.records = {
        ShdObject(
            ComponentShd(
                PartObject(TrianglePart(VisualPropertiesObject(Properties(0x0000FF, u"Red"), v), v),
                           shared, v),
                moved),
            "uoTempAssemblySHDData_c", v),
        ShdObject(ComponentShd(BackReferenceTo(shared), turned, 1,
                               VisualPropertiesObject(Properties(0xFF0000, u"Blue"), v)),
                  "uoTempAssemblySHDData_c", v),
        ShdObject(ComponentShd(
                      PartObject(TrianglePart(
                                     VisualPropertiesObject(Properties(0x00FF00, u"Green"), v), v),
                                 nullptr, v),
                      {}, 0),
                  "uoTempAssemblySHDData_c", v)};
    return {"assembly", FixtureKind::Assembly, v, AssemblyStream(d).Data()};
}

FixtureModel Drawing()
{
    constexpr std::uint32_t v = 4100;
    DrawingStreamDesc d;
    d.version = v;
    // A new description already holds two empty styles; without this the stream would have four.
    d.lineStyles.clear();
    // The name is captured by value because the writers run inside DrawingStream, after the loop
    // variable is gone.
    for (const char16_t* name : {u"Solid", u"Dashed"})
        d.lineStyles.push_back(
            [name](StreamBuilder& s)
            {
                s.NewObject("moLineStyle_c");
                LineStyleRecordDesc style;
                style.name = name;
                style.description = u"drawn";
                style.dashes = {1.5, 0.5};
                WriteLineStyleRecord(s, style);
            });
    d.layers = [](StreamBuilder& s)
    {
        s.NewObject("uiLayerMgr_c");
        WriteLayerMgr(s, {{{1, u"Outline"}, {2, u"Notes"}}, {{1, 0}, {2, 1}}});
    };
    return {"drawing", FixtureKind::Drawing, v, DrawingStream(d).Data()};
}

FixtureModel OldPart()
{
    // At 1500 the stream has neither the leading display list (before 773) nor the header
    // transform (from 3229), the header double (from 4043) or the trailing int (from 1900).
    constexpr std::uint32_t v = 1500;
    PartStreamDesc d;
    d.version = v;
    d.part.visualProperties = VisualPropertiesObject(Properties(0x00FFFF, u"Yellow"), v);
    d.part.bodies = {Body({Face({3}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 0, 0})}, {}, v)};
    return {"old_part", FixtureKind::Part, v, PartStream(d).Data()};
}

std::vector<FixtureModel> FixtureModels()
{
    return {SmallPart(), Assembly(), Drawing(), OldPart()};
}

} // namespace swtest
