/*
 * Checks how a material keeps its colours, names, users and texture, and how a document bakes
 * texture transforms into coordinate tables. The first group changes materials through
 * GetGeneralMaterial and compares what the getters, the property list, copies, interpolation and
 * an archive give back. The second group gives objects a material and a table, sets a scale or
 * angle on texture zero, runs the bake and reads the tables. Order matters in both: a file name
 * goes in before scale and angle, because setting a name can reset them, and a bake changes the
 * texture as well as the tables.
 */
#include "core/QuorinMaterial.h"
#include "core/Quorin3DObject.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinTexture.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"

#include <cmath>
#include <string>
#include <variant>

namespace
{

using quorin::test::MemoryArchive;

class MaterialTest : public quorin::test::CoreDocumentTest
{
protected:
};

const CQuorinColor kBlack{0, 0, 0, 1};

// Creation and Reset lead to different colours: a new material has a diffuse of 0.7 grey, a reset
// one has black. Reset clears the second name, the colour values and the texture, but keeps the
// stored reference name and the user list, so an object that uses the material stays registered
// with it.
TEST_F(MaterialTest, FreshMaterialsAreGreyAndResetOnesBlack)
{
    CQuorinMaterial* material = CQuorinMaterial::Create(document);
    CQuorinBasicGeneralMaterial* general = material->GetGeneralMaterial();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(material->GetBasicClassName(), CQuorinString(L"CQuorinGeneralMaterial"));
    EXPECT_EQ(general->GetDiffuseColor(), (CQuorinColor{0.7, 0.7, 0.7, 1}));
    EXPECT_EQ(general->GetAmbientColor(), kBlack);
    EXPECT_EQ(general->GetSpecularColor(), kBlack);
    EXPECT_EQ(general->GetEmissionColor(), kBlack);
    EXPECT_EQ(general->GetAlpha(), 1.0);
    EXPECT_FALSE(general->GetTexture(0).HasFilename());

    CQuorin3DObject* user = CQuorin3DObject::Create(document);
    material->AddUser(user);
    material->SetReferenceName(CQuorinString(L"ref"));
    material->SetSecondName(CQuorinString(L"second"));
    // Values are moved off their defaults first, so a field that Reset skipped would show up.
    // Alpha, for instance, goes to 0.5 here and must come back as 1.0.
    general->SetDiffuseColor(0.1, 0.2, 0.3, 0.4);
    general->SetAlpha(0.5);
    // The name is set before the scale because a new name can put the scale back to 1, which would
    // hide whether Reset did so.
    general->SetTextureFilename(CQuorinString(L"a.png"), 0);
    general->GetTexture(0).SetScale(2, 3);

    material->Reset();
    EXPECT_TRUE(material->GetName().IsEmpty());
    EXPECT_TRUE(material->GetSecondName().IsEmpty());
    EXPECT_EQ(material->GetStoredReferenceName(), CQuorinString(L"ref"));
    EXPECT_EQ(material->GetUsers().GetCount(), 1u);
    EXPECT_EQ(general->GetDiffuseColor(), kBlack);
    EXPECT_EQ(general->GetAlpha(), 1.0);
    EXPECT_FALSE(general->GetTexture(0).HasFilename());
    EXPECT_EQ(general->GetTexture(0).GetUScale(), 1.0);
}

TEST_F(MaterialTest, TextureFileNamesAndPlacement)
{
    CQuorinTexture texture;
    texture.SetAngle(0.5);
    texture.SetScale(2, 3);
    texture.SetBaseFolder(CQuorinString(L"/maps/"));
    // With true the new name keeps angle, scale and base folder, which suits swapping the image
    // under an existing placement. The stored name has its forward slashes turned into
    // backslashes, while the base folder stays as it was written.
    texture.SetFilename(CQuorinString(L"wood/oak.png"), true);
    EXPECT_EQ(texture.GetFilename(), CQuorinString(L"wood\\oak.png"));
    EXPECT_EQ(texture.GetAngle(), 0.5);
    EXPECT_EQ(texture.GetVScale(), 3.0);
    EXPECT_EQ(texture.GetBaseFolder(), CQuorinString(L"/maps/"));

    // With false the name starts a new placement: angle 0, both scales 1 and no base folder. The
    // slashes are converted in this mode too.
    texture.SetFilename(CQuorinString(L"c:/t/oak.png"), false);
    EXPECT_EQ(texture.GetFilename(), CQuorinString(L"c:\\t\\oak.png"));
    EXPECT_EQ(texture.GetAngle(), 0.0);
    EXPECT_EQ(texture.GetUScale(), 1.0);
    EXPECT_EQ(texture.GetVScale(), 1.0);
    EXPECT_TRUE(texture.GetBaseFolder().IsEmpty());

    struct Case
    {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* full;
    };
    // The folder is put in front of a bare file name only. A name that already holds a directory,
    // such as wood/oak.png, is returned without the folder, and an empty name gives an empty path
    // rather than the folder alone.
    const Case cases[] = {
        {L"", L"oak.png", L"oak.png"},
        {L"/maps/", L"oak.png", L"/maps/oak.png"},
        {L"/maps", L"oak.png", L"/mapsoak.png"}, // joined as they are
        {L"/maps/", L"wood/oak.png", L"wood\\oak.png"},
        {L"/maps/", L"", L""},
    };
    for (const Case& c : cases)
    {
        CQuorinTexture t;
        // The name must come first: SetFilename with false empties the base folder, so the
        // opposite order would lose the folder under test.
        t.SetFilename(CQuorinString(c.name), false);
        t.SetBaseFolder(CQuorinString(c.folder));
        EXPECT_EQ(t.GetFullPath(), CQuorinString(c.full)) << c.folder << " + " << c.name;
    }
}

TEST_F(MaterialTest, NamedPropertiesReachColoursAlphaAndTexture)
{
    CQuorinBasicGeneralMaterial general;
    EXPECT_EQ(general.GetDataMembersCount(), 6);
    // Index, name and kind belong together. Entry i of both arrays describes property i, so
    // inserting or reordering a property changes what callers that address properties by index
    // will reach.
    const wchar_t* names[] = {L"Ambient Color",  L"Diffuse Color", L"Specular Color",
                              L"Emission Color", L"Alpha",         L"Texture Filename"};
    const EQuorinDataMemberKind kinds[] = {
        EQuorinDataMemberKind::Color,  EQuorinDataMemberKind::Color,
        EQuorinDataMemberKind::Color,  EQuorinDataMemberKind::Color,
        EQuorinDataMemberKind::Double, EQuorinDataMemberKind::FileName};
    for (int i = 0; i < 6; ++i)
    {
        EQuorinDataMemberKind kind;
        CQuorinString name;
        EXPECT_NE(general.GetDataMemberAt(i, &kind, &name, false), nullptr);
        EXPECT_EQ(name, CQuorinString(names[i]));
        EXPECT_EQ(kind, kinds[i]);
    }
    // Valid indices run from 0 to 5; one past the end and a negative index both give null. The
    // kind and name outputs may be null when the caller wants just the pointer.
    EXPECT_EQ(general.GetDataMemberAt(6, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(general.GetDataMemberAt(-1, nullptr, nullptr, false), nullptr);

    // A colour property is four doubles, red first.
    auto* emission = static_cast<double*>(general.GetDataMemberAt(3, nullptr, nullptr, false));
    // The pointer leads into the material's own storage, so no further call is needed for a
    // colour. Emission starts as 0, 0, 0, 1; writing slots 0 and 3 gives 0.25, 0, 0, 0.5.
    emission[0] = 0.25;
    emission[3] = 0.5;
    EXPECT_EQ(general.GetEmissionColor(), (CQuorinColor{0.25, 0, 0, 0.5}));

    // A file name written through the property list is applied like SetFilename(name, false).
    general.GetTexture(0).SetScale(4, 4);
    auto* file = static_cast<CQuorinString*>(general.GetDataMemberAt(5, nullptr, nullptr, false));
    *file = CQuorinString(L"a/b.png");
    // Unlike a colour, a written file name takes effect through this second call with true. It
    // turns a/b.png into its backslash form and puts the scale of 4 set above back to 1.
    general.GetDataMemberAt(5, nullptr, nullptr, true);
    EXPECT_EQ(general.GetTexture(0).GetFilename(), CQuorinString(L"a\\b.png"));
    EXPECT_EQ(general.GetTexture(0).GetUScale(), 1.0);
}

// Texture index 0 is the one real slot. Other indices still return a usable reference, so callers
// need no range check, but a name set through them is dropped and x.png is found nowhere.
TEST_F(MaterialTest, OnlyTextureZeroBelongsToTheMaterial)
{
    CQuorinBasicGeneralMaterial general;
    general.SetTextureFilename(CQuorinString(L"x.png"), 1);
    general.SetTextureFilename(CQuorinString(L"y.png"), 0);
    EXPECT_EQ(general.GetTexture(0).GetFilename(), CQuorinString(L"y.png"));
    EXPECT_FALSE(general.GetTexture(1).HasFilename());
    // Indices 1 and -3 yield the same fallback object, which is distinct from texture zero.
    EXPECT_EQ(&general.GetTexture(1), &general.GetTexture(-3));
    EXPECT_NE(&general.GetTexture(1), &general.GetTexture(0));

    std::vector<CQuorinTexture*> textures;
    CQuorinBasicGeneralMaterial empty;
    empty.GetTextures(textures, false);
    EXPECT_TRUE(textures.empty());
    // The flag decides whether a texture without a file name is listed. With false the empty
    // material added nothing; with true it adds one entry. GetTextures appends and does not clear
    // the vector, so the second material's texture lands at position 1.
    empty.GetTextures(textures, true);
    general.GetTextures(textures, false);
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[1], &general.GetTexture(0));
}

TEST_F(MaterialTest, InterpolationBlendsColoursAndChoosesTheTexture)
{
    CQuorinBasicGeneralMaterial a;
    CQuorinBasicGeneralMaterial b;
    // The two ends differ in colour, alpha and texture name, so each result shows which side it
    // came from. Material a keeps its default alpha of 1.
    a.SetDiffuseColor(0, 0, 0, 1);
    b.SetDiffuseColor(1, 0.5, 0, 0);
    b.SetAlpha(0.0);
    a.SetTextureFilename(CQuorinString(L"a.png"), 0);
    b.SetTextureFilename(CQuorinString(L"b.png"), 0);

    // At 0.0 the colours are those of a, yet the texture is taken from b. The last argument alone
    // picks the texture, false for the other material and true for this one; the blend position
    // plays no part.
    auto start = a.Interpolate(b, 0.0, false);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->GetDiffuseColor(), a.GetDiffuseColor());
    EXPECT_EQ(start->GetTexture(0).GetFilename(), CQuorinString(L"b.png"));

    auto middle = a.Interpolate(b, 0.5, true);
    // Each channel is blended on its own, including the fourth: halfway between 0, 0, 0, 1 and 1,
    // 0.5, 0, 0 lies 0.5, 0.25, 0, 0.5. The separate alpha value goes from 1 and 0 to 0.5 in the
    // same way.
    EXPECT_EQ(middle->GetDiffuseColor(), (CQuorinColor{0.5, 0.25, 0, 0.5}));
    EXPECT_EQ(middle->GetAlpha(), 0.5);
    EXPECT_EQ(middle->GetTexture(0).GetFilename(), CQuorinString(L"a.png"));

    // A second kind of basic material, with just enough behaviour to be instantiated.
    // Interpolation needs two general materials, so passing this one must yield null and not a
    // partly blended result.
    class OtherKind : public CQuorinBasicMaterial
    {
    public:
        CQuorinString GetClassName() const override { return CQuorinString(L"Other"); }
        void Reset() override {}
        std::unique_ptr<CQuorinBasicMaterial> Clone() const override { return nullptr; }
        bool Write(CQuorinArchive&) const override { return true; }
        bool Read(CQuorinArchive&) override { return true; }
        std::unique_ptr<CQuorinBasicGeneralMaterial> Interpolate(const CQuorinBasicMaterial&,
                                                                 double, bool) const override
        {
            return nullptr;
        }
        void CopyFrom(const CQuorinBasicMaterial&) override {}
        std::unique_ptr<CQuorinBasicGeneralMaterial> CloneGeneral() const override
        {
            return nullptr;
        }
        void GetTextures(std::vector<CQuorinTexture*>&, bool) override {}
    };
    EXPECT_EQ(a.Interpolate(OtherKind(), 0.5, false), nullptr);

    CQuorinBasicGeneralMaterial copy;
    copy.CopyFrom(b);
    EXPECT_EQ(copy.GetDiffuseColor(), b.GetDiffuseColor());
    EXPECT_EQ(copy.GetTexture(0).GetFilename(), CQuorinString(L"b.png"));
}

TEST_F(MaterialTest, ReferenceNamesAndCopiesIntoTheDefaultDocument)
{
    CQuorinMaterial* material = CQuorinMaterial::Create(document);
    material->SetName(CQuorinString(L"Steel"));
    material->SetSecondName(CQuorinString(L"alt"));
    // A reference name set here has no effect on GetReferenceName, because outside the default
    // document a material is known by a key built from its document's UUID.
    material->SetReferenceName(CQuorinString(L"ignored outside the default document"));
    material->GetGeneralMaterial()->SetDiffuseColor(1, 0, 0, 1);
    material->AddUser(CQuorin3DObject::Create(document));

    const CQuorinString key =
        CQuorinString(L"4_") + document->GetUUID().ToString() + CQuorinString(L"_1");
    EXPECT_EQ(material->GetReferenceName(), key);

    CQuorinDocument* defaults = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    // A null target means the default document. The copy keeps both names and stores the
    // original's key as its reference name, which lets it be traced back to the original. Users
    // are not carried over, since no object refers to the copy yet.
    CQuorinMaterial* copy = material->CloneInto(nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOwnerDocument(), defaults);
    // Cloning into another document must leave the current document unchanged, or objects created
    // afterwards could end up in the wrong place.
    EXPECT_EQ(CQuorinDocumentsContainer::GetInstance()->GetCurrentDocument(), document);
    EXPECT_EQ(copy->GetName(), CQuorinString(L"Steel"));
    EXPECT_EQ(copy->GetSecondName(), CQuorinString(L"alt"));
    EXPECT_EQ(copy->GetReferenceName(), key);
    EXPECT_TRUE(copy->GetUsers().IsEmpty());
    EXPECT_EQ(copy->GetGeneralMaterial()->GetDiffuseColor(), (CQuorinColor{1, 0, 0, 1}));
    // Changing the copy and then reading the original shows that the two do not share one general
    // material.
    copy->GetGeneralMaterial()->SetDiffuseColor(0, 1, 0, 1);
    EXPECT_EQ(material->GetGeneralMaterial()->GetDiffuseColor(), (CQuorinColor{1, 0, 0, 1}));

    // An object outside the default document never shares the default document's material:
    // it gets a copy in its own document, which still stands for the original.
    CQuorin3DObject* object = CQuorin3DObject::Create(document);
    object->SetMaterial(copy);
    CQuorinMaterial* used = object->GetMaterial();
    ASSERT_NE(used, nullptr);
    EXPECT_NE(used, copy);
    EXPECT_EQ(used->GetOwnerDocument(), document);
    EXPECT_EQ(used->GetName(), CQuorinString(L"Steel"));
    // The user is registered with the local copy, not with the material that was passed in. Code
    // that looks for an object's material must therefore ask the object.
    EXPECT_TRUE(copy->GetUsers().IsEmpty());
    EXPECT_TRUE(used->GetUsers().Contains(object->GetOwnID()));
    // Assigning null also removes the object's ID from the old material's users, so the list
    // follows the assignments in both directions.
    object->SetMaterial(nullptr);
    EXPECT_TRUE(used->GetUsers().IsEmpty());

    // A copy into an ordinary document is known by its own key.
    CQuorinDocument* other = CQuorinDocument::Create(true);
    CQuorinMaterial* elsewhere = material->CloneInto(other);
    EXPECT_EQ(elsewhere->GetReferenceName(), elsewhere->GetUniqueKey());
    EXPECT_TRUE(elsewhere->GetStoredReferenceName().IsEmpty());
}

TEST_F(MaterialTest, ArchiveFieldOrderAndRoundTrip)
{
    CQuorinMaterial* material = CQuorinMaterial::Create(document);
    material->SetSecondName(CQuorinString(L"second"));
    CQuorin3DObject* user = CQuorin3DObject::Create(document);
    // A user is recorded once however often it is added, and null is ignored. The three calls
    // leave one entry, which fixes the user block at one count plus three values.
    material->AddUser(user);
    material->AddUser(user);
    material->AddUser(nullptr);
    CQuorinBasicGeneralMaterial* general = material->GetGeneralMaterial();
    general->SetAmbientColor(0.1, 0.2, 0.3, 0.4);
    general->SetAlpha(0.25);
    general->SetTextureFilename(CQuorinString(L"t.png"), 0);
    general->GetTexture(0).SetAngle(0.75);
    general->GetTexture(0).SetScale(2, 3);

    MemoryArchive archive;
    ASSERT_TRUE(material->Write(archive));
    const auto& v = archive.values();
    // entity (5), second name, reference name, users (1 + 3), flag, 4 colours (16), alpha,
    // texture count, texture (5), flag.
    ASSERT_EQ(v.size(), 5u + 2 + 4 + 1 + 16 + 1 + 1 + 5 + 1);
    // Positions follow from the layout above: five entity values fill 0 to 4, the names 5 and 6,
    // the user count 7 and the user 8 to 10. Colours start at 12 with ambient, and 16 doubles
    // later alpha sits at 28. Adding or moving a field shifts everything after it and makes older
    // archives unreadable by position.
    EXPECT_EQ(std::get<std::wstring>(v[5]), L"second");
    EXPECT_EQ(std::get<int>(v[7]), 1);
    EXPECT_EQ(std::get<int>(v[8]), user->GetIndex());
    EXPECT_EQ(std::get<int>(v[10]), static_cast<int>(eQuorinType3DObject));
    EXPECT_EQ(std::get<bool>(v[11]), false);
    EXPECT_EQ(std::get<double>(v[12]), 0.1);
    EXPECT_EQ(std::get<double>(v[28]), 0.25);
    EXPECT_EQ(std::get<int>(v[29]), 1);
    EXPECT_EQ(std::get<int>(v[30]), 1);
    EXPECT_EQ(std::get<std::wstring>(v[31]), L"t.png");
    EXPECT_EQ(std::get<double>(v[32]), 0.75);
    EXPECT_EQ(std::get<double>(v[34]), 3.0);

    CQuorinMaterial* back = CQuorinMaterial::Create(document);
    ASSERT_TRUE(back->Read(archive));
    // Read must consume exactly what Write produced. A leftover value would mean the two disagree
    // on the layout, and whatever followed in a larger archive would be misread.
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_EQ(back->GetSecondName(), CQuorinString(L"second"));
    EXPECT_EQ(back->GetUsers().GetCount(), 1u);
    const CQuorinBasicGeneralMaterial* read = back->GetGeneralMaterial();
    EXPECT_EQ(read->GetAmbientColor(), (CQuorinColor{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(read->GetDiffuseColor(), (CQuorinColor{0.7, 0.7, 0.7, 1}));
    EXPECT_EQ(read->GetAlpha(), 0.25);
    EXPECT_EQ(read->GetTexture(0).GetFilename(), CQuorinString(L"t.png"));
    EXPECT_EQ(read->GetTexture(0).GetAngle(), 0.75);
    EXPECT_EQ(read->GetTexture(0).GetUScale(), 2.0);
}

} // namespace

namespace
{

using namespace quorin::test;

// Provides one material with a named texture, which the objects made by objectWith share. That
// sharing matters, since the texture may be reset only after its transform has reached the tables
// of the objects using it.
class TextureBakeTest : public quorin::test::CoreDocumentTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first because the material is created in the document it
        // prepares.
        CoreDocumentTest::SetUp();
        material = CQuorinMaterial::Create(document);
        material->GetGeneralMaterial()->SetTextureFilename(CQuorinString(L"t.png"), 0);
    }

    CQuorinTexture& texture() { return material->GetGeneralMaterial()->GetTexture(0); }

    // Builds an object that uses the shared material. The table may be shared between objects, or
    // null for an object without coordinates.
    CQuorin3DObject* objectWith(CQuorinTextureCoordinatesTable* table)
    {
        CQuorin3DObject* object = CQuorin3DObject::Create(document);
        object->SetMaterial(material);
        object->SetTextureCoordinatesTable(table);
        return object;
    }

    CQuorinTextureCoordinatesTable* tableOf(std::initializer_list<std::pair<double, double>> pairs)
    {
        CQuorinTextureCoordinatesTable* table = CQuorinTextureCoordinatesTable::Create(document);
        for (auto [u, v] : pairs)
            table->AddCoordinate(u, v);
        return table;
    }

    CQuorinMaterial* material = nullptr;
};

// Two objects share both material and table. Scaling the shared table once per object would turn 1
// into 4, so one object receives its own copy and the other keeps the original. Both tables end up
// at 2, and the second coordinate's v goes from 0.25 to 0.5.
TEST_F(TextureBakeTest, ASharedTableIsCopiedBeforeItIsScaled)
{
    CQuorinTextureCoordinatesTable* shared = tableOf({{1, 1}, {0.5, 0.25}});
    CQuorin3DObject* first = objectWith(shared);
    CQuorin3DObject* second = objectWith(shared);
    texture().SetScale(2, 2);

    document->BakeTextureTransforms();
    CQuorinTextureCoordinatesTable* firstTable = first->GetTextureCoordinatesTable();
    ASSERT_NE(firstTable, nullptr);
    EXPECT_NE(firstTable, shared);
    EXPECT_EQ(second->GetTextureCoordinatesTable(), shared);
    for (const CQuorinTextureCoordinatesTable* table : {firstTable, shared})
    {
        EXPECT_EQ(table->GetCoordinate(0).u, 2.0);
        EXPECT_EQ(table->GetCoordinate(1).v, 0.5);
    }
    // Once the coordinates carry the transform, the texture must be neutral again. Otherwise it
    // would be applied twice, at display and at the next bake.
    EXPECT_EQ(texture().GetUScale(), 1.0);
    EXPECT_EQ(texture().GetVScale(), 1.0);
    EXPECT_EQ(texture().GetAngle(), 0.0);

    // A second bake finds nothing left to apply.
    document->BakeTextureTransforms();
    EXPECT_EQ(shared->GetCoordinate(0).u, 2.0);
}

TEST_F(TextureBakeTest, ScaleComesFirstAndTinyAnglesAreNoRotation)
{
    struct Case
    {
        double angle;
        double u, v;
    };
    // The point 1, 0 tells the order apart. Scaling by 2 and 3 first gives 2, 0, and turning that
    // by 0.5 gives v as 2 sin 0.5; turning first would give 3 sin 0.5. An angle of 1e-10 must
    // leave v at exactly 0.
    const Case cases[] = {
        {1e-10, 2.0, 0.0},
        {0.5, 2.0 * std::cos(0.5), 2.0 * std::sin(0.5)},
    };
    for (const Case& c : cases)
    {
        CQuorinTextureCoordinatesTable* table = tableOf({{1, 0}});
        objectWith(table);
        // Scale and angle are set again in each round because the previous bake put them back to
        // neutral.
        texture().SetScale(2, 3);
        texture().SetAngle(c.angle);
        document->BakeTextureTransforms();
        EXPECT_DOUBLE_EQ(table->GetCoordinate(0).u, c.u) << c.angle;
        EXPECT_DOUBLE_EQ(table->GetCoordinate(0).v, c.v) << c.angle;
        // The next case starts from fresh coordinates.
        table->SetCoordinate(0, 0, 0);
    }
}

// An object without a table is no error: the bake creates no table for it but still resets the
// texture of its material.
TEST_F(TextureBakeTest, ObjectsWithoutCoordinatesOnlyResetTheTexture)
{
    CQuorin3DObject* object = objectWith(nullptr);
    texture().SetScale(4, 4);
    texture().SetAngle(1);
    document->BakeTextureTransforms();
    EXPECT_EQ(object->GetTextureCoordinatesTable(), nullptr);
    EXPECT_EQ(texture().GetUScale(), 1.0);
    EXPECT_EQ(texture().GetAngle(), 0.0);
}

TEST_F(TextureBakeTest, PlacedDocumentsAreBakedOnceHoweverOftenTheyArePlaced)
{
    CQuorinDocument* part = CQuorinDocument::Create(true);
    CQuorinMaterial* partMaterial = CQuorinMaterial::Create(part);
    partMaterial->GetGeneralMaterial()->SetTextureFilename(CQuorinString(L"p.png"), 0);
    partMaterial->GetGeneralMaterial()->GetTexture(0).SetScale(3, 3);
    CQuorinTextureCoordinatesTable* table = CQuorinTextureCoordinatesTable::Create(part);
    table->AddCoordinate(1, 1);
    CQuorin3DObject* object = CQuorin3DObject::Create(part);
    object->SetMaterial(partMaterial);
    object->SetTextureCoordinatesTable(table);
    // The part is placed twice, and the cycle added next leads back to the outer document. The
    // bake must remember which documents it has visited, or it would scale the part repeatedly or
    // never end.
    for (int i = 0; i < 2; ++i)
        CQuorinDocumentInstance::Create(document)->SetDocument(part);
    CQuorinDocumentInstance::Create(part)->SetDocument(document); // a cycle

    document->BakeTextureTransforms();
    // A single pass turns 1 into 3; a second one with the same scale would have given 9.
    EXPECT_EQ(object->GetTextureCoordinatesTable()->GetCoordinate(0).u, 3.0);
    EXPECT_EQ(partMaterial->GetGeneralMaterial()->GetTexture(0).GetUScale(), 1.0);
    // The bake reaches the placed document's own state too: its reset flag is set and its applied
    // flag is off when the bake returns.
    EXPECT_TRUE(part->GetTextureTransformsReset());
    EXPECT_FALSE(part->GetTextureTransformsApplied());
}

} // namespace
