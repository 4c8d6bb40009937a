// Decals: their property list, the objects they are applied to and the anchor that follows
// the first of them, their archive form (which has no entity part), and the link from a 3D
// object.
#include "core/QuorinDecal.h"
#include "core/Quorin3DObject.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinTransform.h"
#include "core/tests/support/ArchiveFailures.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"
#include "core/tests/support/SceneBuilder.h"

#include <string>
#include <vector>

namespace
{

using quorin::test::MemoryArchive;
using quorin::test::place;
using quorin::test::translation;
using Value = MemoryArchive::Value;

class DecalTest : public quorin::test::CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        document = CQuorinDocument::Create(true);
        decal = CQuorinDecal::Create(document);
    }

    CQuorin3DObject* placedObject(const CQuorinMatrix& matrix)
    {
        CQuorin3DObject* object = CQuorin3DObject::Create(document);
        place(document, object, matrix);
        return object;
    }

    std::vector<CQuorin3DObject*> objectsOf(const CQuorinDecal* d)
    {
        std::vector<CQuorin3DObject*> objects;
        d->GetObjects(objects);
        return objects;
    }

    CQuorinDocument* document = nullptr;
    CQuorinDecal* decal = nullptr;
};

// A quarter turn about z: (x, y, z) -> (-y, x, z).
const CQuorinMatrix kQuarterTurnZ(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

TEST_F(DecalTest, DefaultsAndPropertyList)
{
    EXPECT_DOUBLE_EQ(decal->GetAspect(), 4.0 / 3.0);
    EXPECT_EQ(decal->GetFirstVector(), CQuorin3DVertex(0, 0, 1));
    EXPECT_EQ(decal->GetSecondVector(), CQuorin3DVertex(1, 0, 0));
    EXPECT_TRUE(decal->GetPlacementMatrix().IsIdentity());
    EXPECT_TRUE(decal->GetAnchorMatrix().IsIdentity());
    EXPECT_TRUE(decal->GetAnchorID().IsNull());

    ASSERT_EQ(decal->GetDataMembersCount(), 3);
    const wchar_t* names[] = {L"Name", L"Texture Filename", L"Mask File"};
    for (int i = 0; i < 3; ++i)
    {
        CQuorinString name;
        EXPECT_NE(decal->GetDataMemberAt(i, nullptr, &name, false), nullptr);
        EXPECT_EQ(name, CQuorinString(names[i]));
    }
    EXPECT_EQ(decal->GetDataMemberAt(3, nullptr, nullptr, false), nullptr);

    // Writing "Mask File" through the list sets the mask's file name and, as any texture file
    // name set that way, starts its placement afresh; the image texture is not touched.
    decal->GetImageTexture().SetFilename(CQuorinString(L"image.png"), false);
    decal->GetImageTexture().SetAngle(0.25);
    decal->GetMaskTexture().SetAngle(0.5);
    decal->GetMaskTexture().SetScale(2.0, 3.0);
    EQuorinDataMemberKind kind{};
    auto* value = static_cast<CQuorinString*>(decal->GetDataMemberAt(2, &kind, nullptr, false));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(kind, EQuorinDataMemberKind::FileName);
    *value = CQuorinString(L"masks/m.png");
    decal->GetDataMemberAt(2, nullptr, nullptr, true);
    EXPECT_EQ(decal->GetMaskTexture().GetFilename(), CQuorinString(L"masks\\m.png"));
    EXPECT_EQ(decal->GetMaskTexture().GetAngle(), 0.0);
    EXPECT_EQ(decal->GetMaskTexture().GetUScale(), 1.0);
    EXPECT_EQ(decal->GetMaskTexture().GetVScale(), 1.0);
    EXPECT_EQ(decal->GetImageTexture().GetFilename(), CQuorinString(L"image.png"));
    EXPECT_EQ(decal->GetImageTexture().GetAngle(), 0.25);
}

TEST_F(DecalTest, TheFirstObjectAnchorsTheDecal)
{
    CQuorin3DObject* a = placedObject(translation(1, 0, 0));
    CQuorin3DObject* b = placedObject(kQuarterTurnZ);
    decal->AddObject(nullptr);
    EXPECT_TRUE(decal->GetObjectSet().IsEmpty());

    decal->AddObject(a);
    EXPECT_EQ(decal->GetAnchorID(), a->GetOwnID());
    EXPECT_EQ(decal->GetAnchorMatrix(), translation(1, 0, 0));
    decal->AddObject(b);
    decal->AddObject(a); // once only
    EXPECT_EQ(decal->GetAnchorID(), a->GetOwnID());
    EXPECT_EQ(decal->GetAnchorMatrix(), translation(1, 0, 0));
    EXPECT_EQ(objectsOf(decal), (std::vector<CQuorin3DObject*>{a, b}));

    // Removing an object that is not the anchor, or one the decal does not hold, leaves the
    // anchor alone.
    CQuorin3DObject* stranger = placedObject(translation(9, 9, 9));
    decal->RemoveObject(stranger);
    decal->RemoveObject(nullptr);
    decal->RemoveObject(b);
    EXPECT_EQ(objectsOf(decal), (std::vector<CQuorin3DObject*>{a}));
    EXPECT_EQ(decal->GetAnchorMatrix(), translation(1, 0, 0));

    // The last object goes: the anchor and its matrix stay as they were.
    decal->RemoveObject(a);
    EXPECT_TRUE(objectsOf(decal).empty());
    EXPECT_EQ(decal->GetAnchorID(), a->GetOwnID());
    EXPECT_EQ(decal->GetAnchorMatrix(), translation(1, 0, 0));
}

TEST_F(DecalTest, RemovingTheAnchorCarriesTheDecalOverToTheNextObject)
{
    CQuorin3DObject* a = placedObject(translation(1, 0, 0));
    CQuorin3DObject* b = placedObject(kQuarterTurnZ);
    decal->AddObject(a);
    decal->AddObject(b);
    // a has moved since it anchored the decal: W_old = T(3, 0, 0), M = T(1, 0, 0).
    a->GetTransform()->SetMatrix(translation(3, 0, 0));
    decal->RemoveObject(a);

    EXPECT_EQ(decal->GetAnchorID(), b->GetOwnID());
    // M' = Rz90 * T(-3, 0, 0) * T(1, 0, 0) = Rz90 * T(-2, 0, 0).
    EXPECT_EQ(decal->GetAnchorMatrix(),
              CQuorinMatrix(0, -1, 0, 0, 1, 0, 0, -2, 0, 0, 1, 0, 0, 0, 0, 1));
    // The point (1, 2, 3) of the decal lay at (-1, 2, 3) in the old anchor's frame
    // (T(-3, 0, 0) * T(1, 0, 0)); it lies there in the new anchor's frame too, which puts it
    // at Rz90 * (-1, 2, 3) = (-2, -1, 3) in the world.
    CQuorin3DVertex point(1, 2, 3);
    point.Transform(decal->GetAnchorMatrix());
    EXPECT_EQ(point, CQuorin3DVertex(-2, -1, 3));
    CQuorin3DVertex inAnchor = point;
    inAnchor.Transform(*b->GetWorldMatrix().TryGetInverse());
    EXPECT_NEAR(inAnchor.GetX(), -1, 1e-12);
    EXPECT_NEAR(inAnchor.GetY(), 2, 1e-12);
    EXPECT_NEAR(inAnchor.GetZ(), 3, 1e-12);
}

TEST_F(DecalTest, AnAnchorThatCannotBeInvertedLeavesTheAnchorMatrix)
{
    CQuorin3DObject* a = placedObject(translation(1, 0, 0));
    CQuorin3DObject* b = placedObject(translation(0, 5, 0));
    decal->AddObject(a);
    decal->AddObject(b);
    a->GetTransform()->SetMatrix(CQuorinMatrix(0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
    decal->RemoveObject(a);
    EXPECT_EQ(decal->GetAnchorID(), b->GetOwnID());
    EXPECT_EQ(decal->GetAnchorMatrix(), translation(1, 0, 0));
}

TEST_F(DecalTest, CopiesTakeTheLookButNotTheObjects)
{
    decal->SetName(CQuorinString(L"sticker"));
    decal->GetImageTexture().SetFilename(CQuorinString(L"i.png"), false);
    decal->GetImageTexture().SetScale(2.0, 4.0);
    decal->GetMaskTexture().SetFilename(CQuorinString(L"m.png"), false);
    decal->SetAspect(2.0);
    decal->SetPlacementMatrix(translation(1, 2, 3));
    decal->SetFirstVector(CQuorin3DVertex(1, 1, 0));
    decal->SetSecondVector(CQuorin3DVertex(0, 1, 1));
    decal->AddObject(placedObject(translation(7, 0, 0)));

    auto expectLook = [&](const CQuorinDecal& copy, bool whole)
    {
        EXPECT_EQ(copy.GetName(), CQuorinString(L"sticker"));
        EXPECT_EQ(copy.GetImageTexture().GetFilename(), CQuorinString(L"i.png"));
        EXPECT_EQ(copy.GetImageTexture().GetVScale(), 4.0);
        EXPECT_EQ(copy.GetMaskTexture().GetFilename(), CQuorinString(L"m.png"));
        EXPECT_TRUE(copy.GetObjectSet().IsEmpty());
        EXPECT_TRUE(copy.GetAnchorID().IsNull());
        EXPECT_TRUE(copy.GetAnchorMatrix().IsIdentity());
        if (!whole)
            return;
        EXPECT_EQ(copy.GetAspect(), 2.0);
        EXPECT_EQ(copy.GetPlacementMatrix(), translation(1, 2, 3));
        EXPECT_EQ(copy.GetFirstVector(), CQuorin3DVertex(1, 1, 0));
        EXPECT_EQ(copy.GetSecondVector(), CQuorin3DVertex(0, 1, 1));
    };

    CQuorinDecal* copy = CQuorinDecal::CreateCopy(nullptr, *decal);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetOwnerDocument()->IsDefaultDocument());
    expectLook(*copy, true);
    CQuorinDecal* here = CQuorinDecal::CreateCopy(document, *decal);
    EXPECT_EQ(here->GetOwnerDocument(), document);

    // The property editor's copy belongs to the caller and to no document.
    std::unique_ptr<CQuorinDataMembersManager> data = decal->CloneData();
    auto* scratch = dynamic_cast<CQuorinDecal*>(data.get());
    ASSERT_NE(scratch, nullptr);
    EXPECT_TRUE(scratch->GetOwnID().IsNull());
    expectLook(*scratch, true);

    // SetData takes name and textures from a decal only.
    CQuorinDecal* other = CQuorinDecal::Create(document);
    other->SetData(decal);
    expectLook(*other, false);
    EXPECT_DOUBLE_EQ(other->GetAspect(), 4.0 / 3.0);
    CQuorinTexture notADecal;
    other->SetData(&notADecal);
    EXPECT_EQ(other->GetName(), CQuorinString(L"sticker"));
}

TEST_F(DecalTest, ArchiveFormHasNoEntityPart)
{
    const std::wstring uuid = document->GetUUID().ToString().GetStdWString();
    CQuorin3DObject* object = placedObject(translation(4, 5, 6)); // 3D object 1
    decal->SetName(CQuorinString(L"not kept"));
    decal->GetImageTexture().SetFilename(CQuorinString(L"a/b.png"), false);
    decal->GetImageTexture().SetAngle(0.5);
    decal->GetImageTexture().SetScale(2.0, 3.0);
    decal->GetMaskTexture().SetFilename(CQuorinString(L"m.png"), false);
    decal->SetAspect(1.5);
    decal->SetPlacementMatrix(translation(1, 2, 3));
    decal->SetFirstVector(CQuorin3DVertex(0.25, 0.5, 0.75));
    decal->SetSecondVector(CQuorin3DVertex(-1, -2, -3));
    decal->AddObject(object);

    const int objectType = eQuorinType3DObject;
    const std::vector<Value> expected = {
        // image texture: layout 1, name with '\', angle, scales
        1, L"a\\b.png", 0.5, 2.0, 3.0,
        // mask texture
        1, L"m.png", 0.0, 1.0, 1.0,
        // one object
        1, 1, uuid, objectType,
        // aspect
        1.5,
        // placement matrix, row by row
        1.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 2.0, 0.0, 0.0, 1.0, 3.0, 0.0, 0.0, 0.0, 1.0,
        // the two vectors
        0.25, 0.5, 0.75, -1.0, -2.0, -3.0,
        // anchor matrix: the object's world matrix
        1.0, 0.0, 0.0, 4.0, 0.0, 1.0, 0.0, 5.0, 0.0, 0.0, 1.0, 6.0, 0.0, 0.0, 0.0, 1.0,
        // anchor
        1, uuid, objectType};
    MemoryArchive archive;
    ASSERT_TRUE(decal->Write(archive));
    ASSERT_EQ(archive.values().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(archive.values()[i], expected[i]) << "value " << i;

    // Read into a decal of the same document (the UUID read maps to a fresh one, so the
    // object IDs read name the mapped document).
    CQuorinDecal* back = CQuorinDecal::Create(document);
    back->SetName(CQuorinString(L"kept"));
    ASSERT_TRUE(back->Read(archive));
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_EQ(back->GetName(), CQuorinString(L"kept"));
    EXPECT_EQ(back->GetIndex(), 2);
    EXPECT_EQ(back->GetImageTexture().GetFilename(), CQuorinString(L"a\\b.png"));
    EXPECT_EQ(back->GetImageTexture().GetUScale(), 2.0);
    EXPECT_EQ(back->GetMaskTexture().GetFilename(), CQuorinString(L"m.png"));
    EXPECT_EQ(back->GetAspect(), 1.5);
    EXPECT_EQ(back->GetPlacementMatrix(), translation(1, 2, 3));
    EXPECT_EQ(back->GetFirstVector(), CQuorin3DVertex(0.25, 0.5, 0.75));
    EXPECT_EQ(back->GetSecondVector(), CQuorin3DVertex(-1, -2, -3));
    EXPECT_EQ(back->GetAnchorMatrix(), translation(4, 5, 6));
    ASSERT_EQ(back->GetObjectSet().GetCount(), 1u);
    const CQuorinUUID mapped =
        CQuorinDocumentsContainer::GetInstance()->MapReadUUID(document->GetUUID());
    EXPECT_EQ(back->GetObjectSet().begin()->GetDocumentUUID(), mapped);
    EXPECT_EQ(back->GetObjectSet().begin()->GetIndex(), 1);
    EXPECT_EQ(back->GetAnchorID().GetDocumentUUID(), mapped);

    quorin::test::expectEveryArchiveFailureStops(*decal);
}

TEST_F(DecalTest, AnObjectRecordsItselfWithItsDecal)
{
    CQuorin3DObject* a = placedObject(translation(1, 0, 0));
    CQuorin3DObject* b = placedObject(translation(2, 0, 0));
    a->SetDecal(decal);
    b->SetDecal(decal);
    EXPECT_EQ(objectsOf(decal), (std::vector<CQuorin3DObject*>{a, b}));
    EXPECT_EQ(decal->GetAnchorID(), a->GetOwnID());
    ASSERT_NE(a->GetDecalTransform(), nullptr);
    ASSERT_NE(a->GetDecalTextureCoordinatesTable(), nullptr);
    const CQuorinTransform* decalTransform = a->GetDecalTransform();

    // The same decal again changes nothing; another decal makes the old one forget every
    // object it held, and the decal transform made for the first decal stays.
    a->SetDecal(decal);
    EXPECT_EQ(objectsOf(decal).size(), 2u);
    CQuorinDecal* second = CQuorinDecal::Create(document);
    a->SetDecal(second);
    EXPECT_TRUE(objectsOf(decal).empty());
    EXPECT_EQ(objectsOf(second), (std::vector<CQuorin3DObject*>{a}));
    EXPECT_EQ(a->GetDecal(), second);
    EXPECT_EQ(a->GetDecalTransform(), decalTransform);

    a->SetDecal(nullptr);
    EXPECT_TRUE(objectsOf(second).empty());
    EXPECT_EQ(a->GetDecal(), nullptr);
}

} // namespace
