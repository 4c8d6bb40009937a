/*
 * Exercises the scene graph through its public calls: parent links, placement matrices, shared
 * transforms, deletion, bounding boxes and archives. Tests build a small tree, often with the
 * fixture's Node helper, then either walk it with a visitor that records names and world matrices
 * or ask the nodes for their lists. A document is shown inside another one through an instance
 * node, so a walk crosses from the placing document into the placed one. Archive tests write an
 * entity to memory and read it into a second entity, which needs a version scope that is alive
 * during the read.
 */
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinLightSource.h"
#include "core/QuorinNodeVisitor.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"
#include "core/tests/support/SceneBuilder.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{

using quorin::test::MemoryArchive;
using quorin::test::translation;

// The fixture's document is the default home of new nodes. A test may replace that pointer, and
// Node then builds in the replacement.
class SceneGraphTest : public quorin::test::CoreDocumentTest
{
protected:
    // Builds a named node with a transform of its own and returns it. A null parent leaves the
    // node a root of its document. The transform is made even for an identity placement, so tests
    // can use GetTransform on the result without a null check.
    CQuorinTransformNode* Node(const wchar_t* name, CQuorinSceneNode* parent,
                               const CQuorinMatrix& placement, CQuorinDocument* in = nullptr)
    {
        CQuorinTransformNode* node = CQuorinTransformNode::Create(in ? in : document);
        node->SetName(CQuorinString(name));
        CQuorinSceneNode::SetParent(node, parent);
        // Taken from the node's own document rather than from the fixture's, because the node may
        // live in another document passed as the last argument.
        CQuorinTransform* transform = CQuorinTransform::Create(node->GetOwnerDocument());
        transform->SetMatrix(placement);
        CQuorinSceneNode::SetTransform(transform, node);
        return node;
    }
};

// Uniform scaling about the origin. The matrix is diagonal, so it reads the same by rows and by
// columns. The last 1 keeps offsets from being scaled by it.
CQuorinMatrix Scaling(double s)
{
    return CQuorinMatrix(s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1);
}

// Where the matrix takes the origin: enough to tell the order of a product of placements.
CQuorin3DVertex Origin(const CQuorinMatrix& m)
{
    // Elements are addressed as (row, column), and the offset sits in the last column, which is
    // where the column vector (0, 0, 0, 1) ends up.
    return {m(0, 3), m(1, 3), m(2, 3)};
}

// One recorded step of a walk.
struct Visit
{
    std::wstring name;
    // Held by value, since the visitor is handed a pointer and the tests look at the matrix after
    // the walk has ended.
    CQuorinMatrix world;
};

// Keeps the visits in the order in which the walk makes them, so a test can check order, repeats
// and omissions with one comparison of names.
class RecordingVisitor : public CQuorinNodeVisitor
{
public:
    // Dereferences the matrix without a check, so the walk has to pass one for each node.
    void Visit(CQuorinSceneNode* node, const CQuorinMatrix* world) override
    {
        visits.push_back({node->GetName().GetStdWString(), *world});
    }
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        for (const auto& visit : visits)
            names.push_back(visit.name);
        return names;
    }
    // The leading :: is needed because inside this class the plain name Visit means the method,
    // not the struct.
    std::vector<::Visit> visits;
};

// Runs one tree, root with the children arm and leg and hand below arm, through several changes. A
// hidden or deleted node drops out together with its subtree, while its siblings stay.
TEST_F(SceneGraphTest, WalkAccumulatesPlacementsAndSkipsHiddenAndDeletedSubtrees)
{
    struct Case
    {
        const char* label;
        // A plain function pointer is enough because the lambdas in the table capture nothing. It
        // gets the nodes as arguments since they are created anew for each case.
        void (*change)(CQuorinSceneNode* root, CQuorinSceneNode* arm, CQuorinSceneNode* hand);
        std::vector<std::wstring> visited;
    };
    const Case cases[] = {
        {"all shown",
         [](CQuorinSceneNode*, CQuorinSceneNode*, CQuorinSceneNode*) {},
         {L"root", L"arm", L"hand", L"leg"}},
        {"arm hidden",
         [](CQuorinSceneNode*, CQuorinSceneNode* arm, CQuorinSceneNode*) { arm->SetHidden(true); },
         {L"root", L"leg"}},
        {"arm deleted",
         [](CQuorinSceneNode*, CQuorinSceneNode* arm, CQuorinSceneNode*) { arm->SetDeleted(true); },
         {L"root", L"leg"}},
        {"hand hidden",
         [](CQuorinSceneNode*, CQuorinSceneNode*, CQuorinSceneNode* hand)
         { hand->SetHidden(true); },
         {L"root", L"arm", L"leg"}},
        {"root hidden, children shown",
         [](CQuorinSceneNode* root, CQuorinSceneNode*, CQuorinSceneNode*)
         { root->SetHidden(true); },
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A fresh document per case keeps nodes and hidden or deleted flags of the previous case
        // out of this walk. Node picks it up through the fixture's pointer.
        document = CQuorinDocument::Create(true);
        CQuorinSceneNode* root = Node(L"root", nullptr, translation(1, 0, 0));
        CQuorinSceneNode* arm = Node(L"arm", root, Scaling(2));
        CQuorinSceneNode* hand = Node(L"hand", arm, translation(0, 1, 0));
        Node(L"leg", root, translation(0, 0, 3));
        c.change(root, arm, hand);

        RecordingVisitor visitor;
        document->Accept(visitor, translation(0, 0, 100));
        EXPECT_EQ(visitor.Names(), c.visited);
        for (const auto& visit : visitor.visits)
        {
            // Cases that leave hand out check nothing here. Traced for the others: the origin goes
            // to (0, 1, 0) by hand, (0, 2, 0) by arm, (1, 2, 0) by root and (1, 2, 100) by the
            // caller's matrix. Multiplied the other way round it would end at (2, 1, 200).
            if (visit.name != L"hand")
                continue;
            // caller's matrix, then root, arm and hand, the outermost leftmost
            EXPECT_EQ(Origin(visit.world), CQuorin3DVertex(1, 2, 100));
            // GetWorldMatrix knows nothing of the matrix given to Accept, so that one is put in
            // front on the left.
            EXPECT_EQ(visit.world, translation(0, 0, 100) * hand->GetWorldMatrix());
        }
    }
}

// A transform that differs from identity by no more than about 1e-9 is treated as identity: the
// walk hands on the given matrix instead of forming a product.
TEST_F(SceneGraphTest, NearIdentityTransformPassesTheMatrixOnUnchanged)
{
    CQuorinMatrix almost;
    // Had the product been formed, entry (0, 1) would be 3 * 1e-10 = 3e-10 and entry (2, 3) would
    // be 3 * -1e-9 = -3e-9, where the given matrix has 0.
    almost(0, 1) = 1e-10;
    almost(2, 3) = -1e-9;
    Node(L"near", nullptr, almost);
    RecordingVisitor visitor;
    const CQuorinMatrix given = Scaling(3);
    document->Accept(visitor, given);
    ASSERT_EQ(visitor.visits.size(), 1u);
    EXPECT_EQ(visitor.visits[0].world, given);
    // Compares the raw numbers one by one with exact equality, so the result does not depend on
    // how the matrix class itself compares.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(visitor.visits[0].world.GetValues()[i], given.GetValues()[i]);
}

// Both instances point to the same part document, and its single node is reported once under each
// of them. The instance comes first, then the content it places.
TEST_F(SceneGraphTest, DocumentPlacedTwiceIsWalkedOncePerInstanceWithItsPlacement)
{
    CQuorinDocument* part = CQuorinDocument::Create(true);
    Node(L"bolt", nullptr, translation(0, 0, 5), part);
    CQuorinDocument* assembly = CQuorinDocument::Create(true);
    for (double x : {10.0, 20.0})
    {
        // No parent is set, so both instances are roots of the assembly and are walked in the
        // order of creation.
        CQuorinDocumentInstance* instance = CQuorinDocumentInstance::Create(assembly);
        instance->SetName(CQuorinString(x == 10.0 ? L"first" : L"second"));
        CQuorinTransform* transform = CQuorinTransform::Create(assembly);
        transform->SetMatrix(translation(x, 0, 0));
        CQuorinSceneNode::SetTransform(transform, instance);
        instance->SetDocument(part);
    }
    RecordingVisitor visitor;
    assembly->Accept(visitor, CQuorinMatrix());
    // An ASSERT, because the lines below index up to visits[3]. The bolt's offset (0, 0, 5) is
    // added to that of its instance, giving (10, 0, 5) and then (20, 0, 5).
    ASSERT_EQ(visitor.Names(), (std::vector<std::wstring>{L"first", L"bolt", L"second", L"bolt"}));
    EXPECT_EQ(Origin(visitor.visits[1].world), CQuorin3DVertex(10, 0, 5));
    EXPECT_EQ(Origin(visitor.visits[3].world), CQuorin3DVertex(20, 0, 5));

    // The path of a placed node runs through the first instance into the placing document.
    CQuorinSceneNode* bolt = part->GetTransformNode(1);
    std::vector<CQuorinSceneNode*> path;
    bolt->GetPathFromRoot(path);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[1], bolt);
    EXPECT_EQ(path[0]->GetOwnerDocument(), assembly);
}

// Here the main result is that each call returns at all. The structure holds two loops: a and b
// list each other as children, and the document contains an instance of itself.
TEST_F(SceneGraphTest, CyclicInputEndsEveryWalk)
{
    // A document placed inside itself, and a child list that loops (as data read from
    // elsewhere may hold: AddChild does not check).
    CQuorinSceneNode* a = Node(L"a", nullptr, translation(1, 0, 0));
    CQuorinSceneNode* b = Node(L"b", a, translation(0, 1, 0));
    b->AddChild(a);
    CQuorinDocumentInstance* self = CQuorinDocumentInstance::Create(document);
    self->SetName(CQuorinString(L"self"));
    self->SetDocument(document);
    // Linked last, so b lists a before self. The walk goes a, b, passes over a as already entered,
    // and then reaches self.
    CQuorinSceneNode::SetParent(self, b);

    RecordingVisitor visitor;
    document->Accept(visitor, CQuorinMatrix());
    // Each name appears once: entering self does not start a second round through the document
    // that is already being walked.
    EXPECT_EQ(visitor.Names(), (std::vector<std::wstring>{L"a", L"b", L"self"}));

    std::vector<CQuorinSceneNode*> descendants;
    a->GetDescendants(descendants);
    // The loop leads back to a, yet a is not listed as its own descendant.
    EXPECT_EQ(descendants, (std::vector<CQuorinSceneNode*>{b, self}));

    std::vector<CQuorinSceneNode*> path;
    self->GetPathFromRoot(path);
    // Only the end of the path is fixed here, because above self the route runs through a document
    // that contains itself.
    EXPECT_FALSE(path.empty());
    EXPECT_EQ(path.back(), self);

    CQuorinBoundingBoxList boxes;
    document->GetBoundingBoxes(boxes, 0);
    // No node here has geometry, so an empty list is the right answer once the call has returned.
    EXPECT_TRUE(boxes.empty());
    // There is nothing to compare afterwards; the call passes by coming back.
    document->UpdateNormals(true);
}

// SetParent returns the ID of the parent the node has after the call. A refused call therefore
// returns the old parent's ID, which is null for a root, and leaves the tree as it was.
TEST_F(SceneGraphTest, SetParentRefusesToMakeANodeItsOwnAncestor)
{
    CQuorinSceneNode* top = Node(L"top", nullptr, CQuorinMatrix());
    CQuorinSceneNode* middle = Node(L"middle", top, CQuorinMatrix());
    CQuorinSceneNode* bottom = Node(L"bottom", middle, CQuorinMatrix());

    // top is a root and stays one, so the answer is the null ID.
    EXPECT_EQ(CQuorinSceneNode::SetParent(top, bottom), CQuorinID());
    // A node cannot be its own parent either. middle stays under top, and top's ID comes back.
    EXPECT_EQ(CQuorinSceneNode::SetParent(middle, middle), top->GetID());
    std::vector<CQuorinSceneNode*> children;
    top->GetChildren(children);
    EXPECT_EQ(children, std::vector<CQuorinSceneNode*>{middle});
    EXPECT_TRUE(top->GetParentID().IsNull());

    // Moving a subtree elsewhere is fine, and leaves the old parent's list.
    EXPECT_EQ(CQuorinSceneNode::SetParent(bottom, top), top->GetID());
    // Emptied so that the entry from the earlier call cannot be mistaken for a child of middle.
    children.clear();
    middle->GetChildren(children);
    EXPECT_TRUE(children.empty());
    std::vector<CQuorinSceneNode*> descendants;
    top->GetDescendants(descendants);
    // bottom joins the end of top's child list, behind middle.
    EXPECT_EQ(descendants, (std::vector<CQuorinSceneNode*>{middle, bottom}));

    // A deep chain is built in linear time (each new node used to walk up the whole chain)
    // and still refuses to close on itself.
    std::vector<CQuorinSceneNode*> chain{CQuorinTransformNode::Create(document)};
    // Climbing from each new parent to the top would add up to 1 + 2 + ... + 19999 = 199,990,000
    // steps, enough to show in the run time of the test.
    for (int depth = 1; depth < 20000; ++depth)
    {
        chain.push_back(CQuorinTransformNode::Create(document));
        // The new node is already at the back of the vector, so its parent is the one before it,
        // at size - 2.
        CQuorinSceneNode::SetParent(chain.back(), chain[chain.size() - 2]);
    }
    // The first node is an ancestor of the last, so this would close the chain into a ring. It has
    // no parent to report, hence the null ID.
    EXPECT_TRUE(CQuorinSceneNode::SetParent(chain.front(), chain.back()).IsNull());
    std::vector<CQuorinSceneNode*> path;
    chain.back()->GetPathFromRoot(path);
    // The path starts at the root and ends at the node asked, which is the order in which the
    // chain was filled. It also shows that the refused call changed no link.
    EXPECT_EQ(path, chain);
}

// Fixes the exact order, which is neither plain depth-first nor level by level.
TEST_F(SceneGraphTest, DescendantsListChildrenBeforeGrandchildren)
{
    CQuorinSceneNode* root = Node(L"root", nullptr, CQuorinMatrix());
    CQuorinSceneNode* a = Node(L"a", root, CQuorinMatrix());
    CQuorinSceneNode* b = Node(L"b", root, CQuorinMatrix());
    CQuorinSceneNode* a1 = Node(L"a1", a, CQuorinMatrix());
    CQuorinSceneNode* a2 = Node(L"a2", a, CQuorinMatrix());
    CQuorinSceneNode* b1 = Node(L"b1", b, CQuorinMatrix());
    CQuorinSceneNode* a11 = Node(L"a11", a1, CQuorinMatrix());
    std::vector<CQuorinSceneNode*> descendants;
    root->GetDescendants(descendants);
    // A node first lists its direct children and then goes into each of them in turn. root gives
    // a, b; a gives a1, a2; a1 gives a11; only then does b give b1. Level by level, b1 would come
    // before a11.
    EXPECT_EQ(descendants, (std::vector<CQuorinSceneNode*>{a, b, a1, a2, a11, b1}));
}

// One transform may serve several nodes and records their IDs as its users. A transform of the
// default document is a template: attaching it to a node of another document makes a copy there.
TEST_F(SceneGraphTest, SharedTransformCountsItsUsersAndDefaultDocumentTransformsAreCopied)
{
    CQuorinTransform* shared = CQuorinTransform::Create(document);
    CQuorinSceneNode* first = CQuorinTransformNode::Create(document);
    CQuorinSceneNode* second = CQuorinTransformNode::Create(document);
    CQuorinSceneNode::SetTransform(shared, first);
    CQuorinSceneNode::SetTransform(shared, second);
    EXPECT_EQ(shared->GetUserCount(), 2);
    EXPECT_EQ(shared->GetUserSet().GetCount(), 2u);
    // A null transform detaches the node and takes it out of the user set. The second node keeps
    // the transform.
    CQuorinSceneNode::SetTransform(nullptr, first);
    EXPECT_EQ(shared->GetUserCount(), 1);
    EXPECT_FALSE(shared->GetUserSet().Contains(first->GetID()));
    EXPECT_EQ(first->GetTransform(), nullptr);
    EXPECT_EQ(second->GetTransform(), shared);

    // This document comes from the container, not from the fixture, which is what makes the next
    // SetTransform copy.
    CQuorinDocument* defaults = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    CQuorinTransform* common = CQuorinTransform::Create(defaults);
    common->SetName(CQuorinString(L"common"));
    common->SetMatrix(translation(4, 5, 6));
    CQuorinSceneNode::SetTransform(common, first);
    CQuorinTransform* attached = first->GetTransform();
    ASSERT_NE(attached, nullptr);
    // The node holds another object, with the same name and matrix but owned by the node's
    // document.
    EXPECT_NE(attached, common);
    EXPECT_EQ(attached->GetOwnerDocument(), document);
    EXPECT_EQ(attached->GetName(), CQuorinString(L"common"));
    EXPECT_EQ(attached->GetMatrix(), translation(4, 5, 6));
    // The user is counted on the copy. The template gains none, so later changes of the node's
    // links do not touch it.
    EXPECT_EQ(attached->GetUserCount(), 1);
    EXPECT_EQ(common->GetUserCount(), 0);
    EXPECT_TRUE(common->GetUserSet().IsEmpty());

    // Inside the default document the transform itself is attached.
    CQuorinSceneNode* local = CQuorinTransformNode::Create(defaults);
    CQuorinSceneNode::SetTransform(common, local);
    EXPECT_EQ(local->GetTransform(), common);
}

TEST_F(SceneGraphTest, SetMatrixTakesColumnsFirst)
{
    // Four columns of four numbers each. The last column is the offset, so 7, 8, 9 at places 12 to
    // 14 become translation(7, 8, 9). Read as rows, they would land in the bottom row instead.
    const double columns[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    transform->SetMatrix(columns);
    EXPECT_EQ(transform->GetMatrix(), translation(7, 8, 9));
}

// Deletion spreads to whatever loses its last live user, and restoring the same node undoes it
// down the tree.
TEST_F(SceneGraphTest, DeletingANodeDeletesWhatOnlyItKeptAliveAndRestoringBringsItBack)
{
    CQuorinSceneNode* parent = Node(L"parent", nullptr, CQuorinMatrix());
    CQuorinSceneNode* child = Node(L"child", parent, CQuorinMatrix());
    CQuorinSceneNode* grandchild = Node(L"grandchild", child, CQuorinMatrix());
    // own has one user, the parent. The child's transform gets a second user below, and this
    // decides which of the two survives.
    CQuorinTransform* own = parent->GetTransform();
    CQuorinTransform* shared = child->GetTransform();
    CQuorinSceneNode* other = CQuorinTransformNode::Create(document);
    CQuorinSceneNode::SetTransform(shared, other);

    parent->SetDeleted(true);
    EXPECT_TRUE(own->IsDeleted());
    EXPECT_TRUE(child->IsDeleted());
    EXPECT_TRUE(grandchild->IsDeleted());
    // Reached in steps: parent takes child along, child takes grandchild, and grandchild takes its
    // transform.
    EXPECT_TRUE(grandchild->GetTransform()->IsDeleted());
    EXPECT_FALSE(shared->IsDeleted()); // the other node still keeps it

    // One call on the top node brings back child, grandchild and own. shared was not deleted at
    // any point and must stay that way.
    parent->SetDeleted(false);
    // The list type is spelled out because the compiler cannot deduce one common type from
    // pointers to different classes.
    for (CQuorinEntity* entity :
         std::initializer_list<CQuorinEntity*>{own, child, grandchild, shared})
        EXPECT_FALSE(entity->IsDeleted());
}

// Live instances keep the roots of the document they place alive, across the border between the
// two documents.
TEST_F(SceneGraphTest, DeletingTheLastInstanceOfADocumentDeletesItsRoots)
{
    CQuorinDocument* part = CQuorinDocument::Create(true);
    CQuorinSceneNode* root = Node(L"root", nullptr, CQuorinMatrix(), part);
    CQuorinDocumentInstance* first = CQuorinDocumentInstance::Create(document);
    CQuorinDocumentInstance* second = CQuorinDocumentInstance::Create(document);
    first->SetDocument(part);
    second->SetDocument(part);

    // second still places the document, so its root stays.
    first->SetDeleted(true);
    EXPECT_FALSE(root->IsDeleted());
    second->SetDeleted(true);
    EXPECT_TRUE(root->IsDeleted());
    // The root went because its last user did, not through a call on it, and it reports that.
    // Restoring second is enough to bring it back, although first stays deleted.
    EXPECT_TRUE(root->IsAutoDeleted());
    second->SetDeleted(false);
    EXPECT_FALSE(root->IsDeleted());
}

// The name is derived from the kind number. A new transform node reads as Transform before any
// kind is set, and 7, which matches none of the other rows, falls back to Node.
TEST_F(SceneGraphTest, TypeNameFollowsTheNodeKind)
{
    const std::pair<int, const wchar_t*> kinds[] = {
        {2, L"Transform"}, {0, L"Part"}, {1, L"Assembly"}, {7, L"Node"}};
    CQuorinSceneNode* node = CQuorinTransformNode::Create(document);
    EXPECT_EQ(node->GetTypeName(), CQuorinString(L"Transform"));
    for (const auto& [kind, name] : kinds)
    {
        node->SetNodeKind(kind);
        EXPECT_EQ(node->GetTypeName(), CQuorinString(name));
    }
    // An instance answers Assembly with no kind set by the test.
    EXPECT_EQ(CQuorinDocumentInstance::Create(document)->GetTypeName(), CQuorinString(L"Assembly"));
}

// A geometry of the given points, all used by one polygon.
CQuorinGeometry* PointsGeometry(CQuorinDocument* document,
                                const std::vector<CQuorin3DVertex>& points)
{
    CQuorinGeometry* geometry = CQuorinGeometry::Create(document);
    CQuorinVerticiesTable* vertices = CQuorinVerticiesTable::Create(document);
    CQuorinPolygonsTable* polygons = CQuorinPolygonsTable::Create(document);
    // The polygon uses the indices that AddVector hands back, so it does not rely on how the table
    // numbers its entries.
    std::vector<int> indices;
    for (const CQuorin3DVertex& point : points)
        indices.push_back(vertices->AddVector(point));
    // Naming each point in the polygon matters, since a vertex that no polygon uses need not count
    // as part of the shape.
    polygons->AddPolygon(indices.data(), static_cast<int>(indices.size()), 0, 0, 0);
    geometry->SetVerticiesTable(vertices);
    geometry->SetPolygonsTable(polygons);
    return geometry;
}

// Boxes are returned in world position: the geometry's own box is moved by each placement between
// the object and the root.
TEST_F(SceneGraphTest, BoundingBoxesArePlacedByEveryTransformAbove)
{
    CQuorinSceneNode* root = Node(L"root", nullptr, translation(10, 0, 0));
    CQuorinSceneNode* group = Node(L"group", root, Scaling(2));
    CQuorin3DObject* object = CQuorin3DObject::Create(document);
    CQuorinSceneNode::SetParent(object, group);
    // The own box runs from (0, 0, 0) to (1, 1, 1). group doubles it to (2, 2, 2), and root then
    // shifts x by 10, giving (10, 0, 0) to (12, 2, 2).
    object->SetGeometry(PointsGeometry(document, {{0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}}));
    CQuorin3DObject* point = CQuorin3DObject::Create(document);
    CQuorinSceneNode::SetParent(point, group);
    // Three equal points span no extent in any direction, so this object adds no box and the count
    // below is 2, not 3.
    point->SetGeometry(PointsGeometry(document, {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}));
    // A flat box still has extent.
    CQuorin3DObject* flat = CQuorin3DObject::Create(document);
    CQuorinSceneNode::SetParent(flat, root);
    // Extends in y alone, which is enough. It hangs directly under root, so it is shifted but not
    // doubled and its maximum is (10, 1, 0).
    flat->SetGeometry(PointsGeometry(document, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}));

    CQuorinBoundingBoxList boxes;
    document->GetBoundingBoxes(boxes, 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].IsValid());
    EXPECT_EQ(boxes[0].GetMin(), CQuorin3DVertex(10, 0, 0));
    EXPECT_EQ(boxes[0].GetMax(), CQuorin3DVertex(12, 2, 2));
    // The two corners checked fit a numbering by bits: bit 0 picks the larger x, bit 1 the larger
    // y and bit 2 the larger z. Corner 1 is then (12, 0, 0) and corner 6, which is 4 + 2, is (10,
    // 2, 2).
    EXPECT_EQ(boxes[0].GetCorners()[1], CQuorin3DVertex(12, 0, 0));
    EXPECT_EQ(boxes[0].GetCorners()[6], CQuorin3DVertex(10, 2, 2));
    EXPECT_EQ(boxes[1].GetMax(), CQuorin3DVertex(10, 1, 0));
    // The geometry keeps its own box, unplaced.
    EXPECT_EQ(object->GetGeometry()->GetCachedBoundingBox().GetMax(), CQuorin3DVertex(1, 1, 1));

    boxes.clear();
    // The second argument names a type to leave out; the 0 above left out none. With 3D objects
    // masked, no box remains.
    document->GetBoundingBoxes(boxes, eQuorinType3DObject);
    EXPECT_TRUE(boxes.empty());

    // Hiding group removes the doubled object, while flat sits under root and is still reported.
    group->SetHidden(true);
    document->GetBoundingBoxes(boxes, 0);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(SceneGraphTest, InstanceReportsThePlacedDocumentsBoxesUnlessMasked)
{
    CQuorinDocument* part = CQuorinDocument::Create(true);
    CQuorin3DObject* object = CQuorin3DObject::Create(part);
    object->SetGeometry(PointsGeometry(part, {{0, 0, 0}, {1, 1, 1}}));
    // Puts the instance one level below a root, so the type mask has to be applied inside the tree
    // as well.
    CQuorinSceneNode* holder = Node(L"holder", nullptr, CQuorinMatrix());
    CQuorinDocumentInstance* instance = CQuorinDocumentInstance::Create(document);
    CQuorinSceneNode::SetParent(instance, holder);
    CQuorinTransform* placement = CQuorinTransform::Create(document);
    placement->SetMatrix(translation(0, 0, 7));
    CQuorinSceneNode::SetTransform(placement, instance);
    instance->SetDocument(part);

    CQuorinBoundingBoxList boxes;
    document->GetBoundingBoxes(boxes, 0);
    ASSERT_EQ(boxes.size(), 1u);
    // The part's box starts at the origin and is moved by the instance's placement to z = 7.
    EXPECT_EQ(boxes[0].GetMin(), CQuorin3DVertex(0, 0, 7));
    boxes.clear();
    // The object itself is not of the masked type, but it is reached through the instance and so
    // drops out with it.
    document->GetBoundingBoxes(boxes, eQuorinTypeDocumentInstance);
    EXPECT_TRUE(boxes.empty());
}

// Geometry and texture coordinates live as long as some live object links to them. The object's ID
// in the target's user set is that link seen from the other end.
TEST_F(SceneGraphTest, ThreeDObjectLinksKeepTheirTargetsAlive)
{
    CQuorin3DObject* object = CQuorin3DObject::Create(document);
    CQuorinGeometry* geometry = CQuorinGeometry::Create(document);
    CQuorinTextureCoordinatesTable* first = CQuorinTextureCoordinatesTable::Create(document);
    CQuorinTextureCoordinatesTable* second = CQuorinTextureCoordinatesTable::Create(document);
    object->SetGeometry(geometry);
    EXPECT_TRUE(geometry->GetUserSet().Contains(object->GetID()));
    object->SetTextureCoordinatesTable(first);
    object->SetTextureCoordinatesTable(second);
    EXPECT_TRUE(first->IsDeleted()); // let go, and nothing else kept it
    EXPECT_EQ(object->GetTextureCoordinatesTable(), second);

    // Deleting the object takes both current targets with it, and restoring it brings both back.
    object->SetDeleted(true);
    EXPECT_TRUE(geometry->IsDeleted());
    EXPECT_TRUE(second->IsDeleted());
    object->SetDeleted(false);
    EXPECT_FALSE(geometry->IsDeleted());
    EXPECT_FALSE(second->IsDeleted());

    object->SetGeometry(nullptr);
    EXPECT_TRUE(geometry->GetUserSet().IsEmpty());
    EXPECT_EQ(object->GetGeometry(), nullptr);

    CQuorin3DObject* copy = CQuorin3DObject::Create(document);
    object->SetGeometry(geometry);
    // CopyFrom copies the links, not the things linked to. Both objects then share one geometry,
    // whose user set grows to 2.
    copy->CopyFrom(*object);
    EXPECT_EQ(copy->GetGeometry(), geometry);
    EXPECT_EQ(copy->GetTextureCoordinatesTable(), second);
    EXPECT_EQ(copy->GetName(), object->GetName());
    EXPECT_EQ(geometry->GetUserSet().GetCount(), 2u);
}

// The fields that older versions lack are tried on both sides of each threshold in
// QuorinArchiveFormTest.cpp; here the current version keeps every link and flag.
TEST_F(SceneGraphTest, NodeArchiveKeepsLinksAndFlags)
{
    CQuorinSceneNode* parent = Node(L"parent", nullptr, CQuorinMatrix());
    CQuorinTransformNode* node = Node(L"node", parent, translation(1, 2, 3));
    Node(L"child", node, CQuorinMatrix());
    // The local matrix is separate from the transform attached by Node. Scaling(5) must come back
    // from the node itself, while translation(1, 2, 3) stays with the transform, which is stored
    // as a link.
    node->SetLocalMatrix(Scaling(5));
    node->SetNodeKind(0);
    node->SetHidden(true);
    node->SetReserved(true);
    // One flag is false among true ones, so a read that set each flag to the same value would be
    // noticed.
    node->SetHideGeometry(false);

    MemoryArchive archive;
    ASSERT_TRUE(node->Write(archive));
    // Has to be a named variable: an unnamed one would end with this statement, before Read needs
    // the version.
    const CQuorinReadArchiveVersionScope readVersion(kQuorinArchiveVersion);
    CQuorinTransformNode* back = CQuorinTransformNode::Create(document);
    ASSERT_TRUE(back->Read(archive));
    // Catches a Read that succeeds but consumes less than Write produced.
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_TRUE(back->IsHidden());
    EXPECT_TRUE(back->IsReserved());
    EXPECT_FALSE(back->GetHideGeometry());
    EXPECT_EQ(back->GetNodeKind(), 0);
    EXPECT_EQ(back->GetMatrixCopy(), Scaling(5));
    ASSERT_EQ(back->GetChildIDs().size(), 1u);
    EXPECT_FALSE(back->GetChildIDs()[0].IsOwnerDeleted());
    EXPECT_FALSE(back->GetTransformID().IsOwnerDeleted());
    EXPECT_EQ(back->GetTransformID().GetIndex(), node->GetTransformID().GetIndex());
}

TEST_F(SceneGraphTest, TransformArchiveKeepsBothMatricesAndItsUsers)
{
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    transform->SetMatrix(translation(1, 2, 3));
    transform->SetSecondMatrix(Scaling(4));
    CQuorinSceneNode::SetTransform(transform, CQuorinTransformNode::Create(document));

    MemoryArchive archive;
    ASSERT_TRUE(transform->Write(archive));
    const CQuorinReadArchiveVersionScope readVersion(kQuorinArchiveVersion);
    CQuorinTransform* back = CQuorinTransform::Create(document);
    ASSERT_TRUE(back->Read(archive));
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_EQ(back->GetMatrix(), translation(1, 2, 3));
    EXPECT_EQ(back->GetSecondMatrix(), Scaling(4));
    // No node was ever attached to the object read back, so this user can only have come from the
    // archive.
    EXPECT_EQ(back->GetUserCount(), 1);
    EXPECT_EQ(back->GetUserSet().GetCount(), 1u);
}

// The version of the archive being read only exists inside a scope: reading without one is an
// error instead of a silent version 0, and nested scopes give the outer version back, also
// when the inner one ends with an exception.
TEST_F(SceneGraphTest, ReadingNeedsAnArchiveVersionInScope)
{
    CQuorinDocumentsContainer* container = CQuorinDocumentsContainer::GetInstance();
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    transform->SetSecondMatrix(Scaling(4));
    MemoryArchive archive;
    ASSERT_TRUE(transform->Write(archive));

    EXPECT_FALSE(container->HasReadArchiveVersion());
    // The archive holds good data here; the missing scope alone makes the read throw.
    EXPECT_THROW(CQuorinTransform::Create(document)->Read(archive), std::logic_error);
    {
        const CQuorinReadArchiveVersionScope outer(10008);
        {
            const CQuorinReadArchiveVersionScope inner(kQuorinArchiveVersion);
            // The failed attempt above may have moved the read position, so the next read starts
            // again from the beginning.
            archive.rewind();
            CQuorinTransform* back = CQuorinTransform::Create(document);
            ASSERT_TRUE(back->Read(archive));
            EXPECT_TRUE(archive.fullyRead());
            EXPECT_EQ(back->GetSecondMatrix(), Scaling(4));
        }
        // Leaving the inner block has put the outer scope's version back in force.
        EXPECT_EQ(container->GetReadArchiveVersion(), 10008);
        try
        {
            const CQuorinReadArchiveVersionScope failing(10000);
            // Unwinding the stack ends the failing scope before the handler runs, so 10008 must be
            // back afterwards and not 10000.
            throw std::runtime_error("reading failed");
        }
        catch (const std::runtime_error&)
        {
        }
        EXPECT_EQ(container->GetReadArchiveVersion(), 10008);
    }
    EXPECT_FALSE(container->HasReadArchiveVersion());
    EXPECT_THROW(container->GetReadArchiveVersion(), std::logic_error);
}

TEST_F(SceneGraphTest, ThreeDObjectAndInstanceArchivesKeepTheirLinks)
{
    CQuorinDocumentsContainer* container = CQuorinDocumentsContainer::GetInstance();
    const CQuorinReadArchiveVersionScope readVersion(kQuorinArchiveVersion);
    CQuorin3DObject* object = CQuorin3DObject::Create(document);
    object->SetGeometry(CQuorinGeometry::Create(document));
    object->SetTextureCoordinatesTable(CQuorinTextureCoordinatesTable::Create(document));
    MemoryArchive archive;
    ASSERT_TRUE(object->Write(archive));
    CQuorin3DObject* back = CQuorin3DObject::Create(document);
    ASSERT_TRUE(back->Read(archive));
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_EQ(back->GetGeometryID().GetIndex(), object->GetGeometryID().GetIndex());
    EXPECT_EQ(back->GetTextureCoordinatesTableID().GetType(), eQuorinTypeTextureCoordinatesTable);
    EXPECT_FALSE(back->GetGeometryID().IsOwnerDeleted());
    // No material was set, and the empty link has to come back as an empty link.
    EXPECT_TRUE(back->GetMaterialID().IsNull());

    // A placed document read back is mapped to a fresh UUID: no document of this process,
    // so the instance places nothing and the walk skips it.
    CQuorinDocument* part = CQuorinDocument::Create(true);
    // Gives the part something to visit, so that a placed document would show up as a second visit
    // below.
    Node(L"inside", nullptr, CQuorinMatrix(), part);
    CQuorinDocumentInstance* instance = CQuorinDocumentInstance::Create(document);
    instance->SetDocument(part);
    MemoryArchive instanceArchive;
    ASSERT_TRUE(instance->Write(instanceArchive));
    CQuorinDocumentInstance* read = CQuorinDocumentInstance::Create(document);
    ASSERT_TRUE(read->Read(instanceArchive));
    EXPECT_TRUE(instanceArchive.fullyRead());
    // Asking the container again for the same UUID has to give the value that Read got, so the
    // mapping is stable while the scope lasts.
    EXPECT_EQ(read->GetDocumentUUID(), container->MapReadUUID(part->GetUUID()));
    EXPECT_EQ(read->GetDocument(), nullptr);
    RecordingVisitor visitor;
    read->Accept(visitor, CQuorinMatrix());
    // The single visit is the instance itself. It would be 2 if the part were still placed.
    EXPECT_EQ(visitor.visits.size(), 1u);
}

} // namespace
