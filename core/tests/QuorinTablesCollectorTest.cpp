/*
 * Checks how a document walk is flattened into parallel tables, with one entry per visible placed
 * object and matching positions for its matrix, material index and table sizes. Materials and
 * light sources are gathered in lists of their own. Tests build a small scene, collect it through
 * the document or with a collector passed to Accept, and compare the lists. Objects with a live
 * decal can be split off into separate collections.
 */
#include "core/QuorinTablesCollector.h"
#include "core/QuorinCollectedTables.h"
#include "core/QuorinDecal.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinLightSource.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/SceneBuilder.h"

#include <vector>

namespace
{

using namespace quorin::test;

class TablesCollectorTest : public quorin::test::CoreDocumentTest
{
protected:
    // The smallest usable geometry, made in the given document: three points, no normals and one
    // polygon.
    CQuorinGeometry* triangle(CQuorinDocument* in)
    {
        return makeGeometry(in, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}});
    }
};

TEST_F(TablesCollectorTest, DefaultsOnlyGiveNoObjectsAndTheDefaultMaterial)
{
    CQuorinCollectedTables tables;
    document->CollectTables(CQuorinMatrix(), tables);
    EXPECT_EQ(tables.GetObjectsCount(), 0);
    // Slot 0 is filled with the document's default material even when no object refers to it.
    ASSERT_EQ(tables.GetMaterials().size(), 1u);
    EXPECT_EQ(tables.GetMaterials()[0], document->GetMaterial(0));
    EXPECT_TRUE(tables.GetLightSources().empty());
}

TEST_F(TablesCollectorTest, MaterialsHiddenSubtreesAndLights)
{
    CQuorinMaterial* shared = CQuorinMaterial::Create(document);
    CQuorinMaterial* unseen = CQuorinMaterial::Create(document);
    CQuorinTransformNode* root = CQuorinTransformNode::Create(document);
    CQuorinTransformNode* hidden = CQuorinTransformNode::Create(document);
    // Affects the object below this node, which is then missing along with its material.
    hidden->SetHidden(true);
    CQuorinSceneNode::SetParent(hidden, root);
    CQuorinGeometry* geometry = triangle(document);
    CQuorin3DObject* first = makeObject(document, root, geometry, shared);
    CQuorin3DObject* second = makeObject(document, root, geometry, shared);
    CQuorin3DObject* plain = makeObject(document, root, geometry, nullptr);
    CQuorin3DObject* below = makeObject(document, hidden, geometry, unseen);
    CQuorinLightSource* light = CQuorinLightSource::Create(document);
    place(document, light, translation(0, 5, 0));

    CQuorinCollectedTables tables;
    document->CollectTables(CQuorinMatrix(), tables);
    ASSERT_EQ(tables.GetObjectsCount(), 3);
    // The shared material takes slot 1 on its first use and is reused by the second object. The
    // object without a material falls back to slot 0.
    EXPECT_EQ(tables.GetMaterialIndices(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(tables.GetMaterials(),
              (std::vector<CQuorinMaterial*>{document->GetMaterial(0), shared}));
    EXPECT_EQ(tables.FindObject(first), 0);
    EXPECT_EQ(tables.FindObject(second), 1);
    EXPECT_EQ(tables.FindObject(plain), 2);
    // An object that was not collected is reported as -1.
    EXPECT_EQ(tables.FindObject(below), -1);
    ASSERT_EQ(tables.GetLightSources().size(), 1u);
    EXPECT_EQ(tables.GetLightSources()[0], light);
    EXPECT_EQ(tables.GetLightMatrices()[0], translation(0, 5, 0));
}

TEST_F(TablesCollectorTest, ADocumentPlacedTwiceIsCollectedTwiceWithEachPlacement)
{
    CQuorinDocument* part = CQuorinDocument::Create(true);
    CQuorin3DObject* object = makeObject(part, nullptr, triangle(part), nullptr);
    CQuorinDocumentInstance* left = CQuorinDocumentInstance::Create(document);
    CQuorinDocumentInstance* right = CQuorinDocumentInstance::Create(document);
    left->SetDocument(part);
    right->SetDocument(part);
    place(document, left, translation(1, 0, 0));
    place(document, right, translation(0, 2, 0));

    CQuorinCollectedTables tables;
    document->CollectTables(translation(0, 0, 3), tables);
    ASSERT_EQ(tables.GetObjectsCount(), 2);
    // The matrix given to CollectTables is combined with that of the instance: (0, 0, 3) and (1,
    // 0, 0) give (1, 0, 3).
    EXPECT_EQ(tables.GetWorldMatrices()[0], translation(1, 0, 3));
    EXPECT_EQ(tables.GetWorldMatrices()[1], translation(0, 2, 3));
    // The same object fills entries 0 and 1, and the lookup returns the later one.
    EXPECT_EQ(tables.FindObject(object), 1);
    // The default material of the document being written fills slot 0.
    EXPECT_EQ(tables.GetMaterials()[0], document->GetMaterial(0));
}

TEST_F(TablesCollectorTest, TableSizesFollowUsedIndicesAndPresentTables)
{
    // Five points and five normals, but the two triangles use only points 0 to 3. The point (7, 7,
    // 7) is there to be left out.
    CQuorinGeometry* geometry = makeGeometry(
        document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {7, 7, 7}},
        {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {{0, 1, 3}, {0, 3, 2}});
    CQuorin3DObject* textured = makeObject(document, nullptr, geometry, nullptr);
    textured->SetTextureCoordinatesTable(CQuorinTextureCoordinatesTable::Create(document));
    // An object without geometry still takes an entry, with size 0 in the tables checked below.
    makeObject(document, nullptr, nullptr, nullptr);

    CQuorinCollectedTables tables;
    document->CollectTables(CQuorinMatrix(), tables);
    ASSERT_EQ(tables.GetObjectsCount(), 2);
    EXPECT_EQ(tables.GetUsedVertexIndices()[0], (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(tables.GetPolygonsTables()[0]->IsTriangulated());
    EXPECT_EQ(tables.GetTableSizes(eQuorinTypePolygonsTable), (std::vector<int>{2, 0}));
    // The texture table was created empty, yet the size is 4. What counts is that the table is
    // present; the number comes from the used vertices.
    EXPECT_EQ(tables.GetTableSizes(eQuorinTypeTextureCoordinatesTable), (std::vector<int>{4, 0}));
    EXPECT_EQ(tables.GetTableSizes(eQuorinTypeVerticiesNormalsTable), (std::vector<int>{4, 0}));
    EXPECT_EQ(tables.GetTableSizes(eQuorinTypeVerticiesTable), (std::vector<int>{4, 0}));
    // Materials are not a table of the object's geometry, so asking for their size gives 0 for
    // each object.
    EXPECT_EQ(tables.GetTableSizes(eQuorinTypeMaterial), (std::vector<int>{0, 0}));

    // Taken before Clear to show that the copy holds its own lists. Clear itself drops the objects
    // but keeps one material.
    CQuorinCollectedTables copy = tables;
    tables.Clear();
    EXPECT_EQ(tables.GetObjectsCount(), 0);
    EXPECT_EQ(tables.GetMaterials().size(), 1u);
    EXPECT_EQ(copy.GetUsedVertexIndices()[0].size(), 4u);
}

// A collector that is given a list of sub-collections moves decorated objects there, each starting
// at index 0 of its own collection, and leaves the others in the target.
TEST_F(TablesCollectorTest, ObjectsWithALiveDecalGoToSubCollections)
{
    CQuorinDecal* decal = CQuorinDecal::Create(document);
    CQuorin3DObject* decorated = makeObject(document, nullptr, triangle(document), nullptr);
    decorated->SetDecal(decal);
    makeObject(document, nullptr, triangle(document), nullptr);

    std::vector<CQuorinCollectedTables> subCollections;
    CQuorinCollectedTables target;
    CQuorinTablesCollector collector(&target, &subCollections);
    document->Accept(collector, CQuorinMatrix());
    EXPECT_EQ(target.GetObjectsCount(), 1);
    ASSERT_EQ(subCollections.size(), 1u);
    EXPECT_EQ(subCollections[0].FindObject(decorated), 0);
    EXPECT_EQ(subCollections[0].GetDecals(), (std::vector<CQuorinDecal*>{decal}));

    // The object still links to the decal, but a deleted one no longer counts, so both objects
    // land in the main target.
    decal->SetDeleted(true);
    CQuorinCollectedTables again;
    subCollections.clear();
    // A new collector and an empty list, so that no result of the first walk mixes into the
    // second.
    CQuorinTablesCollector second(&again, &subCollections);
    document->Accept(second, CQuorinMatrix());
    EXPECT_EQ(again.GetObjectsCount(), 2);
    EXPECT_TRUE(subCollections.empty());
    // Without sub-collections (the writer's way) the decorated object is an ordinary one.
    CQuorinCollectedTables plain;
    document->CollectTables(CQuorinMatrix(), plain);
    EXPECT_EQ(plain.GetObjectsCount(), 2);
}

} // namespace
