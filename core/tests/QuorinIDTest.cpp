/*
 * Tests how entity references stay consistent on both sides: an ID can cache the entity it points
 * at, and that entity lists the ID as a referrer and counts those whose owner is not deleted. The
 * count drives the automatic deletion and return of shared targets, so the tests follow it through
 * copying, moving, assigning, destroying and clearing. IDs read from an archive start out
 * unresolved and carry a mapped document UUID, which is why some tests first set up a document
 * under that UUID. The last test runs random operations and checks both sides after each step.
 */
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinIDSet.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"
#include "support/UuidSource.h"

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace
{

using quorin::test::MemoryArchive;

class IDTest : public quorin::test::CoreDocumentTest
{
protected:
    // Compares addresses, not values, so a different ID with the same key does not count. Passing
    // true also brings in the entity's own ID, which the calls with false leave out.
    bool isReferrer(const CQuorinEntity* entity, const CQuorinID* id)
    {
        std::vector<CQuorinID*> ids;
        entity->GetReferencingIDs(ids, true);
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // A live reference that keeps the entity alive.
    std::unique_ptr<CQuorinID> owningLink(const CQuorinEntity* entity)
    {
        // An ID built from another one starts with its owner marked deleted and so keeps nothing
        // alive; clearing the flag is what adds it to the entity's owning count. The heap object
        // keeps one address while the unique_ptr itself is moved around, and destroying it takes
        // the reference away.
        auto id = std::make_unique<CQuorinID>(entity->GetID());
        id->SetOwnerDeleted(false);
        return id;
    }

    // What an archive loader does: the document read under a stored UUID is made under the
    // fresh UUID that the read map gives for it, so IDs read from the archive resolve into it.
    static CQuorinDocument* documentReadAs(const CQuorinUUID& stored)
    {
        CQuorinUUID mapped = CQuorinDocumentsContainer::GetInstance()->MapReadUUID(stored);
        bool handedOut = false;
        // The first UUID requested is the mapped one and later requests come from the ordinary
        // sequence, so two draws while the document is being made do not both get the mapped
        // value.
        support::set_uuid_source(
            [&handedOut, mapped, next = support::sequential_uuid_source(1000)]() mutable
            {
                if (handedOut)
                    return next();
                handedOut = true;
                return mapped.GetBytes();
            });
        CQuorinDocument* read = CQuorinDocument::Create(true);
        // The source above refers to the local handedOut, so it must be replaced before this
        // function returns, or the next UUID request would touch a dead variable.
        support::set_uuid_source(support::sequential_uuid_source(2000));
        return read;
    }
};

// Follows one material through three IDs: link owns it, copy does not, and assigned owns it
// because its flag was cleared before the assignment. The owning count therefore goes to 1, then
// 2, and back to 0 when the block ends.
TEST_F(IDTest, CopiesAreResolvedReferrersAndOwnerDeleted)
{
    CQuorinMaterial* material = CQuorinMaterial::Create(document);
    std::vector<CQuorinID*> before;
    material->GetReferencingIDs(before, false);
    EXPECT_TRUE(before.empty());
    {
        auto link = owningLink(material);
        CQuorinID copy(*link);
        EXPECT_FALSE(link->IsOwnerDeleted());
        EXPECT_TRUE(copy.IsOwnerDeleted());
        EXPECT_EQ(copy.PeekCachedEntity(), material);
        EXPECT_TRUE(isReferrer(material, &copy));
        EXPECT_EQ(material->GetOwningReferrerCount(), 1);

        CQuorinID assigned;
        assigned.SetOwnerDeleted(false);
        assigned = copy;
        EXPECT_FALSE(assigned.IsOwnerDeleted()); // assignment keeps the target's own flag
        EXPECT_EQ(material->GetOwningReferrerCount(), 2);
    }
    std::vector<CQuorinID*> after;
    material->GetReferencingIDs(after, false);
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(material->GetOwningReferrerCount(), 0);
    EXPECT_TRUE(isReferrer(material, &material->GetOwnID()));
}

TEST_F(IDTest, OrderIsTypeThenDocumentThenIndex)
{
    CQuorinDocument* other = CQuorinDocument::Create(true);
    CQuorinDocument* low = document->GetUUID() < other->GetUUID() ? document : other;
    CQuorinDocument* high = low == document ? other : document;
    // Every 3D object sorts before every camera, whatever its document or index.
    CQuorinIDKey objectHigh{eQuorinType3DObject, high->GetUUID(), 900};
    // The camera has the lower document and the lower index, 1 against 900, so only the type can
    // place objectHigh before it. The next key does the same for the document: index 901 is above
    // 900, yet the lower UUID must win.
    CQuorinIDKey cameraLow{eQuorinTypeCamera, low->GetUUID(), 1};
    CQuorinIDKey objectLowDocument{eQuorinType3DObject, low->GetUUID(), 901};
    CQuorinIDKey objectHighDocumentIndex1{eQuorinType3DObject, high->GetUUID(), 1};
    EXPECT_TRUE(objectHigh < cameraLow);
    EXPECT_TRUE(objectLowDocument < objectHigh);
    EXPECT_TRUE(objectHighDocumentIndex1 < objectHigh);
    EXPECT_FALSE(objectHigh < objectHigh);
}

TEST_F(IDTest, ResolutionFailsForUnknownDocumentsIndicesAndTypes)
{
    CQuorinMaterial* material = CQuorinMaterial::Create(document);
    MemoryArchive archive;
    struct Case
    {
        int index;
        std::wstring uuid;
        int type;
    };
    // Each row departs in one field from the index 1, document UUID and type that belong to the
    // material made above.
    const Case cases[] = {
        {1, L"12345678-0000-0000-0000-000000000000", eQuorinTypeMaterial}, // no such document
        {0, document->GetUUID().ToString().GetStdWString(), eQuorinTypeMaterial},
        {2, document->GetUUID().ToString().GetStdWString(), eQuorinTypeMaterial},
        {-1, document->GetUUID().ToString().GetStdWString(), eQuorinTypeMaterial},
        {1, document->GetUUID().ToString().GetStdWString(), 3},
        {1, L"", eQuorinTypeMaterial},
    };
    for (const Case& c : cases)
    {
        // Built without the read map so the UUID is taken as written.
        CQuorinID id = material->GetID();
        archive.values() = {c.index, c.uuid, c.type};
        archive.rewind();
        ASSERT_TRUE(id.Read(archive));
        EXPECT_EQ(id.PeekCachedEntity(), nullptr);
        EXPECT_EQ(id.GetEntity(), nullptr);
    }
}

// Clearing a document treats the two kinds of ID differently. A resolved one is in its target's
// referrer list and is turned into a null reference, while an unresolved one is in no list, so it
// keeps index 1 and merely finds nothing when asked.
TEST_F(IDTest, DestroyedTargetsTurnResolvedIDsIntoNullReferences)
{
    MemoryArchive archive;
    ASSERT_TRUE(CQuorinMaterial::Create(document)->GetID().Write(archive));
    CQuorinDocument* readDocument = documentReadAs(document->GetUUID());
    CQuorinMaterial* material = CQuorinMaterial::Create(readDocument);
    CQuorinID resolved = material->GetID();
    CQuorinID unresolved;
    ASSERT_TRUE(unresolved.Read(archive));
    ASSERT_EQ(unresolved.PeekCachedEntity(), nullptr);
    ASSERT_EQ(unresolved.GetIndex(), 1);
    ASSERT_EQ(unresolved.GetDocumentUUID(), readDocument->GetUUID());

    readDocument->Clear();
    EXPECT_TRUE(resolved.IsNull());
    EXPECT_EQ(resolved.PeekCachedEntity(), nullptr);
    EXPECT_EQ(resolved.GetType(), eQuorinTypeMaterial); // type and UUID stay
    EXPECT_EQ(resolved.GetDocumentUUID(), readDocument->GetUUID());
    EXPECT_EQ(unresolved.GetIndex(), 1);
    EXPECT_EQ(unresolved.GetEntity(), nullptr);
}

TEST_F(IDTest, OwnerDeletedCascade)
{
    CQuorinMaterial* material = CQuorinMaterial::Create(document);
    auto link = owningLink(material);

    link->SetOwnerDeleted(true);
    EXPECT_TRUE(material->IsDeleted());
    EXPECT_TRUE(material->IsAutoDeleted());
    link->SetOwnerDeleted(false);
    EXPECT_FALSE(material->IsDeleted());
    EXPECT_FALSE(material->IsAutoDeleted());

    // An entity deleted explicitly is not restored by a returning owner.
    link->SetOwnerDeleted(true);
    link->SetOwnerDeleted(false);
    // The explicit deletion comes while link is a live owner, so the material is deleted with an
    // owning count of 1. Losing the owner and getting it back then changes nothing, because the
    // automatic mark is not set.
    material->SetDeleted(true);
    link->SetOwnerDeleted(true);
    link->SetOwnerDeleted(false);
    EXPECT_TRUE(material->IsDeleted());
    EXPECT_FALSE(material->IsAutoDeleted());

    // An unresolved ID only changes its flag.
    CQuorinID unresolved;
    unresolved.SetOwnerDeleted(false);
    unresolved.SetOwnerDeleted(true);
    EXPECT_TRUE(unresolved.IsOwnerDeleted());
}

// Only the step from one owner to none deletes the target. With 500 owners the first loop takes
// away 499 and the transform must still be there; the last link then deletes it.
TEST_F(IDTest, SharedTargetDiesWithItsLastOwnerAndReturnsWithANewOne)
{
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    const int owners = 500;
    std::vector<std::unique_ptr<CQuorinID>> links;
    for (int i = 0; i < owners; ++i)
        links.push_back(owningLink(transform));
    EXPECT_EQ(transform->GetOwningReferrerCount(), owners);

    for (int i = 0; i < owners - 1; ++i)
        links[i]->SetOwnerDeleted(true);
    EXPECT_FALSE(transform->IsDeleted());
    links.back()->SetOwnerDeleted(true);
    EXPECT_TRUE(transform->IsDeleted());
    EXPECT_TRUE(transform->IsAutoDeleted());

    // A temporary copy never keeps the target alive; a new owner restores it.
    CQuorinID temporary = transform->GetID();
    EXPECT_TRUE(transform->IsDeleted());
    auto newOwner = std::make_unique<CQuorinID>(transform->GetID());
    newOwner->SetOwnerDeleted(false);
    EXPECT_FALSE(transform->IsDeleted());
    EXPECT_EQ(transform->GetOwningReferrerCount(), 1);
}

// Deletion travels down through the parent links: root takes its children with it, and each
// deleted child its own grandchild. The child at index 7 has another living parent, so it and its
// grandchild stay; restoring the root brings the rest back.
TEST_F(IDTest, DeletingAParentDeletesAndRestoresAWideSubtree)
{
    CQuorinTransformNode* root = CQuorinTransformNode::Create(document);
    std::vector<CQuorinTransformNode*> children, grandchildren;
    for (int i = 0; i < 150; ++i)
    {
        children.push_back(CQuorinTransformNode::Create(document));
        CQuorinSceneNode::SetParent(children.back(), root);
        grandchildren.push_back(CQuorinTransformNode::Create(document));
        CQuorinSceneNode::SetParent(grandchildren.back(), children.back());
    }
    // One child is also kept alive by a second parent.
    CQuorinTransformNode* secondParent = CQuorinTransformNode::Create(document);
    secondParent->AddChild(children[7]);

    root->SetDeleted(true);
    for (int i = 0; i < 150; ++i)
    {
        EXPECT_EQ(children[i]->IsDeleted(), i != 7) << i;
        EXPECT_EQ(grandchildren[i]->IsDeleted(), i != 7) << i;
    }
    root->SetDeleted(false);
    for (int i = 0; i < 150; ++i)
    {
        EXPECT_FALSE(children[i]->IsDeleted()) << i;
        EXPECT_FALSE(grandchildren[i]->IsDeleted()) << i;
    }
    std::vector<CQuorinSceneNode*> listed;
    root->GetChildren(listed);
    ASSERT_EQ(listed.size(), 150u);
    EXPECT_EQ(listed[149], children[149]);
}

// Entities store the addresses of their referrers, so an ID that moves must replace its old
// address in the list and take its flag with it. If a growing vector copied its elements instead
// of moving them, the copied flags would come out as true.
TEST_F(IDTest, MovedIDsKeepTheirMembershipAndFlag)
{
    CQuorinMaterial* a = CQuorinMaterial::Create(document);
    CQuorinMaterial* b = CQuorinMaterial::Create(document);
    std::vector<CQuorinID> links;
    for (int i = 0; i < 100; ++i) // grows the vector several times
    {
        links.push_back((i % 2 ? b : a)->GetID());
        // Even i point at a and odd ones at b, and the flag is cleared when i % 4 is 0 or 1. Each
        // material thus has 50 referrers and 25 owners: 0, 4, 8 and so on for a, 1, 5, 9 and so on
        // for b.
        links.back().SetOwnerDeleted(i % 4 >= 2);
    }
    std::vector<CQuorinID*> referrers;
    a->GetReferencingIDs(referrers, false);
    EXPECT_EQ(referrers.size(), 50u);
    for (CQuorinID* id : referrers)
    {
        // Addresses inside the vector's present storage show that nothing of the earlier, freed
        // buffers is left in the list.
        EXPECT_GE(id, links.data());
        EXPECT_LT(id, links.data() + links.size());
        EXPECT_EQ(id->PeekCachedEntity(), a);
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(links[i].IsOwnerDeleted(), i % 4 >= 2);
    EXPECT_EQ(a->GetOwningReferrerCount(), 25);

    CQuorinID moved = std::move(links[0]);
    EXPECT_TRUE(links[0].IsNull());
    EXPECT_FALSE(moved.IsOwnerDeleted());
    EXPECT_TRUE(isReferrer(a, &moved));
    EXPECT_FALSE(isReferrer(a, &links[0]));

    // links[1] owned b, so b drops from 25 to 24, while a stays at 25 because its owner has only
    // changed its address.
    links[1] = std::move(moved); // b's link replaced by a's
    EXPECT_EQ(links[1].PeekCachedEntity(), a);
    EXPECT_EQ(b->GetOwningReferrerCount(), 24);
    EXPECT_EQ(a->GetOwningReferrerCount(), 25);

    links.clear();
    EXPECT_EQ(a->GetOwningReferrerCount(), 0);
    referrers.clear();
    b->GetReferencingIDs(referrers, false);
    EXPECT_TRUE(referrers.empty());
}

// While the registry is on, IDs are recorded as they are made; switching it off resolves those
// still recorded and then empties it. The target material already exists when the ID is read, yet
// the ID stays unresolved until the switch, which shows that the switch does the resolving.
TEST_F(IDTest, RegistryResolvesEveryRegisteredIDWhenSwitchedOff)
{
    MemoryArchive archive;
    ASSERT_TRUE(CQuorinMaterial::Create(document)->GetID().Write(archive));
    CQuorinDocument* readDocument = documentReadAs(document->GetUUID());
    CQuorinMaterial* material = CQuorinMaterial::Create(readDocument);

    EXPECT_FALSE(CQuorinID::IsRegistryEnabled());
    CQuorinID::SetRegistryEnabled(true);
    auto constructed = std::make_unique<CQuorinID>();
    auto read = std::make_unique<CQuorinID>();
    ASSERT_TRUE(read->Read(archive));
    CQuorinID copy(*read);
    EXPECT_EQ(CQuorinID::GetRegistrySize(), 3u);
    constructed.reset();
    EXPECT_EQ(CQuorinID::GetRegistrySize(), 2u);
    EXPECT_EQ(read->PeekCachedEntity(), nullptr);

    CQuorinID::SetRegistryEnabled(false);
    EXPECT_EQ(read->PeekCachedEntity(), material);
    EXPECT_EQ(copy.PeekCachedEntity(), material);
    EXPECT_EQ(CQuorinID::GetRegistrySize(), 0u);

    CQuorinID::SetRegistryEnabled(false); // no change, nothing happens
    CQuorinID later;
    EXPECT_EQ(CQuorinID::GetRegistrySize(), 0u);
}

TEST_F(IDTest, IDArchiveFormAndReadMapping)
{
    CQuorinMaterial* material = CQuorinMaterial::Create(document);
    MemoryArchive archive;
    ASSERT_TRUE(material->GetID().Write(archive));
    // The same ID is written twice, giving two groups of index, UUID and type. Reading both must
    // map the stored UUID to the same fresh one, or the two IDs would no longer be equal.
    ASSERT_TRUE(material->GetID().Write(archive));
    ASSERT_EQ(archive.values().size(), 6u);
    EXPECT_EQ(std::get<int>(archive.values()[0]), 1);
    EXPECT_EQ(std::get<int>(archive.values()[2]), eQuorinTypeMaterial);

    CQuorinID first, second;
    ASSERT_TRUE(first.Read(archive));
    ASSERT_TRUE(second.Read(archive));
    EXPECT_EQ(first, second);
    EXPECT_NE(first.GetDocumentUUID(), document->GetUUID());
    EXPECT_TRUE(first.GetDocumentUUID().IsValid());

    // A nil UUID is not mapped.
    MemoryArchive nil;
    nil.values() = {1, std::wstring(L"not a uuid"), int(eQuorinTypeMaterial)};
    CQuorinID fromNil;
    ASSERT_TRUE(fromNil.Read(nil));
    EXPECT_FALSE(fromNil.GetDocumentUUID().IsValid());

    // A wrong kind of value fails the read.
    MemoryArchive wrong;
    wrong.values() = {1, 2, 3};
    EXPECT_FALSE(CQuorinID().Read(wrong));
}

// The set must keep its order although its members change when targets die. Their index is lost to
// the null reference, so lookups have to rest on keys that do not change with it; the Erase and
// Contains calls below run with dead entries still inside.
TEST_F(IDTest, IDSetKeysStayFixedWhenTargetsDie)
{
    CQuorinDocument* other = CQuorinDocument::Create(true);
    CQuorinIDSet set;
    std::vector<CQuorinMaterial*> materials;
    for (int i = 0; i < 5; ++i)
    {
        materials.push_back(CQuorinMaterial::Create(i < 3 ? document : other));
        EXPECT_TRUE(set.Insert(materials.back()->GetID()));
    }
    EXPECT_FALSE(set.Insert(materials[0]->GetID()));
    for (const CQuorinID& id : set)
        EXPECT_TRUE(id.IsOwnerDeleted());
    EXPECT_FALSE(materials[0]->IsDeleted()); // members are never kept alive by the set

    other->Clear(); // the entries of two materials become null references
    int live = 0;
    for (const CQuorinID& id : set)
        live += id.GetEntity() != nullptr;
    EXPECT_EQ(live, 3);
    EXPECT_EQ(set.GetCount(), 5u);
    EXPECT_TRUE(set.Erase(materials[1]->GetID()));
    EXPECT_FALSE(set.Contains(materials[1]->GetID()));
    EXPECT_TRUE(set.Contains(materials[2]->GetID()));

    // A new entity at a dead entry's place replaces the stale entry.
    other->CreateDefaultEntities();
    CQuorinMaterial* reborn = CQuorinMaterial::Create(other);
    EXPECT_TRUE(set.Insert(reborn->GetID()));
    // One of 5 entries was erased, and the new material took over a dead one's key, so the count
    // stays at 4: two live ones in document, reborn, and one still dead. That is why 3 are written
    // below.
    EXPECT_EQ(set.GetCount(), 4u);

    MemoryArchive archive;
    ASSERT_TRUE(set.Write(archive, true));
    EXPECT_EQ(std::get<int>(archive.values()[0]), 3); // the dead entry is left out
    CQuorinIDSet back;
    ASSERT_TRUE(back.Read(archive, true));
    EXPECT_EQ(back.GetCount(), 3u);
}

TEST_F(IDTest, IDSetReadRejectsBadCounts)
{
    // The first value is the number of IDs to follow. A count must not be believed before the
    // values are there: the second row promises 2000000000 IDs and holds one.
    const std::vector<MemoryArchive::Value> cases[] = {
        {-1},
        {2000000000, 1, std::wstring(L""), 4}, // claims far more than it holds
        {1, 1, std::wstring(L"")},             // truncated ID
    };
    for (const auto& values : cases)
    {
        MemoryArchive archive;
        archive.values() = values;
        CQuorinIDSet set;
        EXPECT_FALSE(set.Read(archive, true));
    }
}

// Checks that every ID the test holds and every referrer set agree: a cached entity is alive
// and lists the ID, every listed ID caches its entity, and the owning count matches.
class ReferenceInvariants
{
public:
    static void check(CQuorinDocument* document, const std::vector<std::unique_ptr<CQuorinID>>& ids)
    {
        std::vector<CQuorinEntity*> alive;
        for (EQuorinEntityType type : {eQuorinTypeMaterial, eQuorinTypeTransformNode})
            for (int i = 0; i < document->GetEntityCount(type); ++i)
                alive.push_back(document->GetEntity(type, i));
        for (const auto& id : ids)
        {
            CQuorinEntity* cached = id->PeekCachedEntity();
            if (!cached)
                continue;
            // The pointer is looked up before it is used, so a cached entity that has been
            // destroyed fails the check instead of being dereferenced.
            ASSERT_NE(std::find(alive.begin(), alive.end(), cached), alive.end());
            std::vector<CQuorinID*> referrers;
            cached->GetReferencingIDs(referrers, true);
            ASSERT_NE(std::find(referrers.begin(), referrers.end(), id.get()), referrers.end());
        }
        for (CQuorinEntity* entity : alive)
        {
            std::vector<CQuorinID*> referrers;
            entity->GetReferencingIDs(referrers, false);
            int owning = 0;
            for (CQuorinID* id : referrers)
            {
                ASSERT_EQ(id->PeekCachedEntity(), entity);
                owning += !id->IsOwnerDeleted();
            }
            ASSERT_EQ(owning, entity->GetOwningReferrerCount());
            if (entity->IsAutoDeleted())
            {
                ASSERT_TRUE(entity->IsDeleted());
            }
        }
    }
};

TEST_F(IDTest, RandomisedOperationsKeepReferencesConsistent)
{
    std::mt19937 random(20240611);
    std::vector<std::unique_ptr<CQuorinID>> ids;
    std::vector<CQuorinID> packed; // IDs that move when the vector grows or shrinks
    std::vector<CQuorinEntity*> entities;
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int step = 0; step < 4000; ++step)
    {
        switch (random() % 10)
        {
        case 0:
            entities.push_back(random() % 2
                                   ? static_cast<CQuorinEntity*>(CQuorinMaterial::Create(document))
                                   : CQuorinTransformNode::Create(document));
            break;
        case 1:
            if (!entities.empty())
                ids.push_back(
                    std::make_unique<CQuorinID>(entities[pick(entities.size())]->GetID()));
            break;
        case 2:
            if (!ids.empty())
                ids[pick(ids.size())]->SetOwnerDeleted(random() % 2);
            break;
        case 3:
            if (!ids.empty())
                ids.erase(ids.begin() + pick(ids.size()));
            break;
        case 4:
            if (!ids.empty() && !entities.empty())
                *ids[pick(ids.size())] = entities[pick(entities.size())]->GetID();
            break;
        case 5:
            if (!entities.empty())
            {
                packed.push_back(entities[pick(entities.size())]->GetID());
                packed.back().SetOwnerDeleted(random() % 2);
            }
            break;
        case 6:
            if (!packed.empty())
                packed.erase(packed.begin() + pick(packed.size()));
            break;
        case 7:
            if (!entities.empty())
                entities[pick(entities.size())]->SetDeleted(random() % 2);
            break;
        case 8:
        {
            std::vector<CQuorinSceneNode*> nodes;
            for (CQuorinEntity* e : entities)
                if (auto* node = dynamic_cast<CQuorinSceneNode*>(e))
                    nodes.push_back(node);
            // Both picks are independent, so a node can be offered itself or one of its
            // descendants as parent, and about one time in four the parent is null. The references
            // must agree whatever SetParent makes of it.
            if (nodes.size() >= 2)
                CQuorinSceneNode::SetParent(nodes[pick(nodes.size())],
                                            random() % 4 ? nodes[pick(nodes.size())] : nullptr);
            break;
        }
        case 9:
            if (random() % 100 == 0)
            {
                // Clear destroys the entities, so the raw pointers to them must be dropped too,
                // whereas ids and packed are kept and must no longer cache any of the destroyed
                // entities.
                document->Clear();
                document->CreateDefaultEntities();
                entities.clear();
            }
            else if (!ids.empty())
            {
                ids[pick(ids.size())]->GetEntity();
            }
            break;
        }
        ASSERT_NO_FATAL_FAILURE(ReferenceInvariants::check(document, ids)) << "step " << step;
        // The packed IDs are not covered by check, which takes IDs held by unique_ptr. Their
        // addresses change when the vector does, so each is looked up by its present one.
        for (const CQuorinID& id : packed)
            if (CQuorinEntity* cached = id.PeekCachedEntity())
            {
                std::vector<CQuorinID*> referrers;
                cached->GetReferencingIDs(referrers, false);
                ASSERT_NE(std::find(referrers.begin(), referrers.end(), &id), referrers.end())
                    << "step " << step;
            }
    }
}

} // namespace
