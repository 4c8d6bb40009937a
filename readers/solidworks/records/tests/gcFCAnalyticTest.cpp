// Analytic surfaces and edges read through the archive's object reading, their type codes,
// and the edge replacement.
#include "readers/solidworks/records/gcFCAnalytic.h"
#include "readers/solidworks/records/moLineStyle.h"
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/tests/support/SwAppearanceWriters.h"

#include "platform/mfc/tests/ArchiveFailure.h"

namespace
{

using mfc::CArchiveException;
using mfc::test::ArchiveFailureOf;
using swrecords::test::EndWithMarker;
using swrecords::test::ReadObjectThenMarker;
using swrecords::test::ReadThenMarker;
using swrecords::test::RecordTest;
using swtest::EdgeKind;
using swtest::SurfaceKind;

using AnalyticTest = RecordTest;

// The tag goes into point1.x, point2.y and the first point of the box; everything else is the same
// for each edge. Tag 3 gives point1 (3, 0, 0) and point2 (0, 3, 0), so a test can tell which list
// entry an edge came from. The description carries the fields of all kinds at once, and a test
// checks those its kind reads back.
swtest::EdgeDesc Edge(EdgeKind kind, double tag)
{
    swtest::EdgeDesc e;
    e.kind = kind;
    e.point1 = {tag, 0, 0};
    e.point2 = {0, tag, 0};
    e.valueEA = 1;
    e.box = {{tag, tag, tag}, {-2, -2, -2}, {2, 2, 2}, 0.5};
    e.valueEB = 2;
    e.origin = {1, 1, 1};
    e.direction = {0, 0, 1};
    e.centre = {3, 4, 5};
    // A circle reads this back as m_radius, an ellipse as m_radius1 with radius2 beside it. The
    // values 6 and 7 differ so that a swap of the two radii shows.
    e.radius = 6;
    e.axis = {0, 1, 0};
    e.radius2 = 7;
    e.vector1 = {1, 0, 0};
    e.vector2 = {0, 0, -1};
    return e;
}

// The marker goes directly behind the object and pairs with ReadObjectThenMarker in the tests
// below, so nothing else may be appended to the returned stream.
swtest::StreamBuilder SurfaceStream(const swtest::SurfaceDesc& d)
{
    swtest::StreamBuilder s;
    swtest::WriteSurfaceObject(s, d);
    EndWithMarker(s);
    return s;
}

// The description leaves its edge list empty, so the plane's point and vector come straight after
// a zero count. This is the smallest surface stream, and it pins type code 0.
TEST_F(AnalyticTest, PlaneWithAnEmptyEdgeList)
{
    swtest::SurfaceDesc d;
    d.kind = SurfaceKind::Plane;
    d.point = {1, 2, 3};
    d.vector = {0, 0, -1};
    ReadObjectThenMarker<gcFCPlane_c>(SurfaceStream(d), 4100,
                                      [](const gcFCPlane_c& plane)
                                      {
                                          EXPECT_TRUE(plane.m_edges.empty());
                                          EXPECT_EQ(plane.m_origin, (suPoint3{1, 2, 3}));
                                          EXPECT_EQ(plane.m_normal, (suVector3{0, 0, -1}));
                                          EXPECT_EQ(plane.GetTypeCode(), 0);
                                          // Nothing in the description feeds this member, so 0 is
                                          // the value the object must hold without any help from
                                          // the stream.
                                          EXPECT_EQ(plane.m_unfilledValue, 0);
                                      });
}

// The torus derives from the sphere and stores its fields behind the sphere's: centre and first
// radius, then axis, then second radius. The object is requested as gcFCSphere_c, so the test also
// shows that a caller asking for the base gets the derived object named in the stream.
TEST_F(AnalyticTest, TorusReadsItsSecondRadiusAfterTheAxis)
{
    swtest::SurfaceDesc d;
    d.kind = SurfaceKind::Torus;
    d.point = {1, 2, 3};
    d.value1 = 10;
    d.torusAxis = {0, 1, 0};
    d.torusRadius2 = 2;
    ReadObjectThenMarker<gcFCSphere_c>(SurfaceStream(d), 4100,
                                       [](const gcFCSphere_c& sphere)
                                       {
                                           // A cast to a reference throws when the object is not a
                                           // torus, so the checks below cannot run on a plain
                                           // sphere.
                                           const auto& torus =
                                               dynamic_cast<const gcFCTorus_c&>(sphere);
                                           EXPECT_EQ(torus.m_centre, (suPoint3{1, 2, 3}));
                                           EXPECT_EQ(torus.m_radius, 10);
                                           EXPECT_EQ(torus.m_axis, (suVector3{0, 1, 0}));
                                           EXPECT_EQ(torus.m_radius2, 2);
                                           EXPECT_EQ(torus.GetTypeCode(), 4);
                                       });
}

// Both kinds are written from one description with just the kind changed. The two numbers land in
// differently named members: 0.5 becomes m_radius or m_valueKA, and 0.25 becomes m_valueCA or
// m_valueKB. What separates the results is the class created and its type code, 1 against 2.
TEST_F(AnalyticTest, CylinderAndConeDifferOnlyByTheirTag)
{
    for (const SurfaceKind kind : {SurfaceKind::Cylinder, SurfaceKind::Cone})
    {
        swtest::SurfaceDesc d;
        d.kind = kind;
        d.point = {1, 0, 0};
        d.vector = {0, 1, 0};
        d.value1 = 0.5;
        d.value2 = 0.25;
        ReadObjectThenMarker<gcFCAnalyticData_c>(
            SurfaceStream(d), 4100,
            [&](const gcFCAnalyticData_c& surface)
            {
                if (kind == SurfaceKind::Cylinder)
                {
                    const auto& c = dynamic_cast<const gcFCCylinder_c&>(surface);
                    EXPECT_EQ(c.m_axisOrigin, (suPoint3{1, 0, 0}));
                    EXPECT_EQ(c.m_axisDirection, (suVector3{0, 1, 0}));
                    EXPECT_EQ(c.m_radius, 0.5);
                    EXPECT_EQ(c.m_valueCA, 0.25);
                    EXPECT_EQ(c.GetTypeCode(), 1);
                }
                else
                {
                    const auto& c = dynamic_cast<const gcFCCone_c&>(surface);
                    EXPECT_EQ(c.m_axisOrigin, (suPoint3{1, 0, 0}));
                    EXPECT_EQ(c.m_axisDirection, (suVector3{0, 1, 0}));
                    EXPECT_EQ(c.m_valueKA, 0.5);
                    EXPECT_EQ(c.m_valueKB, 0.25);
                    EXPECT_EQ(c.GetTypeCode(), 2);
                }
            });
    }
    // These objects never pass through an archive, so the checks pin what the constructors set. A
    // change to a default would alter objects that are built in code and not read.
    const gcFCCylinder_c cylinder;
    EXPECT_EQ(cylinder.m_axisDirection, (suVector3{0, 0, 1}));
    EXPECT_EQ(cylinder.m_radius, 0.01);
    const gcFCCone_c cone;
    EXPECT_EQ(cone.m_valueKA, -2.0);
    EXPECT_EQ(cone.m_valueKB, -2.0);
    const gcFCEdgeData_c edge;
    // The edge adds no default of its own here: -2.0 is also what a fresh uoBoxData holds.
    EXPECT_EQ(edge.m_box.m_value, -2.0);
}

// The edges are stored ahead of the sphere's own centre and radius. If one edge kind read too few
// or too many bytes, the edges after it and the sphere's fields would shift, so the four layouts
// are mixed in one list and the sphere is checked last.
TEST_F(AnalyticTest, EdgeListKeepsEachEdgeWithItsOwnLayout)
{
    swtest::SurfaceDesc d;
    d.kind = SurfaceKind::Sphere;
    d.edges = {Edge(EdgeKind::Circle, 1), Edge(EdgeKind::Line, 2), Edge(EdgeKind::Plain, 3),
               Edge(EdgeKind::Ellipse, 4)};
    d.point = {9, 9, 9};
    d.value1 = 4;
    ReadObjectThenMarker<gcFCSphere_c>(
        SurfaceStream(d), 4100,
        [](const gcFCSphere_c& sphere)
        {
            // Leaves the callback before the indexing below could run past the end of a shorter
            // list.
            ASSERT_EQ(sphere.m_edges.size(), 4u);
            const auto* circle = dynamic_cast<const gcFCCircle_c*>(sphere.m_edges[0]);
            const auto* line = dynamic_cast<const gcFCLine_c*>(sphere.m_edges[1]);
            // This cast would succeed for a line, circle or ellipse too, because they derive from
            // gcFCEdgeData_c. The type code 3 checked further down is what identifies the plain
            // edge.
            const auto* plain = dynamic_cast<const gcFCEdgeData_c*>(sphere.m_edges[2]);
            const auto* ellipse = dynamic_cast<const gcFCEllipse_c*>(sphere.m_edges[3]);
            ASSERT_TRUE(circle && line && plain && ellipse);
            EXPECT_EQ(circle->GetTypeCode(), 1);
            EXPECT_EQ(circle->m_point1, (suPoint3{1, 0, 0}));
            EXPECT_EQ(circle->m_box.m_pointA, (suPoint3{1, 1, 1}));
            EXPECT_EQ(circle->m_valueEB, 2);
            EXPECT_EQ(circle->m_centre, (suPoint3{3, 4, 5}));
            EXPECT_EQ(circle->m_radius, 6);
            EXPECT_EQ(circle->m_axis, (suVector3{0, 1, 0}));
            EXPECT_EQ(line->GetTypeCode(), 0);
            EXPECT_EQ(line->m_origin, (suPoint3{1, 1, 1}));
            EXPECT_EQ(line->m_direction, (suVector3{0, 0, 1}));
            EXPECT_EQ(plain->GetTypeCode(), 3);
            EXPECT_EQ(plain->m_point2, (suPoint3{0, 3, 0}));
            EXPECT_EQ(ellipse->GetTypeCode(), 2);
            EXPECT_EQ(ellipse->m_radius1, 6);
            EXPECT_EQ(ellipse->m_radius2, 7);
            EXPECT_EQ(ellipse->m_vector2, (suVector3{0, 0, -1}));
            EXPECT_EQ(sphere.m_centre, (suPoint3{9, 9, 9}));
            EXPECT_EQ(sphere.m_radius, 4);
        });
}

// The replaced list has one slot for each slot of the source, in the same order. Slots 0 and 1
// receive new copies and slots 2 to 4 become null, so an index into the plane's list still refers
// to the same entry of the cylinder's list.
TEST_F(AnalyticTest, EdgeReplacementCopiesByTypeCode)
{
    // A cylinder whose list holds a circle, a line, a plain edge, a line style (not an
    // edge) and a null, followed by a plane with one ellipse of its own.
    swtest::StreamBuilder s;
    // The cylinder is written by hand because a surface description lists edges, while this list
    // also needs a line style and a null. The order is the one the reader expects: count, list
    // objects, then the surface's own fields.
    s.NewObject("gcFCCylinder_c");
    // The null takes up a list entry as well: three edges, one line style and one null make 5.
    // Adding or removing an object below means changing this number.
    s.Count(5);
    swtest::WriteEdgeObject(s, Edge(EdgeKind::Circle, 1));
    swtest::WriteEdgeObject(s, Edge(EdgeKind::Line, 2));
    swtest::WriteEdgeObject(s, Edge(EdgeKind::Plain, 3));
    s.NewObject("moLineStyle_c");
    swtest::WriteLineStyleRecord(s, {u"X", u"", {}, 0});
    s.Null();
    // The cylinder's own fields close the object: axis origin, axis direction, m_radius 1 and
    // m_valueCA 0.
    s.Point({}).Point({0, 0, 1}).Double(1).Double(0);
    // The kind stays at its default, which has to be the plane because the object is read as
    // gcFCPlane_c below.
    swtest::SurfaceDesc planeDesc;
    planeDesc.edges = {Edge(EdgeKind::Ellipse, 4)};
    swtest::WriteSurfaceObject(s, planeDesc);
    EndWithMarker(s);
    ReadThenMarker(s, 4100,
                   [](mfc::CArchive& ar)
                   {
                       // The two reads must follow the order of writing, as both objects come from
                       // one stream.
                       auto* cylinder = mfc::ReadObjectOf<gcFCCylinder_c>(ar);
                       auto* plane = mfc::ReadObjectOf<gcFCPlane_c>(ar);
                       ASSERT_TRUE(cylinder && plane);
                       // The pointer is taken before the replacement, since afterwards the plane's
                       // list no longer leads to this ellipse.
                       mfc::CObject* ownEllipse = plane->m_edges.at(0);

                       plane->ReplaceEdges(*cylinder);
                       ASSERT_EQ(plane->m_edges.size(), 5u);
                       const auto* circle = dynamic_cast<gcFCCircle_c*>(plane->m_edges[0]);
                       const auto* line = dynamic_cast<gcFCLine_c*>(plane->m_edges[1]);
                       ASSERT_TRUE(circle && line);
                       EXPECT_NE(plane->m_edges[0], cylinder->m_edges[0]); // copies
                       EXPECT_EQ(circle->m_radius, 6);
                       EXPECT_EQ(circle->m_point1, (suPoint3{1, 0, 0}));
                       EXPECT_EQ(line->m_point2, (suPoint3{0, 2, 0}));
                       EXPECT_EQ(plane->m_edges[2], nullptr); // type code 3
                       EXPECT_EQ(plane->m_edges[3], nullptr); // not an edge
                       EXPECT_EQ(plane->m_edges[4], nullptr);

                       // The ellipse read from the stream still belongs to the archive.
                       EXPECT_EQ(static_cast<gcFCEllipse_c*>(ownEllipse)->m_radius2, 7);
                       // Replacing again frees the earlier copies; from itself keeps them.
                       plane->ReplaceEdges(*cylinder);
                       // Source and target are one object here. Freeing the earlier copies first
                       // would destroy the very edges that are to be copied, so this case has to
                       // leave the list as it is.
                       plane->ReplaceEdges(*plane);
                       ASSERT_EQ(plane->m_edges.size(), 5u);
                       EXPECT_EQ(dynamic_cast<gcFCCircle_c*>(plane->m_edges[0])->m_radius, 6);
                       // The cylinder's own edges are untouched.
                       EXPECT_EQ(cylinder->m_edges.size(), 5u);
                   });
}

// The count announces 1048576 edges while 64 zero bytes follow. Read as MFC null tags of two bytes
// they would supply 32 entries, so the read has to end in the archive's end-of-file exception.
TEST_F(AnalyticTest, EdgeCountBeyondTheDataFails)
{
    swtest::StreamBuilder s;
    s.NewObject("gcFCPlane_c");
    s.Count(0x100000).Repeat(0, 64);
    const std::vector<std::uint8_t> data = s.Data();
    mfc::CArchive ar(data, suSerialClasses());
    EXPECT_EQ(ArchiveFailureOf([&] { ar.ReadObject(); }), CArchiveException::endOfFile);
}

// The table names the direct base of each class, which is why the torus is listed under the sphere
// and not under gcFCAnalyticData_c. A stream names its classes by these strings, so a class
// missing from the registry could not be created when its name turns up.
TEST_F(AnalyticTest, EveryClassIsRegisteredVersionableUnderItsBase)
{
    const struct
    {
        const char* name;
        const char* base;
    } classes[] = {
        {"gcFCAnalyticData_c", "CObject"},
        {"gcFCPlane_c", "gcFCAnalyticData_c"},
        {"gcFCCylinder_c", "gcFCAnalyticData_c"},
        {"gcFCCone_c", "gcFCAnalyticData_c"},
        {"gcFCSphere_c", "gcFCAnalyticData_c"},
        {"gcFCTorus_c", "gcFCSphere_c"},
        {"gcFCEdgeData_c", "CObject"},
        {"gcFCLine_c", "gcFCEdgeData_c"},
        {"gcFCCircle_c", "gcFCEdgeData_c"},
        {"gcFCEllipse_c", "gcFCEdgeData_c"},
        {"moLight_c", "CObject"},
        {"moAmbientLight_c", "moLight_c"},
        {"moDirectionLight_c", "moLight_c"},
        {"moSpotLight_c", "moLight_c"},
        {"moPointLight_c", "moLight_c"},
        {"moEyeLight_c", "moLight_c"},
        {"moLineStyle_c", "CObject"},
        {"moVisualProperties_c", "CObject"},
    };
    for (const auto& c : classes)
    {
        const mfc::CRuntimeClass* cls = suSerialClasses().FromName(c.name);
        // The lines below dereference the class, so a missing one ends the test here and the
        // message gives its name.
        ASSERT_NE(cls, nullptr) << c.name;
        EXPECT_EQ(cls->GetName(), c.name);
        ASSERT_NE(cls->m_pBaseClass, nullptr);
        EXPECT_EQ(cls->m_pBaseClass->GetName(), c.base) << c.name;
        // In MFC a versionable class leaves it to the object's own reading to deal with a
        // different schema number, where a class without the flag is rejected with a bad-schema
        // exception.
        EXPECT_TRUE(cls->IsVersionable()) << c.name;
        EXPECT_EQ(cls->GetSchemaNumber(), 1u) << c.name;
    }
    // Embedded records are not creatable by name.
    for (const char* name : {"moUserProperty_c", "uoMaterialProperties",
                             "uoMaterialTextureProperties", "uoAppearanceData"})
        EXPECT_EQ(suSerialClasses().FromName(name), nullptr) << name;
}

} // namespace
