/*
 * Puts the entity classes through the behaviour they share: registration in a document, naming,
 * named properties and the archive. A table with one row per class drives the registration and
 * round-trip tests, so the differences between classes are data there. Creating an entity hands it
 * to a document, which gives it an index and, if it is nameless, a default name. Properties are
 * reached by asking for an address and writing through it; for the name, a second call with the
 * last argument true completes the write. Archive tests write one entity to a MemoryArchive and
 * read it into another, which takes over the ID it reads.
 */
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinBSpline.h"
#include "core/QuorinCamera.h"
#include "core/QuorinChar3D.h"
#include "core/QuorinDecal.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinImage.h"
#include "core/QuorinLight.h"
#include "core/QuorinLightSource.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinString3D.h"
#include "core/QuorinString3DInfo.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/ArchiveFailures.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"

#include <functional>
#include <memory>

namespace
{

using quorin::test::MemoryArchive;

class EntityTest : public quorin::test::CoreTest
{
};

// An entity of no kind: no document has a table for it.
class PlainEntity : public CQuorinEntity
{
public:
    // Public, so that a test can hold such an entity on the stack or through make_unique, with no
    // document involved.
    PlainEntity() = default;
};

// One row of the table below: what a freshly created entity of one class must report. The label
// identifies the row in failure messages, since type names repeat: "UnKnown" belongs to six
// classes and "Transform" to three.
struct EntityClass
{
    const char* label;
    EQuorinEntityType type;
    const wchar_t* typeName;
    int dataMembers; // named properties of a fresh entity
    // Puts the Create functions, which return different pointer types and in the light's case need
    // a class name as well, behind one signature that returns the base class.
    std::function<CQuorinEntity*(CQuorinDocument*)> create;
};

// The expected values hold for an entity created in a document that already has its default
// entities. A new class needs a row here to join the registration and round-trip tests. The
// camera, the light source and the B-spline count 2 because they list "Hide Geometry" after
// "Name".
const EntityClass kClasses[] = {
    {"transform node", eQuorinTypeTransformNode, L"Transform", 1,
     [](CQuorinDocument* d) { return CQuorinTransformNode::Create(d); }},
    {"3D object", eQuorinType3DObject, L"3DGeom", 1,
     [](CQuorinDocument* d) { return CQuorin3DObject::Create(d); }},
    {"geometry", eQuorinTypeGeometry, L"UnKnown", 1,
     [](CQuorinDocument* d) { return CQuorinGeometry::Create(d); }},
    {"material", eQuorinTypeMaterial, L"Material", 1,
     [](CQuorinDocument* d) { return CQuorinMaterial::Create(d); }},
    {"transform", eQuorinTypeTransform, L"Transform", 1,
     [](CQuorinDocument* d) { return CQuorinTransform::Create(d); }},
    {"vertices", eQuorinTypeVerticiesTable, L"UnKnown", 1,
     [](CQuorinDocument* d) { return CQuorinVerticiesTable::Create(d); }},
    {"normals", eQuorinTypeVerticiesNormalsTable, L"UnKnown", 1,
     [](CQuorinDocument* d) { return CQuorinVerticiesNormalsTable::Create(d); }},
    {"polygons", eQuorinTypePolygonsTable, L"UnKnown", 1,
     [](CQuorinDocument* d) { return CQuorinPolygonsTable::Create(d); }},
    {"texture coordinates", eQuorinTypeTextureCoordinatesTable, L"UnKnown", 1,
     [](CQuorinDocument* d) { return CQuorinTextureCoordinatesTable::Create(d); }},
    {"camera", eQuorinTypeCamera, L"Transform", 2,
     [](CQuorinDocument* d) { return CQuorinCamera::Create(d); }},
    {"image", eQuorinTypeImage, L"UnKnown", 1,
     [](CQuorinDocument* d) { return CQuorinImage::Create(d); }},
    {"document instance", eQuorinTypeDocumentInstance, L"Assembly", 1,
     [](CQuorinDocument* d) { return CQuorinDocumentInstance::Create(d); }},
    {"decal", eQuorinTypeDecal, L"Decal", 3,
     [](CQuorinDocument* d) { return CQuorinDecal::Create(d); }},
    {"light source", eQuorinTypeLightSource, L"Light Source", 2,
     [](CQuorinDocument* d) { return CQuorinLightSource::Create(d); }},
    {"light", eQuorinTypeLight, L"Light", 4, // the spot light's; a light lists no "Name"
     [](CQuorinDocument* d)
     { return CQuorinLight::Create(d, CQuorinString(L"CQuorinBasicSpotLight")); }},
    {"B-spline", eQuorinTypeBSpline, L"BSPLINE", 2,
     [](CQuorinDocument* d) { return CQuorinBSpline::Create(d); }},
    {"3D character", eQuorinTypeChar3D, L"3DChar", 1,
     [](CQuorinDocument* d) { return CQuorinChar3D::Create(d); }},
    {"3D string", eQuorinTypeString3D, L"3DString", 2, // "Name", "String"; no info yet
     [](CQuorinDocument* d) { return CQuorinString3D::Create(d); }},
    {"3D-string info", eQuorinTypeString3DInfo, L"String3DInfo", 3, // no "Name"
     [](CQuorinDocument* d) { return CQuorinString3DInfo::Create(d); }},
};

TEST_F(EntityTest, EveryClassRegistersInTheTableOfItsTypeBitWithADefaultName)
{
    CQuorinDocument* document = CQuorinDocument::Create(true);
    for (const EntityClass& c : kClasses)
    {
        SCOPED_TRACE(c.label);
        CQuorinEntity* entity = c.create(document);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->GetType(), c.type);
        EXPECT_EQ(entity->GetTypeName(), CQuorinString(c.typeName));
        // Index 0 belongs to the default entity from Create(true), so the first one created in
        // each table gets 1 and its default name ends in "::1".
        EXPECT_EQ(entity->GetIndex(), 1);
        EXPECT_EQ(document->GetEntity(c.type, 1), entity);
        EXPECT_EQ(entity->GetName(), CQuorinString(c.typeName) + CQuorinString(L"::1"));
        EXPECT_EQ(entity->GetOwnerDocument(), document);
        EXPECT_EQ(entity->GetID().GetEntity(), entity);
        EXPECT_EQ(entity->GetDataMembersCount(), c.dataMembers);
        // The key joins type number, document UUID and index with underscores, so entities with
        // the same index in different tables or documents have different keys.
        EXPECT_EQ(entity->GetUniqueKey(), CQuorinString(static_cast<int>(c.type)) + L'_' +
                                              document->GetUUID().ToString() +
                                              CQuorinString(L"_1"));
    }
}

TEST_F(EntityTest, CreateWithoutDocumentUsesTheCurrentDocument)
{
    CQuorinDocument* current = CQuorinDocumentsContainer::GetInstance()->GetCurrentDocument();
    CQuorinMaterial* material = CQuorinMaterial::Create(nullptr);
    EXPECT_EQ(material->GetOwnerDocument(), current);
    EXPECT_EQ(current->GetMaterial(1), material);
}

TEST_F(EntityTest, ANamedEntityKeepsItsName)
{
    // A named copy shows that registration names only nameless entities.
    class NamedMaterial : public CQuorinMaterial
    {
    public:
        // The name is set before Register, which would otherwise call the material "Material::1".
        // Register takes over the unique_ptr, so the caller gets a plain pointer and does not own
        // the material.
        static CQuorinMaterial* CreateNamed(CQuorinDocument* document)
        {
            auto material = std::unique_ptr<NamedMaterial>(new NamedMaterial);
            material->SetName(CQuorinString(L"Steel"));
            return Register(std::move(material), document);
        }
    };
    CQuorinDocument* document = CQuorinDocument::Create(true);
    EXPECT_EQ(NamedMaterial::CreateNamed(document)->GetName(), CQuorinString(L"Steel"));
    EXPECT_EQ(document->GetMaterial(0)->GetName(), CQuorinString(L"Material::0"));
}

TEST_F(EntityTest, NamedPropertiesOfAPlainEntity)
{
    PlainEntity entity;
    entity.SetName(CQuorinString(L"before"));
    EXPECT_EQ(entity.GetDataMembersCount(), 1);

    EQuorinDataMemberKind kind = EQuorinDataMemberKind::Double;
    CQuorinString name;
    void* address = entity.GetDataMemberAt(0, &kind, &name, false);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(kind, EQuorinDataMemberKind::String);
    EXPECT_EQ(name, CQuorinString(L"Name"));
    *static_cast<CQuorinString*>(address) = CQuorinString(L"after");
    // The second half of a write: true as the last argument tells the entity that the value behind
    // the address has been set. The kind and name outputs are not needed here and may be null.
    entity.GetDataMemberAt(0, nullptr, nullptr, true);
    EXPECT_EQ(entity.GetName(), CQuorinString(L"after"));

    EXPECT_EQ(entity.GetDataMemberAt(1, &kind, &name, false), nullptr);
    EXPECT_EQ(entity.GetDataMemberAt(-1, &kind, &name, false), nullptr);
    EXPECT_EQ(
        entity.GetDataMemberAt(CQuorinDataMembersManager::kCountQuery, nullptr, nullptr, false),
        nullptr);
}

TEST_F(EntityTest, NodesThatCanHideGeometryExposeTheFlag)
{
    CQuorinDocument* document = CQuorinDocument::Create(true);
    CQuorinSceneNode* nodes[] = {CQuorinCamera::Create(document),
                                 CQuorinLightSource::Create(document),
                                 CQuorinBSpline::Create(document)};
    for (CQuorinSceneNode* node : nodes)
    {
        EQuorinDataMemberKind kind;
        CQuorinString name;
        // Property 1 follows "Name" at 0. The address leads to the flag itself: GetHideGeometry
        // sees the write below at once, with no second call as for the name.
        auto* flag = static_cast<bool*>(node->GetDataMemberAt(1, &kind, &name, false));
        ASSERT_NE(flag, nullptr);
        EXPECT_EQ(kind, EQuorinDataMemberKind::Bool);
        EXPECT_EQ(name, CQuorinString(L"Hide Geometry"));
        EXPECT_FALSE(*flag);
        *flag = true;
        EXPECT_TRUE(node->GetHideGeometry());
        EXPECT_EQ(node->GetDataMemberAt(2, &kind, &name, false), nullptr);
    }
    CQuorin3DObject* object = CQuorin3DObject::Create(document);
    // A 3D object has the flag set from the start and does not list it, so its property list ends
    // after "Name".
    EXPECT_TRUE(object->GetHideGeometry());
    EXPECT_EQ(object->GetDataMemberAt(1, nullptr, nullptr, false), nullptr);
}

TEST_F(EntityTest, NodeTypeNamesFollowTheNodeKind)
{
    CQuorinTransformNode* node = CQuorinTransformNode::Create(CQuorinDocument::Create(true));
    // Kinds 0 to 2 have type names of their own; a value on either side of that range, such as 7
    // or -1, falls back to "Node".
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"Part"}, {1, L"Assembly"}, {2, L"Transform"}, {7, L"Node"}, {-1, L"Node"}};
    for (auto [kind, typeName] : cases)
    {
        node->SetNodeKind(kind);
        EXPECT_EQ(node->GetTypeName(), CQuorinString(typeName));
    }
    EXPECT_EQ(CQuorinString3D::Create(nullptr)->GetNodeKind(), CQuorinSceneNode::kNodeKindAssembly);
}

TEST_F(EntityTest, AnEntityOfNoKindIsRefusedAndStaysWithItsOwner)
{
    CQuorinDocument* document = CQuorinDocument::Create(true);
    std::unique_ptr<CQuorinEntity> plain = std::make_unique<PlainEntity>();
    // A refusal returns 0 and leaves the unique_ptr filled, so the caller still owns the entity,
    // which has been given no ID.
    EXPECT_EQ(document->AddEntity(plain), 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->GetOwnID().IsNull());
    EXPECT_EQ(CQuorinEntity::AddToDocument(std::move(plain), document), nullptr);

    std::unique_ptr<CQuorinEntity> none;
    EXPECT_EQ(document->AddEntity(none), 0);
}

// Write then read every class through the typed archive: the entity part is own ID, deleted
// flag and name, and the ID's document UUID comes back mapped to a fresh one.
TEST_F(EntityTest, ArchiveRoundTripOfEveryClass)
{
    CQuorinDocument* source = CQuorinDocument::Create(true);
    CQuorinDocument* target = CQuorinDocument::Create(true);
    // Sets the archive version for the reads below for as long as this object lives, so it needs a
    // name: a temporary would end on this line.
    const CQuorinReadArchiveVersionScope readVersion(kQuorinArchiveVersion);
    for (const EntityClass& c : kClasses)
    {
        // A decal and a 3D-string info store no entity part (their own tests check their
        // forms).
        if (c.type == eQuorinTypeDecal || c.type == eQuorinTypeString3DInfo)
            continue;
        SCOPED_TRACE(c.label);
        CQuorinEntity* written = c.create(source);
        c.create(source); // index 2, so the index read back is not the target's own
        written->SetName(CQuorinString(L"n\u00e4me \u6a21"));
        written->SetDeleted(true);

        MemoryArchive archive;
        ASSERT_TRUE(written->Write(archive));
        // Scene nodes write their reserved and hidden flags before the entity part.
        const std::size_t at = dynamic_cast<CQuorinSceneNode*>(written) ? 2 : 0;
        // The entity part takes five values starting at position at: 2 to 6 for a scene node, 0 to
        // 4 for the others. The size is asserted first because the lines below index the vector
        // unchecked. std::get also checks the kind of value, as it throws when another type is
        // stored.
        ASSERT_GE(archive.values().size(), at + 5);
        EXPECT_EQ(std::get<int>(archive.values()[at]), 1);
        EXPECT_EQ(std::get<std::wstring>(archive.values()[at + 1]),
                  source->GetUUID().ToString().GetStdWString());
        EXPECT_EQ(std::get<int>(archive.values()[at + 2]), static_cast<int>(c.type));
        EXPECT_EQ(std::get<bool>(archive.values()[at + 3]), true);
        EXPECT_EQ(std::get<std::wstring>(archive.values()[at + 4]), L"n\u00e4me \u6a21");

        CQuorinEntity* read = c.create(target);
        ASSERT_TRUE(read->Read(archive));
        EXPECT_TRUE(archive.fullyRead());
        EXPECT_EQ(read->GetName(), written->GetName());
        EXPECT_TRUE(read->IsDeleted());
        EXPECT_EQ(read->GetOwnID().GetIndex(), 1);
        EXPECT_EQ(read->GetOwnID().GetType(), c.type);
        // MapReadUUID remembers its answers, so asking again here gives the same UUID that the
        // read put into the ID.
        EXPECT_EQ(read->GetOwnID().GetDocumentUUID(),
                  CQuorinDocumentsContainer::GetInstance()->MapReadUUID(source->GetUUID()));
        EXPECT_NE(read->GetOwnID().GetDocumentUUID(), source->GetUUID());
    }
}

TEST_F(EntityTest, ImageKeepsItsSizeThroughTheArchive)
{
    CQuorinImage* image = CQuorinImage::Create(CQuorinDocument::Create(true));
    EXPECT_EQ(image->GetWidth(), 1280);
    EXPECT_EQ(image->GetHeight(), 720);
    // The sizes must differ from the default 1280 by 720, since otherwise an image that read
    // nothing would pass as well.
    image->SetWidth(640);
    image->SetHeight(480);
    MemoryArchive archive;
    ASSERT_TRUE(image->Write(archive));
    CQuorinImage* back = CQuorinImage::Create(nullptr);
    ASSERT_TRUE(back->Read(archive));
    EXPECT_EQ(back->GetWidth(), 640);
    EXPECT_EQ(back->GetHeight(), 480);
}

// Every write and read stops at the first failing call and answers false.
TEST_F(EntityTest, ArchiveFailureAtEveryCallStopsTheOperation)
{
    CQuorinDocument* document = CQuorinDocument::Create(true);
    // The image stores a width and a height of its own, so failures are also tried beyond the part
    // that entities share.
    CQuorinEntity* entities[] = {CQuorinMaterial::Create(document), CQuorinImage::Create(document)};
    for (CQuorinEntity* entity : entities)
        quorin::test::expectEveryArchiveFailureStops(*entity);
}

} // namespace
