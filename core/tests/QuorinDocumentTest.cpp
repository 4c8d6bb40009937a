/*
 * Checks how documents are created, found, linked and destroyed through the process-wide
 * container. The container makes a default document on first use and a current one when first
 * asked for it. Documents created with default entities hold one per table at index 0, so what a
 * test adds starts at index 1. Instances link one document into another, and the tests follow that
 * link through scene walks, parent lookups, deletion flags and clearing. The last tests reset or
 * replace the container; a reset deletes the documents, so a document pointer taken before it is
 * dead afterwards.
 */
#include "core/QuorinDocument.h"
#include "core/Quorin3DObject.h"
#include "core/QuorinCamera.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinImage.h"
#include "core/QuorinLight.h"
#include "core/QuorinLightSource.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinProcessState.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/CoreTest.h"
#include "support/UuidSource.h"

#include <memory>
#include <vector>

namespace
{

class DocumentTest : public quorin::test::CoreTest
{
protected:
    // Looks the instance up at each call instead of keeping a pointer, because SetInstance can
    // replace the container during a test. The first call also has an effect: it brings the
    // default document into being.
    static CQuorinDocumentsContainer* container()
    {
        return CQuorinDocumentsContainer::GetInstance();
    }
};

const EQuorinEntityType kAllTypes[] = {
    eQuorinType3DObject,       eQuorinTypeCamera,
    eQuorinTypeMaterial,       eQuorinTypeGeometry,
    eQuorinTypePolygonsTable,  eQuorinTypeTextureCoordinatesTable,
    eQuorinTypeTransform,      eQuorinTypeVerticiesNormalsTable,
    eQuorinTypeVerticiesTable, eQuorinTypeImage,
    eQuorinTypeTransformNode,  eQuorinTypeDocumentInstance,
    eQuorinTypeDecal,          eQuorinTypeLight,
    eQuorinTypeBSpline,        eQuorinTypeLightSource,
    eQuorinTypeChar3D,         eQuorinTypeString3D,
    eQuorinTypeString3DInfo,
};

TEST_F(DocumentTest, FirstUseCreatesTheDefaultDocumentButNoCurrentOne)
{
    CQuorinDocumentsContainer* c = container();
    EXPECT_EQ(c->GetDocumentCount(), 1u);
    // The UUID is asked for, not the document: GetCurrentDocument would create the missing current
    // document and so destroy the state under test.
    EXPECT_FALSE(c->GetCurrentDocumentUUID().IsValid());
    CQuorinDocument* defaults = c->GetDefaultDocument();
    ASSERT_NE(defaults, nullptr);
    EXPECT_TRUE(defaults->IsDefaultDocument());
    // The deterministic source of the fixture reaches the core: the first UUID drawn.
    EXPECT_EQ(defaults->GetUUID().ToString(),
              CQuorinString(L"00000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(defaults->GetMaterial(0)->GetName(), CQuorinString(L"Material::0"));

    CQuorinDocument* current = c->GetCurrentDocument();
    EXPECT_NE(current, defaults);
    EXPECT_EQ(c->GetCurrentDocument(), current);
    EXPECT_EQ(c->GetDocumentCount(), 2u);
    EXPECT_EQ(current->GetEntityCount(eQuorinTypeMaterial), 1);
    EXPECT_EQ(c->GetCurrentArchiveVersion(), 10015);
    EXPECT_FALSE(c->HasReadArchiveVersion());
}

TEST_F(DocumentTest, CreateGivesDistinctCurrentDocumentsWithOneDefaultEntityPerTable)
{
    CQuorinDocument* first = CQuorinDocument::Create(true);
    CQuorinDocument* second = CQuorinDocument::Create(true);
    EXPECT_NE(first->GetUUID(), second->GetUUID());
    EXPECT_EQ(container()->GetCurrentDocument(), second);
    EXPECT_EQ(container()->GetDocument(first->GetUUID()), first);

    for (EQuorinEntityType type : kAllTypes)
    {
        EXPECT_EQ(second->GetEntityCount(type), 1) << type;
        ASSERT_NE(second->GetEntity(type, 0), nullptr);
        EXPECT_EQ(second->GetEntity(type, 0)->GetType(), type);
        EXPECT_EQ(second->GetEntity(type, 1), nullptr);
    }
    EXPECT_EQ(second->GetEntity(static_cast<EQuorinEntityType>(3), 0), nullptr);
    EXPECT_EQ(second->GetEntity(eQuorinTypeMaterial, -1), nullptr);

    EXPECT_EQ(second->GetCurrentCameraID().GetType(), eQuorinTypeCamera);
    EXPECT_EQ(second->GetCurrentCameraID().GetIndex(), 0);
    EXPECT_EQ(second->GetCurrentImageID().GetType(), eQuorinTypeImage);
    EXPECT_EQ(second->GetCurrentImageID().GetIndex(), 0);
    EXPECT_FALSE(second->GetTextureTransformsApplied());
    EXPECT_TRUE(second->GetTextureTransformsReset());
    EXPECT_EQ(second->GetLight(0)->GetBasicClassName(), CQuorinString(L"CQuorinBasicPointLight"));

    CQuorinDocument* bare = CQuorinDocument::Create(false);
    for (EQuorinEntityType type : kAllTypes)
        EXPECT_EQ(bare->GetEntityCount(type), 0);
    // Index 1, because the default material holds index 0 of first's table. The documents created
    // since then have no effect on first's numbering.
    EXPECT_EQ(CQuorinMaterial::Create(first)->GetIndex(), 1);
}

TEST_F(DocumentTest, NewCamerasAndImagesBecomeCurrent)
{
    CQuorinDocument* document = CQuorinDocument::Create(true);
    CQuorinCamera* first = CQuorinCamera::Create(document);
    CQuorinCamera* second = CQuorinCamera::Create(document);
    EXPECT_EQ(document->GetCurrentCameraID().GetEntity(), second);
    document->SetCurrentCamera(first);
    EXPECT_EQ(document->GetCurrentCameraID().GetEntity(), first);
    CQuorinImage* image = CQuorinImage::Create(document);
    EXPECT_EQ(document->GetCurrentImageID().GetEntity(), image);
}

TEST_F(DocumentTest, CollidingUUIDSourceStillGivesDistinctDocuments)
{
    // Called for its effect alone: the default document has to draw its UUID before the sequence
    // is restarted, so that it and first hold the values at the start of the sequence.
    container();
    CQuorinDocument* first = CQuorinDocument::Create(true);
    // Restart the sequence: the next values are taken already.
    support::set_uuid_source(support::sequential_uuid_source(1));
    // The first two draws now repeat the UUIDs of the default document and of first, so Create has
    // to go on drawing until it gets one that is free.
    CQuorinDocument* second = CQuorinDocument::Create(true);
    EXPECT_NE(second->GetUUID(), first->GetUUID());
    EXPECT_EQ(container()->GetDocument(first->GetUUID()), first);
    EXPECT_EQ(container()->GetDocument(second->GetUUID()), second);

    // A source that gives the same value at each draw can never get Create any further, so it must
    // end in an exception instead of looping.
    support::set_uuid_source([] { return support::UuidBytes{}; });
    EXPECT_THROW(CQuorinDocument::Create(true), std::runtime_error);
}

TEST_F(DocumentTest, LookupsAndTheReadMap)
{
    CQuorinDocument* document = CQuorinDocument::Create(true);
    std::size_t count = container()->GetDocumentCount();
    EXPECT_EQ(container()->GetDocument(CQuorinUUID()), nullptr);
    EXPECT_EQ(container()->GetDocument(
                  CQuorinUUID::Parse(CQuorinString(L"12345678-1234-1234-1234-123456789abc"))),
              nullptr);
    EXPECT_EQ(container()->GetDocumentCount(), count);

    CQuorinUUID a = CQuorinUUID::Parse(CQuorinString(L"aaaaaaaa-0000-0000-0000-000000000000"));
    CQuorinUUID b = CQuorinUUID::Parse(CQuorinString(L"bbbbbbbb-0000-0000-0000-000000000000"));
    // The mapping is remembered for each UUID read: asking again for a gives the same replacement,
    // and b gets a different one. This keeps references to one document together while an archive
    // is read.
    CQuorinUUID mappedA = container()->MapReadUUID(a);
    EXPECT_EQ(container()->MapReadUUID(a), mappedA);
    CQuorinUUID mappedB = container()->MapReadUUID(b);
    EXPECT_NE(mappedA, mappedB);
    EXPECT_NE(mappedA, a);
    EXPECT_NE(container()->MapReadUUID(document->GetUUID()), document->GetUUID());
}

TEST_F(DocumentTest, SceneNodesLeaveOutDefaultsAndFollowInstancesRecursively)
{
    CQuorinDocument* placed = CQuorinDocument::Create(true);
    CQuorin3DObject* placedObject = CQuorin3DObject::Create(placed);
    CQuorinDocument* document = CQuorinDocument::Create(true);
    CQuorinTransformNode* group = CQuorinTransformNode::Create(document);
    CQuorin3DObject* object = CQuorin3DObject::Create(document);
    CQuorinCamera* camera = CQuorinCamera::Create(document);
    CQuorinLightSource* light = CQuorinLightSource::Create(document);
    CQuorinDocumentInstance* instance = CQuorinDocumentInstance::Create(document);
    CQuorinMaterial::Create(document); // not a node
    instance->SetDocument(placed);
    CQuorinSceneNode::SetParent(object, group);

    std::vector<CQuorinSceneNode*> nodes;
    document->GetSceneNodes(nodes, false);
    // The order is not that of creation: camera was made third but comes first. The index 0 nodes
    // that Create(true) made are left out, and so is the material.
    std::vector<CQuorinSceneNode*> expected = {camera, group, object, light, instance};
    EXPECT_EQ(nodes, expected);

    nodes.clear();
    document->GetSceneNodes(nodes, true);
    expected.push_back(placedObject);
    EXPECT_EQ(nodes, expected);

    std::vector<CQuorinSceneNode*> roots;
    document->GetRootNodes(roots);
    std::vector<CQuorinSceneNode*> expectedRoots = {camera, group, light, instance};
    EXPECT_EQ(roots, expectedRoots);

    // A document that places itself (through another) is walked once per path.
    CQuorinDocumentInstance* back = CQuorinDocumentInstance::Create(placed);
    // This closes a loop: document places placed through instance, and placed places document
    // through back. The walk adds back but does not list the nodes of document again, so the
    // result grows from six nodes to seven.
    back->SetDocument(document);
    nodes.clear();
    document->GetSceneNodes(nodes, true);
    expected.push_back(back);
    EXPECT_EQ(nodes, expected);
}

TEST_F(DocumentTest, InstanceSetFollowsPlacementAndDrivesRootDeletion)
{
    CQuorinDocument* placed = CQuorinDocument::Create(true);
    CQuorinTransformNode* root = CQuorinTransformNode::Create(placed);
    CQuorinTransformNode* child = CQuorinTransformNode::Create(placed);
    CQuorinSceneNode::SetParent(child, root);
    CQuorinTransformNode* explicitlyDeleted = CQuorinTransformNode::Create(placed);
    explicitlyDeleted->SetDeleted(true);

    CQuorinDocument* first = CQuorinDocument::Create(true);
    CQuorinDocument* second = CQuorinDocument::Create(true);
    CQuorinDocumentInstance* a = CQuorinDocumentInstance::Create(first);
    CQuorinDocumentInstance* b = CQuorinDocumentInstance::Create(second);
    a->SetDocument(placed);
    b->SetDocument(placed);
    std::vector<CQuorinDocumentInstance*> instances;
    placed->GetInstances(instances);
    EXPECT_EQ(instances.size(), 2u);
    // With true, the parent lookup crosses the document border: a root of placed gets an instance
    // that places it as its parent, here the first of two. With false it stays inside the document
    // and root has none.
    EXPECT_EQ(child->GetParentNode(true), root);
    EXPECT_EQ(root->GetParentNode(false), nullptr);
    EXPECT_EQ(root->GetParentNode(true), instances.front());

    b->SetDocument(nullptr);
    instances.clear();
    placed->GetInstances(instances);
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0], a);

    // Roots get an automatic deletion mark that is kept apart from the explicit one. Taking it
    // back therefore revives root and child but not explicitlyDeleted, which was deleted through
    // SetDeleted.
    placed->SetRootsDeleted(true);
    EXPECT_TRUE(root->IsDeleted());
    EXPECT_TRUE(root->IsAutoDeleted());
    EXPECT_TRUE(child->IsDeleted()); // through the child link
    placed->SetRootsDeleted(false);
    EXPECT_FALSE(root->IsDeleted());
    EXPECT_FALSE(child->IsDeleted());
    EXPECT_TRUE(explicitlyDeleted->IsDeleted());

    // Clearing the placing document kills the instance; the set entry becomes a null
    // reference without disturbing the set.
    first->Clear();
    instances.clear();
    placed->GetInstances(instances);
    EXPECT_TRUE(instances.empty());
    // The count includes dead entries, so it can exceed what GetInstances returns: here 1 against
    // 0.
    EXPECT_EQ(placed->GetInstanceSet().GetCount(), 1u);
}

TEST_F(DocumentTest, ResetDeletesEveryDocumentAndStartsAfresh)
{
    CQuorinDocument* document = CQuorinDocument::Create(true);
    // An ID held outside the documents must notice that its entity is gone. After the reset it has
    // to be null and to have dropped its cached pointer, which would otherwise refer to a deleted
    // entity.
    CQuorinID link = CQuorinMaterial::Create(document)->GetID();
    CQuorinUUID oldDefault = container()->GetDefaultDocumentUUID();

    container()->Reset();
    EXPECT_TRUE(link.IsNull());
    EXPECT_EQ(link.PeekCachedEntity(), nullptr);
    EXPECT_EQ(container()->GetDocumentCount(), 1u);
    EXPECT_FALSE(container()->GetCurrentDocumentUUID().IsValid());
    EXPECT_NE(container()->GetDefaultDocumentUUID(), oldDefault);
    EXPECT_NE(container()->GetDefaultDocument(), nullptr);
}

TEST_F(DocumentTest, HandingOverTheContainer)
{
    CQuorinDocumentsContainer* original = container();
    CQuorinDocumentsContainer::SetInstance(original);
    EXPECT_EQ(container(), original);
    EXPECT_EQ(original->GetDocumentCount(), 1u);

    CQuorinDocumentsContainer handed;
    CQuorinDocumentsContainer::SetInstance(&handed);
    EXPECT_EQ(container(), &handed);
    CQuorinDocument* document = CQuorinDocument::Create(true);
    EXPECT_EQ(handed.GetDocument(document->GetUUID()), document);
    // Must come before handed goes out of scope, or the process-wide pointer would still refer to
    // a destroyed stack object.
    CQuorinDocumentsContainer::SetInstance(nullptr);
    // The handed container still belongs to this test and dies with it.
}

TEST_F(DocumentTest, ProcessResetRunsRegisteredSteps)
{
    static int resets = 0;
    quorin::RegisterProcessResetStep([] { ++resets; });
    CQuorinDocument::Create(true);
    CQuorinID::SetRegistryEnabled(true);
    // Read just before the reset, so that the comparison counts this one reset alone. The registry
    // was switched on above to give the reset a setting to undo.
    int before = resets;
    quorin::ResetProcessState();
    EXPECT_EQ(resets, before + 1);
    EXPECT_FALSE(CQuorinID::IsRegistryEnabled());
    EXPECT_EQ(container()->GetDocumentCount(), 1u);
}

} // namespace
