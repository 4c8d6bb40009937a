// Copies of scene subtrees into documents and relinks of their shared entities, with the
// memory of copies that makes each source entity copied once per target document.
#include "core/Quorin3DObject.h"
#include "core/QuorinCopyMemo.h"
#include "core/QuorinDecal.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinProcessState.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/SceneBuilder.h"

#include <functional>
#include <vector>

namespace
{

using quorin::test::place;
using quorin::test::translation;

// Builds small documents, copies or relinks nodes from one into another, and then reads back
// owners, pointers, names and user sets. Equal pointers show that an entity is shared and
// differing pointers with equal content show that it was copied, so many checks come in such
// pairs. The table cases run one after another inside a single test, with the process state reset
// before each, while longer sequences that depend on earlier copies have tests of their own. The
// helpers give entities names so that a copy can be recognised under its new address.
class SceneCopyTest : public quorin::test::CoreTest
{
};

// Returns the roots by value so that a test can assert their number before it reads the first one.
std::vector<CQuorinSceneNode*> rootsOf(const CQuorinDocument* document)
{
    std::vector<CQuorinSceneNode*> roots;
    document->GetRootNodes(roots);
    return roots;
}

std::vector<CQuorinSceneNode*> childrenOf(const CQuorinSceneNode* node)
{
    std::vector<CQuorinSceneNode*> children;
    node->GetChildren(children);
    return children;
}

// With a null parent the node is left unattached and counts as a root of its document. The node
// has no transform until a test places it or an operation gives it one, which some cases rely on.
CQuorinTransformNode* namedGroup(CQuorinDocument* document, const wchar_t* name,
                                 CQuorinSceneNode* parent)
{
    CQuorinTransformNode* node = CQuorinTransformNode::Create(document);
    node->SetName(CQuorinString(name));
    if (parent)
        CQuorinSceneNode::SetParent(node, parent);
    return node;
}

// The name is what a test later uses to tell a copy of this material from an unrelated one. The
// new material comes in addition to the default one that a document already holds.
CQuorinMaterial* namedMaterial(CQuorinDocument* document, const wchar_t* name)
{
    CQuorinMaterial* material = CQuorinMaterial::Create(document);
    material->SetName(CQuorinString(name));
    return material;
}

// The cases that the copy and relink of subtrees have to get right, each on a fresh process
// state.
struct CopyCase
{
    // Shown through the scoped trace when a check fails, as the cases share one test name.
    const char* label;
    // Must return void, because the ASSERT macros leave the enclosing function with a plain
    // return. A failed assertion therefore ends its own case, and the loop goes on to the next
    // one.
    std::function<void()> run;
};

// The lambdas capture nothing and build their own documents, so a case can be added, moved or
// removed without touching the others.
const CopyCase kCopyCases[] = {
    {"a deleted root gives no copy, a deleted child is left out",
     []
     {
         CQuorinDocument* source = CQuorinDocument::Create(true);
         CQuorinDocument* target = CQuorinDocument::Create(true);
         CQuorinTransformNode* root = namedGroup(source, L"root", nullptr);
         namedGroup(source, L"kept", root);
         // The deleted child is still attached to the root when the copy runs, so the single child
         // found below proves that the copy skipped it by its flag.
         namedGroup(source, L"gone", root)->SetDeleted(true);
         CQuorinSceneNode* copy = CQuorinSceneNode::CloneIntoRecursive(root, target, nullptr);
         ASSERT_NE(copy, nullptr);
         EXPECT_EQ(copy->GetOwnerDocument(), target);
         EXPECT_EQ(copy->GetName(), CQuorinString(L"root"));
         const auto children = childrenOf(copy);
         ASSERT_EQ(children.size(), 1u);
         EXPECT_EQ(children[0]->GetName(), CQuorinString(L"kept"));
         // Checks the link from the child's side too, since a child list alone would not show that
         // the parent was set.
         EXPECT_EQ(children[0]->GetParentNode(false), copy);

         root->SetDeleted(true);
         // The null result alone would not reveal a node that was created and then dropped. An
         // unchanged count shows that the refused copy left nothing in the target.
         const int before = target->GetEntityCount(eQuorinTypeTransformNode);
         EXPECT_EQ(CQuorinSceneNode::CloneIntoRecursive(root, target, nullptr), nullptr);
         EXPECT_EQ(target->GetEntityCount(eQuorinTypeTransformNode), before);
     }},
    {"a copy shares its source's transform and takes kind, flags and local matrix",
     []
     {
         CQuorinDocument* source = CQuorinDocument::Create(true);
         CQuorinDocument* target = CQuorinDocument::Create(true);
         CQuorinTransformNode* node = namedGroup(source, L"n", nullptr);
         // The transform holds (1, 2, 3) and the local matrix set below holds (4, 5, 6). With
         // different values, the last check of this case can tell which of the two it reads.
         place(source, node, translation(1, 2, 3));
         node->SetNodeKind(CQuorinSceneNode::kNodeKindPart);
         node->SetHidden(true);
         node->SetReserved(true);
         node->SetLocalMatrix(translation(4, 5, 6));
         CQuorinSceneNode* copy = CQuorinSceneNode::CloneIntoRecursive(node, target, nullptr);
         ASSERT_NE(copy, nullptr);
         // The copy lives in the target but uses a transform owned by the source document. A copy
         // is thus not independent of its source until its transforms are relinked.
         EXPECT_EQ(copy->GetTransform(), node->GetTransform());
         // The two users are the source node and its copy. Checking the set as well as the count
         // shows that they are registered as two separate entries.
         EXPECT_EQ(node->GetTransform()->GetUserCount(), 2);
         EXPECT_EQ(node->GetTransform()->GetUserSet().GetCount(), 2u);
         EXPECT_EQ(copy->GetNodeKind(), CQuorinSceneNode::kNodeKindPart);
         EXPECT_TRUE(copy->IsHidden());
         EXPECT_TRUE(copy->IsReserved());
         EXPECT_EQ(copy->GetMatrixCopy(), translation(4, 5, 6));
     }},
    {"a transform of the default document is not shared with a copy elsewhere",
     []
     {
         CQuorinDocument* defaults = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
         CQuorinDocument* target = CQuorinDocument::Create(true);
         CQuorinTransformNode* node = namedGroup(defaults, L"n", nullptr);
         place(defaults, node, translation(1, 0, 0));
         CQuorinSceneNode* copy = CQuorinSceneNode::CloneIntoRecursive(node, target, nullptr);
         ASSERT_NE(copy, nullptr);
         ASSERT_NE(copy->GetTransform(), nullptr);
         // Here the pointer must differ although the matrix is equal, the reverse of the sharing
         // between two ordinary documents in the case above.
         EXPECT_NE(copy->GetTransform(), node->GetTransform());
         EXPECT_EQ(copy->GetTransform()->GetOwnerDocument(), target);
         EXPECT_EQ(copy->GetTransform()->GetMatrix(), translation(1, 0, 0));
         // Still one user: the copy received its own transform in the target and never joined this
         // one.
         EXPECT_EQ(node->GetTransform()->GetUserCount(), 1);
     }},
    {"a node without a transform gets an identity transform in its own document first",
     []
     {
         CQuorinDocument* source = CQuorinDocument::Create(true);
         CQuorinDocument* target = CQuorinDocument::Create(true);
         CQuorinTransformNode* node = namedGroup(source, L"n", nullptr);
         CQuorinSceneNode* copy = CQuorinSceneNode::CloneIntoRecursive(node, target, nullptr);
         // Copying changes the source: the node had no transform before the call and has one after
         // it. Code that copies a node cannot treat that node as read-only.
         ASSERT_NE(node->GetTransform(), nullptr);
         EXPECT_EQ(node->GetTransform()->GetOwnerDocument(), source);
         EXPECT_TRUE(node->GetTransform()->GetMatrix().IsIdentity());
         EXPECT_EQ(copy->GetTransform(), node->GetTransform());
     }},
    {"a copied 3D object takes its source's links, and its document copy is made once",
     []
     {
         CQuorinDocument* source = CQuorinDocument::Create(true);
         CQuorinDocument* placed = CQuorinDocument::Create(true);
         namedGroup(placed, L"placed root", nullptr);
         CQuorin3DObject* object = CQuorin3DObject::Create(source);
         object->SetName(CQuorinString(L"obj"));
         CQuorinMaterial* material = namedMaterial(source, L"m");
         object->SetMaterial(material);
         CQuorinDocumentInstance* first = CQuorinDocumentInstance::Create(source);
         CQuorinDocumentInstance* second = CQuorinDocumentInstance::Create(source);
         // Both instances place the same document, so the copy meets it twice and must make one
         // copy of it, not two.
         first->SetDocument(placed);
         second->SetDocument(placed);
         // Read after the documents of this case exist, so that the difference below counts what
         // CreateCopy adds and nothing else.
         const std::size_t documents = CQuorinDocumentsContainer::GetInstance()->GetDocumentCount();

         CQuorinDocument* copy = source->CreateCopy();
         // The copy and one copy of the placed document.
         EXPECT_EQ(CQuorinDocumentsContainer::GetInstance()->GetDocumentCount(), documents + 2);
         CQuorinDocumentInstance* a = copy->GetDocumentInstance(1);
         CQuorinDocumentInstance* b = copy->GetDocumentInstance(2);
         ASSERT_NE(a, nullptr);
         ASSERT_NE(b, nullptr);
         ASSERT_NE(a->GetDocument(), nullptr);
         // Equal pointers show that the second instance found the copy made for the first. The
         // next check rules out that both simply kept the original.
         EXPECT_EQ(a->GetDocument(), b->GetDocument());
         EXPECT_NE(a->GetDocument(), placed);
         const auto placedRoots = rootsOf(a->GetDocument());
         ASSERT_EQ(placedRoots.size(), 1u);
         EXPECT_EQ(placedRoots[0]->GetName(), CQuorinString(L"placed root"));
         CQuorin3DObject* objectCopy = copy->Get3DObject(1);
         ASSERT_NE(objectCopy, nullptr);
         EXPECT_EQ(objectCopy->GetName(), CQuorinString(L"obj"));
         // Unlike the placed document, the material is not copied: the new object points to the
         // material in the source document.
         EXPECT_EQ(objectCopy->GetMaterial(), material);
         // The link is kept on both sides, so the material must list the new object by its ID even
         // though the two belong to different documents.
         EXPECT_TRUE(material->GetUsers().Contains(objectCopy->GetOwnID()));
     }},
    {"relinking transforms gives one copy per transform in the target",
     []
     {
         CQuorinDocument* source = CQuorinDocument::Create(true);
         CQuorinDocument* target = CQuorinDocument::Create(true);
         CQuorinTransformNode* root = namedGroup(source, L"root", nullptr);
         CQuorinTransformNode* left = namedGroup(source, L"left", root);
         CQuorinTransformNode* right = namedGroup(source, L"right", root);
         place(source, root, translation(1, 0, 0));
         CQuorinTransform* shared = CQuorinTransform::Create(source);
         shared->SetName(CQuorinString(L"shared"));
         shared->SetMatrix(translation(0, 2, 0));
         // Left and right use one transform while the root has its own, so the relink meets two
         // distinct transforms through three nodes.
         CQuorinSceneNode::SetTransform(shared, left);
         CQuorinSceneNode::SetTransform(shared, right);
         // Kept for comparison, because the relink replaces the root's pointer.
         const CQuorinTransform* rootTransform = root->GetTransform();

         EXPECT_TRUE(
             CQuorinSceneNode::RelinkReferencesRecursive(root, target, eQuorinTypeTransform));
         EXPECT_EQ(root->GetTransform()->GetOwnerDocument(), target);
         EXPECT_NE(root->GetTransform(), rootTransform);
         EXPECT_EQ(root->GetTransform()->GetMatrix(), translation(1, 0, 0));
         ASSERT_NE(left->GetTransform(), shared);
         // The sharing survives the relink: the first of the two nodes causes the copy and the
         // other is given the same one. Two separate copies would have equal matrices but fail
         // here.
         EXPECT_EQ(left->GetTransform(), right->GetTransform());
         EXPECT_EQ(left->GetTransform()->GetOwnerDocument(), target);
         EXPECT_EQ(left->GetTransform()->GetName(), CQuorinString(L"shared"));
         EXPECT_EQ(left->GetTransform()->GetUserCount(), 2);
         // Both users have moved: the old transform goes from two users to none while its copy
         // ends with two.
         EXPECT_EQ(shared->GetUserCount(), 0);
     }},
    {"a mask without 4, 64 or 4096 does nothing; 8 acts beside 4",
     []
     {
         CQuorinDocument* source = CQuorinDocument::Create(true);
         CQuorinDocument* target = CQuorinDocument::Create(true);
         CQuorin3DObject* object = CQuorin3DObject::Create(source);
         CQuorinMaterial* material = namedMaterial(source, L"m");
         CQuorinGeometry* geometry = CQuorinGeometry::Create(source);
         object->SetMaterial(material);
         object->SetGeometry(geometry);

         // Geometry alone is refused: the call returns false and the object keeps its geometry.
         // The document-wide call below follows the same rule.
         EXPECT_FALSE(
             CQuorinSceneNode::RelinkReferencesRecursive(object, target, eQuorinTypeGeometry));
         EXPECT_EQ(object->GetGeometry(), geometry);
         EXPECT_FALSE(source->RelinkReferences(target, eQuorinTypeGeometry));

         // The same geometry bit takes effect once the material bit is set with it, and both
         // entities move to the target in one call.
         EXPECT_TRUE(CQuorinSceneNode::RelinkReferencesRecursive(
             object, target, eQuorinTypeGeometry | eQuorinTypeMaterial));
         ASSERT_NE(object->GetGeometry(), nullptr);
         ASSERT_NE(object->GetMaterial(), nullptr);
         EXPECT_EQ(object->GetGeometry()->GetOwnerDocument(), target);
         EXPECT_EQ(object->GetMaterial()->GetOwnerDocument(), target);
         EXPECT_EQ(object->GetMaterial()->GetName(), CQuorinString(L"m"));
         // The object must leave the user sets of the old entities as well as join the new ones.
         // Otherwise the source would go on listing an object that no longer uses them.
         EXPECT_FALSE(material->GetUsers().Contains(object->GetOwnID()));
         EXPECT_FALSE(geometry->GetUserSet().Contains(object->GetOwnID()));
         EXPECT_TRUE(object->GetGeometry()->GetUserSet().Contains(object->GetOwnID()));
     }},
    {"a document instance's clone places the same document outside its instance set",
     []
     {
         CQuorinDocument* source = CQuorinDocument::Create(true);
         CQuorinDocument* placed = CQuorinDocument::Create(true);
         CQuorinDocumentInstance* instance = CQuorinDocumentInstance::Create(source);
         instance->SetName(CQuorinString(L"inst"));
         place(source, instance, translation(0, 0, 7));
         instance->SetDocument(placed);
         CQuorinDocumentInstance* clone = instance->Clone(nullptr);
         ASSERT_NE(clone, nullptr);
         // With a null argument the clone goes to the default document, not to the document of the
         // instance it was cloned from.
         EXPECT_TRUE(clone->GetOwnerDocument()->IsDefaultDocument());
         EXPECT_EQ(clone->GetName(), CQuorinString(L"inst"));
         EXPECT_EQ(clone->GetDocument(), placed);
         // The clone points to the placed document without being listed by it, so code that walks
         // the instance set does not come across the clone. The link is one-sided here, unlike
         // that of the original instance.
         EXPECT_FALSE(placed->GetInstanceSet().Contains(clone->GetOwnID()));
         EXPECT_TRUE(placed->GetInstanceSet().Contains(instance->GetOwnID()));
         // CopyNodeFrom: a new transform in the source's document with its matrix.
         ASSERT_NE(clone->GetTransform(), nullptr);
         EXPECT_NE(clone->GetTransform(), instance->GetTransform());
         // The clone and its transform have different owners: the node is in the default document
         // and the transform is in the source.
         EXPECT_EQ(clone->GetTransform()->GetOwnerDocument(), source);
         EXPECT_EQ(clone->GetTransform()->GetMatrix(), translation(0, 0, 7));
     }},
};

TEST_F(SceneCopyTest, EdgeCasesOfCopiesAndRelinks)
{
    for (const CopyCase& c : kCopyCases)
    {
        SCOPED_TRACE(c.label);
        // Has to come before the run, because the cases compare counts and use the default
        // document, which one of them adds a node to.
        quorin::ResetProcessState();
        c.run();
    }
}

TEST_F(SceneCopyTest, CopyNodeFromTakesNameChildrenParentAndACopiedTransform)
{
    CQuorinDocument* document = CQuorinDocument::Create(true);
    CQuorinTransformNode* parent = namedGroup(document, L"parent", nullptr);
    CQuorinTransformNode* source = namedGroup(document, L"source", parent);
    CQuorinTransformNode* child = namedGroup(document, L"child", source);
    place(document, source, translation(1, 1, 1));
    // Named differently from the node, so the checks below can tell the transform's name from the
    // node's.
    source->GetTransform()->SetName(CQuorinString(L"placement"));
    CQuorinTransformNode* node = CQuorinTransformNode::Create(document);
    node->CopyNodeFrom(*source);
    EXPECT_EQ(node->GetName(), CQuorinString(L"source"));
    EXPECT_EQ(node->GetParentNode(false), parent);
    // The list holds the very same child, not a copy of it. This differs from CloneIntoRecursive,
    // which creates new children under the new root.
    EXPECT_EQ(childrenOf(node), (std::vector<CQuorinSceneNode*>{child}));
    ASSERT_NE(node->GetTransform(), nullptr);
    // The transform is the one part that is duplicated: a separate object with the same name and
    // matrix, where the parent and child are taken over as they are.
    EXPECT_NE(node->GetTransform(), source->GetTransform());
    EXPECT_EQ(node->GetTransform()->GetName(), CQuorinString(L"placement"));
    EXPECT_EQ(node->GetTransform()->GetMatrix(), translation(1, 1, 1));
}

TEST_F(SceneCopyTest, ADocumentThatPlacesItselfIsCopiedAndRelinkedOnce)
{
    CQuorinDocument* document = CQuorinDocument::Create(true);
    CQuorinTransformNode* root = namedGroup(document, L"root", nullptr);
    place(document, root, translation(1, 0, 0));
    CQuorinDocumentInstance* self = CQuorinDocumentInstance::Create(document);
    CQuorinSceneNode::SetParent(self, root);
    // Closes a cycle: the document holds the root, the root holds the instance, and the instance
    // places the document. A walk that followed instances without remembering what it had visited
    // would not end.
    self->SetDocument(document);
    const std::size_t documents = CQuorinDocumentsContainer::GetInstance()->GetDocumentCount();

    CQuorinDocument* copy = document->CreateCopy();
    // Grows by one, as the placed document and the document being copied are the same and share
    // one copy.
    EXPECT_EQ(CQuorinDocumentsContainer::GetInstance()->GetDocumentCount(), documents + 1);
    CQuorinDocumentInstance* copiedSelf = copy->GetDocumentInstance(1);
    ASSERT_NE(copiedSelf, nullptr);
    // The cycle is rebuilt inside the copy. An instance that still pointed to the original would
    // tie the two documents together.
    EXPECT_EQ(copiedSelf->GetDocument(), copy);

    // The relink of the placed document (itself) runs once: the root's transform and the
    // instance's (which it got when it was copied) are copied once each, and their copies
    // are not copied again.
    const CQuorinTransform* original = root->GetTransform();
    // Counted after CreateCopy, which gave the instance its transform in this document. A count
    // from before it would make the growth 3 instead of 2.
    const int transforms = document->GetEntityCount(eQuorinTypeTransform);
    // Source and target are the same document, yet the transforms are still copied. Already
    // belonging to the target is no reason for a relink to skip an entity.
    EXPECT_TRUE(document->RelinkReferences(document, eQuorinTypeTransform));
    EXPECT_NE(root->GetTransform(), original);
    // The two replaced transforms remain in the count beside their copies, so it rises by two and
    // does not stay level.
    EXPECT_EQ(document->GetEntityCount(eQuorinTypeTransform), transforms + 2);
    EXPECT_EQ(root->GetTransform()->GetMatrix(), translation(1, 0, 0));
}

TEST_F(SceneCopyTest, RelinksIntoTwoTargetsGiveTwoCopiesAndIntoOneTargetShareOne)
{
    CQuorinDocument* source = CQuorinDocument::Create(true);
    CQuorinDocument* first = CQuorinDocument::Create(true);
    CQuorinDocument* second = CQuorinDocument::Create(true);
    CQuorin3DObject* object = CQuorin3DObject::Create(source);
    CQuorinMaterial* material = namedMaterial(source, L"m");
    object->SetMaterial(material);

    ASSERT_TRUE(CQuorinSceneNode::RelinkReferencesRecursive(object, first, eQuorinTypeMaterial));
    CQuorinMaterial* inFirst = object->GetMaterial();
    ASSERT_EQ(inFirst->GetOwnerDocument(), first);

    // The first relink left the object using the copy. Setting the original again makes the next
    // relink start from the same source entity, as the memory is looked up by source and target.
    object->SetMaterial(material);
    ASSERT_TRUE(CQuorinSceneNode::RelinkReferencesRecursive(object, second, eQuorinTypeMaterial));
    CQuorinMaterial* inSecond = object->GetMaterial();
    EXPECT_EQ(inSecond->GetOwnerDocument(), second);
    EXPECT_NE(inSecond, inFirst);

    object->SetMaterial(material);
    ASSERT_TRUE(CQuorinSceneNode::RelinkReferencesRecursive(object, first, eQuorinTypeMaterial));
    // The copy made for the first target is found again even though a relink into another target
    // came between, so one source entity can have several remembered copies at once.
    EXPECT_EQ(object->GetMaterial(), inFirst);
    EXPECT_EQ(first->GetEntityCount(eQuorinTypeMaterial), 2); // default + one copy
}

// After the target is cleared, new entities take the old copies' places (same type and
// index); the memory must not hand them out as copies.
TEST_F(SceneCopyTest, AClearedTargetGetsFreshCopies)
{
    CQuorinDocument* source = CQuorinDocument::Create(true);
    CQuorinDocument* target = CQuorinDocument::Create(true);
    CQuorin3DObject* object = CQuorin3DObject::Create(source);
    CQuorinMaterial* material = namedMaterial(source, L"m");
    object->SetMaterial(material);
    CQuorinDocument* placed = CQuorinDocument::Create(true);
    namedGroup(placed, L"placed root", nullptr);
    // Gives the source a placed document, so the test covers remembered document copies as well as
    // remembered materials.
    CQuorinDocumentInstance::Create(source)->SetDocument(placed);

    ASSERT_TRUE(CQuorinSceneNode::RelinkReferencesRecursive(object, target, eQuorinTypeMaterial));
    ASSERT_EQ(object->GetMaterial()->GetOwnerDocument(), target);
    // Saved as a number because the material itself goes away when the target is cleared.
    const int copiedIndex = object->GetMaterial()->GetIndex();
    CQuorinDocument* firstCopy = source->CreateCopy();
    CQuorinDocument* placedCopy = firstCopy->GetDocumentInstance(1)->GetDocument();
    ASSERT_NE(placedCopy, nullptr);

    target->Clear();
    // The default entities come first so that the default material takes its usual place and the
    // next material gets the index the copy had.
    target->CreateDefaultEntities();
    CQuorinMaterial* impostor = namedMaterial(target, L"impostor");
    // A precondition of the test: if the new material had another index, the checks below would
    // pass without trying the mix-up they are meant to catch.
    ASSERT_EQ(impostor->GetIndex(), copiedIndex);
    // The document object stays the same and only its contents change, so a lookup that checked
    // just whether the document still exists would accept it.
    placedCopy->Clear();
    placedCopy->CreateDefaultEntities();
    namedGroup(placedCopy, L"impostor root", nullptr);

    // Points the object back to the source material, since its last one belonged to the cleared
    // target.
    object->SetMaterial(material);
    ASSERT_TRUE(CQuorinSceneNode::RelinkReferencesRecursive(object, target, eQuorinTypeMaterial));
    ASSERT_NE(object->GetMaterial(), nullptr);
    EXPECT_NE(object->GetMaterial(), impostor);
    // The name shows that the new copy was made from the source material and not from whatever now
    // occupies the old index.
    EXPECT_EQ(object->GetMaterial()->GetName(), CQuorinString(L"m"));
    EXPECT_EQ(object->GetMaterial()->GetOwnerDocument(), target);

    CQuorinDocument* secondCopy = source->CreateCopy();
    CQuorinDocument* placedAgain = secondCopy->GetDocumentInstance(1)->GetDocument();
    ASSERT_NE(placedAgain, nullptr);
    // The emptied and refilled document is not used again: the second copy of the source gets a
    // new copy of the placed document, and its root name below confirms the contents.
    EXPECT_NE(placedAgain, placedCopy);
    const auto roots = rootsOf(placedAgain);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->GetName(), CQuorinString(L"placed root"));

    // A process reset leaves nothing remembered.
    quorin::ResetProcessState();
    EXPECT_EQ(CQuorinCopyMemo::Get().GetEntryCount(), 0u);
}

TEST_F(SceneCopyTest, RelinkingADecalMovesTheObjectToACopy)
{
    CQuorinDocument* source = CQuorinDocument::Create(true);
    CQuorinDocument* target = CQuorinDocument::Create(true);
    CQuorinDecal* decal = CQuorinDecal::Create(source);
    decal->SetName(CQuorinString(L"sticker"));
    CQuorin3DObject* a = CQuorin3DObject::Create(source);
    CQuorin3DObject* b = CQuorin3DObject::Create(source);
    a->SetDecal(decal);
    b->SetDecal(decal);
    // The decal's transform and texture coordinates are reached through the object, not the decal.
    // They are filled for a alone, to show that they travel with it.
    a->GetDecalTransform()->SetMatrix(translation(0, 3, 0));
    a->GetDecalTextureCoordinatesTable()->AddCoordinate(0.5, 0.25);

    // The decal bit works alone, unlike the geometry bit. The relink starts at a, so b must be
    // left as it was.
    ASSERT_TRUE(CQuorinSceneNode::RelinkReferencesRecursive(a, target, eQuorinTypeDecal));
    CQuorinDecal* copy = a->GetDecal();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, decal);
    EXPECT_EQ(copy->GetOwnerDocument(), target);
    EXPECT_EQ(copy->GetName(), CQuorinString(L"sticker"));
    EXPECT_TRUE(copy->GetObjectSet().Contains(a->GetOwnID()));
    // Only the relinked object left the old decal.
    EXPECT_FALSE(decal->GetObjectSet().Contains(a->GetOwnID()));
    EXPECT_TRUE(decal->GetObjectSet().Contains(b->GetOwnID()));
    // The object's decal transform and coordinate table must move to the target with their
    // contents. A fresh pair would have the right owner but lose the placement.
    ASSERT_NE(a->GetDecalTransform(), nullptr);
    EXPECT_EQ(a->GetDecalTransform()->GetOwnerDocument(), target);
    EXPECT_EQ(a->GetDecalTransform()->GetMatrix(), translation(0, 3, 0));
    ASSERT_NE(a->GetDecalTextureCoordinatesTable(), nullptr);
    EXPECT_EQ(a->GetDecalTextureCoordinatesTable()->GetOwnerDocument(), target);
    // An exact comparison is fine here, as 0.5 has an exact binary form.
    EXPECT_EQ(a->GetDecalTextureCoordinatesTable()->GetCoordinate(0).u, 0.5);

    // b joins the same copy in that target.
    ASSERT_TRUE(CQuorinSceneNode::RelinkReferencesRecursive(b, target, eQuorinTypeDecal));
    // This is a separate call, so the copy made for a must be remembered between relinks and not
    // just within one.
    EXPECT_EQ(b->GetDecal(), copy);
}

} // namespace
