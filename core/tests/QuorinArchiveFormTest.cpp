// The archive forms of scene nodes, transforms, 3D objects, geometries and their tables,
// value by value as worked out by hand from the field order, and the versions at which
// later fields start to be read. A round trip alone would not notice two fields of one kind
// written and read in the same wrong order.
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"
#include "core/tests/support/SceneBuilder.h"

#include <limits>
#include <string>
#include <vector>

namespace
{

using quorin::test::MemoryArchive;
using quorin::test::translation;
using Value = MemoryArchive::Value;

const std::wstring kNil = L"00000000-0000-0000-0000-000000000000";

class ArchiveFormTest : public quorin::test::CoreDocumentTest
{
protected:
    void SetUp() override
    {
        CoreDocumentTest::SetUp();
        uuid = document->GetUUID().ToString().GetStdWString();
    }

    // The expected values are appended piece by piece in the order of the archive form.
    void Id(int index, EQuorinEntityType type) { Id(index, uuid, type); }
    void Id(int index, const std::wstring& text, EQuorinEntityType type)
    {
        expected.insert(expected.end(), {Value(index), Value(text), Value(static_cast<int>(type))});
    }
    void EntityPart(int index, EQuorinEntityType type, const std::wstring& name)
    {
        Id(index, type);
        expected.insert(expected.end(), {Value(false), Value(name)});
    }
    void Doubles(std::initializer_list<double> values)
    {
        for (double value : values)
            expected.push_back(value);
    }
    void Matrix(const CQuorinMatrix& m)
    {
        for (int i = 0; i < 16; ++i)
            expected.push_back(m.GetValues()[i]);
    }

    template <class Entity> void ExpectWritten(const Entity& entity)
    {
        MemoryArchive archive;
        ASSERT_TRUE(entity.Write(archive));
        ASSERT_EQ(archive.values().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(archive.values()[i], expected[i]) << "value " << i;
    }

    std::wstring uuid;
    std::vector<Value> expected;
};

TEST_F(ArchiveFormTest, SceneNodeAndThreeDObject)
{
    CQuorinTransformNode* parent = CQuorinTransformNode::Create(document); // index 1
    CQuorin3DObject* object = CQuorin3DObject::Create(document);           // index 1
    CQuorinTransformNode* child = CQuorinTransformNode::Create(document);  // index 2
    CQuorinSceneNode::SetParent(object, parent);
    CQuorinSceneNode::SetParent(child, object);
    object->AddChild(document->GetTransformNode(0)); // a link of index 0 is left out
    CQuorinSceneNode::SetTransform(CQuorinTransform::Create(document), object); // index 1
    object->SetName(CQuorinString(L"o"));
    object->SetReserved(true);
    object->SetNodeKind(0);
    object->SetLocalMatrix(translation(1, 2, 3));
    object->SetGeometry(CQuorinGeometry::Create(document));                               // index 1
    object->SetTextureCoordinatesTable(CQuorinTextureCoordinatesTable::Create(document)); // index 1

    expected = {true, false}; // reserved, hidden
    EntityPart(1, eQuorinType3DObject, L"o");
    Id(1, eQuorinTypeTransformNode); // parent
    Id(1, eQuorinTypeTransform);
    expected.push_back(1); // children of index other than 0
    Id(2, eQuorinTypeTransformNode);
    expected.push_back(0); // node kind
    Matrix(translation(1, 2, 3));
    expected.push_back(true); // hide geometry: nodes that cannot hide it hold true
    Id(1, eQuorinTypeGeometry);
    Id(0, kNil, eQuorinTypeNone); // material
    Id(1, eQuorinTypeTextureCoordinatesTable);
    for (int unset = 0; unset < 3; ++unset) // decal, decal transform, decal coordinates
        Id(0, kNil, eQuorinTypeNone);
    ExpectWritten(*object);
}

TEST_F(ArchiveFormTest, TransformGeometryAndTables)
{
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    transform->SetMatrix(translation(4, 5, 6));
    CQuorinSceneNode::SetTransform(transform, CQuorinTransformNode::Create(document));
    EntityPart(1, eQuorinTypeTransform, L"Transform::1");
    Matrix(translation(4, 5, 6));
    Matrix(CQuorinMatrix());                 // second matrix
    expected.insert(expected.end(), {1, 1}); // user count, user IDs
    Id(1, eQuorinTypeTransformNode);
    ExpectWritten(*transform);

    CQuorinGeometry* geometry = CQuorinGeometry::Create(document);
    CQuorinVerticiesTable* vertices = CQuorinVerticiesTable::Create(document);
    vertices->AddVectorXYZ(1, 2, 3);
    vertices->AddVectorXYZ(4, 5, 6);
    geometry->SetVerticiesTable(vertices);
    CQuorinPolygonsTable* polygons = CQuorinPolygonsTable::Create(document);
    const int quad[] = {0, 1, 1, 0};
    polygons->AddPolygon(quad, 4, 1, 7, 8);
    polygons->AddEmptyPolygon(0, 0, 0);
    geometry->SetPolygonsTable(polygons);
    CQuorin3DObject::Create(document)->SetGeometry(geometry);
    geometry->GetBoundingBox();

    expected.clear();
    EntityPart(1, eQuorinTypeVerticiesTable, L"UnKnown::1");
    expected.push_back(2);
    Doubles({1, 2, 3, 4, 5, 6});
    expected.push_back(1);
    Id(1, eQuorinTypeGeometry);
    ExpectWritten(*vertices);

    expected.clear();
    EntityPart(1, eQuorinTypePolygonsTable, L"UnKnown::1");
    expected.insert(expected.end(), {2, true, 7, 8, 4, 0, 1, 1, 0}); // flag, attributes, corners
    expected.insert(expected.end(), {false, 0, 0, 0}); // an empty polygon has no corners
    expected.push_back(false);                         // triangulated
    ExpectWritten(*polygons);

    expected.clear();
    EntityPart(1, eQuorinTypeGeometry, L"UnKnown::1");
    Id(1, eQuorinTypeVerticiesTable);
    Id(0, kNil, eQuorinTypeNone); // no normals table
    Id(1, eQuorinTypePolygonsTable);
    expected.push_back(1);
    Id(1, eQuorinType3DObject);
    expected.push_back(true); // the cached box: valid, min, max, corners
    Doubles({1, 2, 3, 4, 5, 6});
    Doubles({1, 2, 3, 4, 2, 3, 1, 5, 3, 4, 5, 3, 1, 2, 6, 4, 2, 6, 1, 5, 6, 4, 5, 6});
    ExpectWritten(*geometry);
}

// Each version threshold is tried on both sides: fields added at a version are read from
// that version on and keep their construction values before it.
TEST_F(ArchiveFormTest, LaterFieldsAreReadFromTheirVersionOn)
{
    CQuorinTransformNode* node = CQuorinTransformNode::Create(document);
    node->SetLocalMatrix(translation(1, 2, 3));
    node->SetHideGeometry(false);
    MemoryArchive full;
    ASSERT_TRUE(node->Write(full));

    struct NodeCase
    {
        int version;
        bool hasMatrix;
        bool hasHideGeometry;
    };
    for (NodeCase c : {NodeCase{10000, false, false}, NodeCase{10001, true, false},
                       NodeCase{10011, true, false}, NodeCase{10012, true, true}})
    {
        SCOPED_TRACE(c.version);
        MemoryArchive archive;
        archive.values() = full.values();
        if (!c.hasHideGeometry)
            archive.values().pop_back();
        if (!c.hasMatrix)
            archive.values().resize(archive.values().size() - 16);
        const CQuorinReadArchiveVersionScope readVersion(c.version);
        CQuorinTransformNode* read = CQuorinTransformNode::Create(document);
        ASSERT_TRUE(read->Read(archive));
        EXPECT_TRUE(archive.fullyRead());
        EXPECT_EQ(read->GetMatrixCopy(), c.hasMatrix ? translation(1, 2, 3) : CQuorinMatrix());
        EXPECT_EQ(read->GetHideGeometry(), !c.hasHideGeometry);
    }

    // A transform with one live user; a user ID of index 0 is added by hand, as an older
    // writer could leave one.
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    transform->SetSecondMatrix(translation(7, 8, 9));
    CQuorinSceneNode::SetTransform(transform, node);
    MemoryArchive withNull;
    ASSERT_TRUE(transform->Write(withNull));
    std::vector<Value>& values = withNull.values();
    values[values.size() - 4] = 2;
    values.insert(values.end(),
                  {Value(0), Value(uuid), Value(static_cast<int>(eQuorinTypeTransformNode))});

    struct TransformCase
    {
        int version;
        bool hasSecondMatrix;
        std::size_t users; // index 0 is kept from 10015 on
    };
    for (TransformCase c : {TransformCase{10008, false, 1}, TransformCase{10009, true, 1},
                            TransformCase{10014, true, 1}, TransformCase{10015, true, 2}})
    {
        SCOPED_TRACE(c.version);
        MemoryArchive archive;
        archive.values() = values;
        if (!c.hasSecondMatrix)
            archive.values().erase(archive.values().begin() + 21, archive.values().begin() + 37);
        const CQuorinReadArchiveVersionScope readVersion(c.version);
        CQuorinTransform* read = CQuorinTransform::Create(document);
        ASSERT_TRUE(read->Read(archive));
        EXPECT_TRUE(archive.fullyRead());
        EXPECT_EQ(read->GetSecondMatrix(),
                  c.hasSecondMatrix ? translation(7, 8, 9) : CQuorinMatrix());
        EXPECT_EQ(read->GetUserSet().GetCount(), c.users);
    }
}

// The user count is read from the archive as any int; attaching and detaching nodes then
// stops at the ends of the range instead of overflowing.
TEST_F(ArchiveFormTest, ArchivedUserCountStaysWithinRange)
{
    CQuorinTransformNode* node = CQuorinTransformNode::Create(document);
    for (int bound : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
    {
        CQuorinTransform* transform = CQuorinTransform::Create(document);
        transform->SetUserCount(bound);
        CQuorinSceneNode::SetTransform(transform, node);
        CQuorinSceneNode::SetTransform(nullptr, node);
        EXPECT_EQ(transform->GetUserCount(),
                  bound == std::numeric_limits<int>::max() ? bound - 1 : bound);
    }
}

} // namespace
