// Lights: the four basic kinds made from their class names, their properties, Reset and
// Interpolate; light entities shared by light sources, copied and relinked; boxes; and the
// archive forms value by value.
#include "core/QuorinLight.h"
#include "core/QuorinBasicLight.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinLightSource.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/ArchiveFailures.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"

#include <string>
#include <vector>

namespace
{

using quorin::test::MemoryArchive;
using Value = MemoryArchive::Value;

// These names serve both as the argument that picks the kind of basic light and as the text stored
// in an archive to tell which kind follows.
const CQuorinString kSpot(L"CQuorinBasicSpotLight");
const CQuorinString kPoint(L"CQuorinBasicPointLight");

using LightTest = quorin::test::CoreDocumentTest;

// The names and kinds of the properties of an object, in index order.
std::vector<std::pair<std::wstring, EQuorinDataMemberKind>>
PropertyList(CQuorinDataMembersManager& object)
{
    std::vector<std::pair<std::wstring, EQuorinDataMemberKind>> list;
    const int count = object.GetDataMembersCount();
    for (int i = 0; i < count; ++i)
    {
        EQuorinDataMemberKind kind = EQuorinDataMemberKind::String;
        CQuorinString name;
        EXPECT_NE(object.GetDataMemberAt(i, &kind, &name, false), nullptr) << i;
        list.emplace_back(name.GetStdWString(), kind);
    }
    // An index equal to the count is one past the end and must give null. This call also shows
    // that both output pointers may be null.
    EXPECT_EQ(object.GetDataMemberAt(count, nullptr, nullptr, false), nullptr);
    return list;
}

TEST_F(LightTest, BasicLightsFromTheirClassNames)
{
    using Kind = EQuorinDataMemberKind;
    // The order counts as well as the names, since properties are addressed by index: Color is 0
    // and Power 1 in all four kinds, and a spot light appends Blend as 2 and ConeAngle as 3.
    const std::vector<std::pair<std::wstring, Kind>> plain = {{L"Color", Kind::Color},
                                                              {L"Power", Kind::Double}};
    std::vector<std::pair<std::wstring, Kind>> spot = plain;
    spot.insert(spot.end(), {{L"Blend", Kind::Double}, {L"ConeAngle", Kind::Double}});
    // Names are matched exactly: a lower-case l in Spotlight or a trailing space already yields no
    // light, as do the name of a material class and the empty string.
    const struct
    {
        const wchar_t* name;
        bool made;
        std::vector<std::pair<std::wstring, Kind>> properties;
    } cases[] = {
        {L"CQuorinBasicPointLight", true, plain},       {L"CQuorinBasicSpotLight", true, spot},
        {L"CQuorinBasicDirectionalLight", true, plain}, {L"CQuorinBasicAreaLight", true, plain},
        {L"CQuorinBasicSpotlight", false, {}},          {L"CQuorinBasicPointLight ", false, {}},
        {L"CQuorinGeneralMaterial", false, {}},         {L"", false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        std::unique_ptr<CQuorinBasicLight> light =
            CQuorinBasicLight::CreateByClassName(CQuorinString(c.name));
        ASSERT_EQ(light != nullptr, c.made);
        if (!light)
            continue;
        EXPECT_EQ(light->GetClassName(), CQuorinString(c.name));
        EXPECT_EQ(PropertyList(*light), c.properties);
        EXPECT_EQ(light->GetColor(), CQuorinColor(1, 1, 1, 1));
        EXPECT_EQ(light->GetPower(), 1.0);
        // A new box is valid and covers just the origin rather than being empty. Extending it
        // therefore keeps the origin inside, which the box values in the later tests depend on.
        const CQuorinBoxRecord& box = light->GetBox();
        EXPECT_TRUE(box.IsValid());
        EXPECT_EQ(box.GetMin(), CQuorin3DVertex(0, 0, 0));
        EXPECT_EQ(box.GetMax(), CQuorin3DVertex(0, 0, 0));
        for (const CQuorin3DVertex& corner : box.GetCorners())
            EXPECT_EQ(corner, CQuorin3DVertex(0, 0, 0));
        // A clone is a new light of the same kind.
        std::unique_ptr<CQuorinBasicLight> clone = light->Clone();
        EXPECT_NE(clone.get(), light.get());
        EXPECT_EQ(clone->GetClassName(), light->GetClassName());
    }

    auto spotLight = CQuorinBasicSpotLight();
    EXPECT_EQ(spotLight.GetBlend(), 0.5);
    EXPECT_EQ(spotLight.GetConeAngle(), 30.0);
    // The properties hand out the members themselves.
    *static_cast<double*>(spotLight.GetDataMemberAt(1, nullptr, nullptr, false)) = 4.0;
    *static_cast<double*>(spotLight.GetDataMemberAt(2, nullptr, nullptr, false)) = 0.1;
    *static_cast<double*>(spotLight.GetDataMemberAt(3, nullptr, nullptr, false)) = 12.0;
    // Data members come back as untyped pointers, so the cast must fit the member's kind: a colour
    // at index 0, doubles at 1 to 3.
    static_cast<CQuorinColor*>(spotLight.GetDataMemberAt(0, nullptr, nullptr, false))
        ->Set(0.5, 0, 0, 1);
    EXPECT_EQ(spotLight.GetPower(), 4.0);
    EXPECT_EQ(spotLight.GetBlend(), 0.1);
    EXPECT_EQ(spotLight.GetConeAngle(), 12.0);
    std::unique_ptr<CQuorinDataMembersManager> data = spotLight.CloneData();
    auto* cloned = dynamic_cast<CQuorinBasicSpotLight*>(data.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetConeAngle(), 12.0);
    EXPECT_EQ(cloned->GetColor(), CQuorinColor(0.5, 0, 0, 1));
    // Reset gives a spot light its defaults back; the other kinds keep their values.
    spotLight.Reset();
    EXPECT_EQ(spotLight.GetColor(), CQuorinColor(1, 1, 1, 1));
    EXPECT_EQ(spotLight.GetPower(), 1.0);
    EXPECT_EQ(spotLight.GetBlend(), 0.5);
    EXPECT_EQ(spotLight.GetConeAngle(), 30.0);
    CQuorinBasicPointLight point;
    point.SetPower(3.0);
    point.Reset();
    EXPECT_EQ(point.GetPower(), 3.0);
}

// The factor is the share of the second light. At 0.5 the colour becomes ((0 + 1) / 2, (0.25 +
// 0.75) / 2, (0.5 + 0) / 2, (1 + 0) / 2), the power 2 and the cone angle 30. The box is not
// blended but taken whole, so the two boxes have to differ for the check to tell them apart.
TEST_F(LightTest, InterpolationBetweenLightsOfOneKind)
{
    CQuorinBasicSpotLight first;
    first.SetColor({0, 0.25, 0.5, 1});
    first.SetPower(1);
    first.SetBlend(0);
    first.SetConeAngle(10);
    first.GetBox().Extend({-7, -7, -7});
    CQuorinBasicSpotLight second;
    second.SetColor({1, 0.75, 0, 0});
    second.SetPower(3);
    second.SetBlend(1);
    second.SetConeAngle(50);
    second.GetBox().Extend({4, 5, 6});
    second.GetBox().UpdateCorners();

    std::unique_ptr<CQuorinBasicLight> mean = first.Interpolate(second, 0.5);
    auto* spot = dynamic_cast<CQuorinBasicSpotLight*>(mean.get());
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->GetColor(), CQuorinColor(0.5, 0.5, 0.25, 0.5));
    EXPECT_EQ(spot->GetPower(), 2.0);
    EXPECT_EQ(spot->GetBlend(), 0.5);
    EXPECT_EQ(spot->GetConeAngle(), 30.0);
    // The box is the second light's.
    EXPECT_EQ(spot->GetBox().GetMin(), CQuorin3DVertex(0, 0, 0));
    EXPECT_EQ(spot->GetBox().GetMax(), CQuorin3DVertex(4, 5, 6));
    EXPECT_EQ(spot->GetBox().GetCorners()[7], CQuorin3DVertex(4, 5, 6));

    CQuorinBasicPointLight point;
    CQuorinBasicAreaLight area;
    EXPECT_EQ(point.Interpolate(first, 0.5), nullptr);
    EXPECT_EQ(first.Interpolate(point, 0.5), nullptr);
    EXPECT_EQ(point.Interpolate(area, 0.5), nullptr);
    CQuorinBasicPointLight brighter;
    brighter.SetPower(5);
    // With a factor of 0.25 the power is 1 + 0.25 * (5 - 1) = 2, nearer to the light that the
    // method is called on.
    std::unique_ptr<CQuorinBasicLight> between = point.Interpolate(brighter, 0.25);
    ASSERT_NE(dynamic_cast<CQuorinBasicPointLight*>(between.get()), nullptr);
    EXPECT_EQ(between->GetPower(), 2.0);
}

// A light entity adds no property of its own to this interface and passes requests on to the basic
// light it holds. A light without one is still a valid entity, but its property count is 0 and its
// members and cloned data are null.
TEST_F(LightTest, ALightListsItsBasicLightsPropertiesOnly)
{
    CQuorinLight* spot = CQuorinLight::Create(document, kSpot);
    EXPECT_EQ(spot->GetBasicClassName(), kSpot);
    EXPECT_EQ(PropertyList(*spot).size(), 4u);
    EXPECT_EQ(PropertyList(*spot)[0].first, L"Color");

    // An unknown kind makes a light without a basic light and without properties.
    CQuorinLight* none = CQuorinLight::Create(document, CQuorinString(L"Lamp"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetBasicLight(), nullptr);
    EXPECT_EQ(none->GetBasicClassName(), CQuorinString());
    EXPECT_EQ(none->GetDataMembersCount(), 0);
    EXPECT_EQ(none->GetDataMemberAt(0, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(none->CloneData(), nullptr);

    // SetData installs a clone of a basic light; anything else changes nothing.
    CQuorinBasicSpotLight given;
    given.SetConeAngle(45);
    none->SetData(&given);
    auto* installed = dynamic_cast<CQuorinBasicSpotLight*>(none->GetBasicLight());
    ASSERT_NE(installed, nullptr);
    EXPECT_NE(installed, &given);
    EXPECT_EQ(installed->GetConeAngle(), 45.0);
    // spot is a light entity and not a basic light, so it is ignored; comparing pointers shows
    // that the installed basic light was not even replaced by an equal one.
    none->SetData(spot);
    EXPECT_EQ(none->GetBasicLight(), installed);

    // The default light of a new document is a point light.
    EXPECT_NE(dynamic_cast<CQuorinBasicPointLight*>(document->GetLight(0)->GetBasicLight()),
              nullptr);
}

// Follows one light as a shared object. Two sources link to it, the copied document's sources link
// to it too, a relink splits the copies off onto one private light, and finally the data interface
// swaps, changes and removes the link. The light's set of users has to follow each change of a
// link.
TEST_F(LightTest, SourcesShareTheirLightAndRelinksGiveThemOnePrivateCopy)
{
    CQuorinLight* light = CQuorinLight::Create(document, kSpot);
    light->SetName(CQuorinString(L"lamp"));
    CQuorinLightSource* first = CQuorinLightSource::Create(document);
    CQuorinLightSource* second = CQuorinLightSource::Create(document);
    CQuorinLightSource::SetLight(light, first);
    CQuorinLightSource::SetLight(light, second);
    EXPECT_EQ(first->GetLight(), light);
    EXPECT_EQ(light->GetUsers().GetCount(), 2u);
    EXPECT_FALSE(first->GetLightID().IsOwnerDeleted());

    // The source's own two properties come first, then the light's.
    const auto properties = PropertyList(*first);
    // Two properties of the source and four of the spot light make 6, so light index n appears as
    // n + 2: Power is 1 on the light and 3 here.
    ASSERT_EQ(properties.size(), 6u);
    EXPECT_EQ(properties[0].first, L"Name");
    EXPECT_EQ(properties[1].first, L"Hide Geometry");
    EXPECT_EQ(properties[3].first, L"Power");
    EXPECT_EQ(properties[5].first, L"ConeAngle");
    *static_cast<double*>(first->GetDataMemberAt(3, nullptr, nullptr, false)) = 7.0;
    EXPECT_EQ(*static_cast<double*>(second->GetDataMemberAt(3, nullptr, nullptr, false)), 7.0);
    EXPECT_EQ(light->GetBasicLight()->GetPower(), 7.0);

    // Copies keep sharing the light.
    CQuorinDocument* copy = document->CreateCopy();
    CQuorinLightSource* firstCopy = copy->GetLightSource(1);
    CQuorinLightSource* secondCopy = copy->GetLightSource(2);
    ASSERT_NE(firstCopy, nullptr);
    ASSERT_NE(secondCopy, nullptr);
    EXPECT_EQ(firstCopy->GetLight(), light);
    EXPECT_EQ(secondCopy->GetLight(), light);
    EXPECT_EQ(light->GetUsers().GetCount(), 4u);

    // A relink gives both copies one light of their own; the originals keep theirs.
    const int lightsBefore = copy->GetEntityCount(eQuorinTypeLight);
    // The copy is relinked into itself. Its two sources shared a light before and must share the
    // new one as well, so the light count grows by exactly 1 and not by one per source. The light
    // is copied although the type passed names transforms.
    ASSERT_TRUE(copy->RelinkReferences(copy, eQuorinTypeTransform));
    CQuorinLight* privateLight = firstCopy->GetLight();
    ASSERT_NE(privateLight, nullptr);
    EXPECT_NE(privateLight, light);
    EXPECT_EQ(secondCopy->GetLight(), privateLight);
    EXPECT_EQ(privateLight->GetOwnerDocument(), copy);
    EXPECT_EQ(privateLight->GetName(), CQuorinString(L"lamp"));
    EXPECT_EQ(privateLight->GetBasicClassName(), kSpot);
    EXPECT_EQ(privateLight->GetBasicLight()->GetPower(), 7.0);
    // The private light has its own basic light with the same values; sharing that object would
    // let a change in one document reach the other.
    EXPECT_NE(privateLight->GetBasicLight(), light->GetBasicLight());
    EXPECT_EQ(privateLight->GetUsers().GetCount(), 2u);
    EXPECT_EQ(light->GetUsers().GetCount(), 2u);
    EXPECT_EQ(first->GetLight(), light);
    EXPECT_EQ(copy->GetEntityCount(eQuorinTypeLight), lightsBefore + 1);
    // A later relink into the same document that meets the original light takes the same
    // copy.
    CQuorinLightSource* third = CQuorinLightSource::Create(document);
    // third lives in the original document, yet relinking it into copy must lead to privateLight:
    // the pairing of original and copy has to outlast the first relink.
    CQuorinLightSource::SetLight(light, third);
    CQuorinSceneNode::RelinkReferencesRecursive(third, copy, eQuorinTypeMaterial);
    EXPECT_EQ(third->GetLight(), privateLight);
    EXPECT_EQ(copy->GetEntityCount(eQuorinTypeLight), lightsBefore + 1);

    // The data interface: a light given becomes the source's light, a basic light replaces
    // the light's basic light.
    CQuorinLight* other = CQuorinLight::Create(document, kPoint);
    first->SetData(other);
    EXPECT_EQ(first->GetLight(), other);
    EXPECT_FALSE(light->GetUsers().Contains(first->GetOwnID()));
    EXPECT_TRUE(other->GetUsers().Contains(first->GetOwnID()));
    CQuorinBasicSpotLight spot;
    // A basic light goes through the link and replaces what other holds; the link itself is
    // untouched, so a second source sharing other would see the change too.
    first->SetData(&spot);
    EXPECT_EQ(other->GetBasicClassName(), kSpot);
    EXPECT_NE(dynamic_cast<CQuorinBasicSpotLight*>(first->CloneData().get()), nullptr);
    CQuorinLightSource::SetLight(nullptr, first);
    EXPECT_EQ(first->GetLight(), nullptr);
    EXPECT_TRUE(other->GetUsers().IsEmpty());
    EXPECT_EQ(first->CloneData(), nullptr);
    EXPECT_EQ(first->GetDataMembersCount(), 2);
}

// A source adds the box of its linked light's basic light to the list, unless there is no light,
// the source is hidden or deleted, or the type passed is that of light sources.
TEST_F(LightTest, ASourceReportsItsLightsBox)
{
    CQuorinLight* light = CQuorinLight::Create(document, kPoint);
    light->GetBasicLight()->GetBox().Extend({1, 2, 3});
    light->GetBasicLight()->GetBox().UpdateCorners();
    CQuorinLightSource* source = CQuorinLightSource::Create(document);
    CQuorinBoundingBoxList boxes;
    source->GetBoundingBoxes(boxes, 0);
    EXPECT_TRUE(boxes.empty()); // no light yet

    CQuorinLightSource::SetLight(light, source);
    source->GetBoundingBoxes(boxes, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].GetMax(), CQuorin3DVertex(1, 2, 3));
    boxes.clear();
    source->GetBoundingBoxes(boxes, eQuorinTypeLightSource);
    EXPECT_TRUE(boxes.empty());
    source->SetHidden(true);
    source->GetBoundingBoxes(boxes, 0);
    EXPECT_TRUE(boxes.empty());
    // Made visible again before being deleted, so the last check rests on the deletion alone.
    source->SetHidden(false);
    source->SetDeleted(true);
    source->GetBoundingBoxes(boxes, 0);
    EXPECT_TRUE(boxes.empty());
}

class LightArchiveTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        uuid = document->GetUUID().ToString().GetStdWString();
    }

    std::wstring uuid;
};

TEST_F(LightArchiveTest, ALightValueByValue)
{
    // The scope object needs a name: it has to last for the reads further down, and an unnamed
    // temporary would be gone at the end of this statement.
    const CQuorinReadArchiveVersionScope readVersion(kQuorinArchiveVersion);
    CQuorinLight* light = CQuorinLight::Create(document, kSpot); // index 1
    light->SetName(CQuorinString(L"L"));
    light->SetReferenceName(CQuorinString(L"ref"));
    CQuorinLightSource* source = CQuorinLightSource::Create(document); // index 1
    CQuorinLightSource::SetLight(light, source);
    auto* spot = static_cast<CQuorinBasicSpotLight*>(light->GetBasicLight());
    spot->SetColor({0.1, 0.2, 0.3, 0.4});
    spot->SetPower(2.5);
    spot->SetBlend(0.75);
    spot->SetConeAngle(20);

    const int lightType = static_cast<int>(eQuorinTypeLight);
    const int sourceType = static_cast<int>(eQuorinTypeLightSource);
    // The values before the box are the entity part of five, the reference name, the user count of
    // 1 with that user's ID as index, UUID and type, and the class name, which thus sits at
    // position 10.
    std::vector<Value> expected = {1,
                                   uuid,
                                   lightType,
                                   false,
                                   std::wstring(L"L"),
                                   std::wstring(L"ref"),
                                   1,
                                   1,
                                   uuid,
                                   sourceType,
                                   std::wstring(L"CQuorinBasicSpotLight"),
                                   true}; // the box: valid, min, max, eight corners at 0
    // Three numbers each for min, max and eight corners: 3 + 3 + 24 = 30. The seven after them are
    // the colour, power, blend and cone angle.
    expected.insert(expected.end(), 30, 0.0);
    expected.insert(expected.end(), {0.1, 0.2, 0.3, 0.4, 2.5, 0.75, 20.0});
    MemoryArchive archive;
    ASSERT_TRUE(light->Write(archive));
    EXPECT_EQ(archive.values(), expected);

    // Read into a light of another kind: the stored kind replaces it.
    CQuorinLight* back = CQuorinLight::Create(document, kPoint);
    // back was made with a point light, so Read must create a spot light from the stored name
    // before it can read the spot light's values.
    ASSERT_TRUE(back->Read(archive));
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_EQ(back->GetName(), CQuorinString(L"L"));
    EXPECT_EQ(back->GetUsers().GetCount(), 1u);
    auto* spotBack = dynamic_cast<CQuorinBasicSpotLight*>(back->GetBasicLight());
    ASSERT_NE(spotBack, nullptr);
    EXPECT_EQ(spotBack->GetColor(), CQuorinColor(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(spotBack->GetPower(), 2.5);
    EXPECT_EQ(spotBack->GetBlend(), 0.75);
    EXPECT_EQ(spotBack->GetConeAngle(), 20.0);
    EXPECT_TRUE(spotBack->GetBox().IsValid());
    quorin::test::expectEveryArchiveFailureStops(*light);

    // A class name of none of the four kinds fails the read and keeps the basic light.
    MemoryArchive unknown;
    unknown.values() = expected;
    // Position 10 holds the class name. The pointer comparison below shows that the old basic
    // light is still the same object, so Read may only give it up once the new kind is known.
    unknown.values()[10] = std::wstring(L"CQuorinBasicLamp");
    EXPECT_FALSE(back->Read(unknown));
    EXPECT_EQ(back->GetBasicLight(), spotBack);
}

TEST_F(LightArchiveTest, EveryKindRoundTripsAndALightWithoutOneToo)
{
    const CQuorinReadArchiveVersionScope readVersion(kQuorinArchiveVersion);
    for (const wchar_t* name :
         {L"CQuorinBasicPointLight", L"CQuorinBasicDirectionalLight", L"CQuorinBasicAreaLight"})
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        CQuorinLight* light = CQuorinLight::Create(document, CQuorinString(name));
        light->GetBasicLight()->SetColor({0.5, 0.25, 1, 1});
        light->GetBasicLight()->SetPower(9);
        // The origin is already in the box, so extending it to (-1, 0, 2) gives the minimum (-1,
        // 0, 0) that is checked after reading; the 2 goes to the maximum.
        light->GetBasicLight()->GetBox().Extend({-1, 0, 2});
        MemoryArchive archive;
        ASSERT_TRUE(light->Write(archive));
        // Entity part 5, reference name, user count, class name, box 31, colour 4, power.
        EXPECT_EQ(archive.values().size(), 5u + 3u + 31u + 4u + 1u);
        CQuorinLight* back = CQuorinLight::Create(document, kSpot);
        ASSERT_TRUE(back->Read(archive));
        EXPECT_TRUE(archive.fullyRead());
        EXPECT_EQ(back->GetBasicClassName(), CQuorinString(name));
        EXPECT_EQ(back->GetBasicLight()->GetColor(), CQuorinColor(0.5, 0.25, 1, 1));
        EXPECT_EQ(back->GetBasicLight()->GetPower(), 9.0);
        EXPECT_EQ(back->GetBasicLight()->GetBox().GetMin(), CQuorin3DVertex(-1, 0, 0));
        quorin::test::expectEveryArchiveFailureStops(*light);
    }

    // Without a basic light: an empty class name and nothing after it; read back, the light
    // has none.
    CQuorinLight* none = CQuorinLight::Create(document, CQuorinString(L"Lamp")); // index 7
    MemoryArchive archive;
    ASSERT_TRUE(none->Write(archive));
    // The loop above made two lights in each of three rounds, indices 1 to 6, which gives this one
    // index 7. It was given no name, so the default one with the index in it is expected; the
    // eight values end with the empty class name.
    const std::vector<Value> expected = {7,
                                         uuid,
                                         static_cast<int>(eQuorinTypeLight),
                                         false,
                                         std::wstring(L"Light::7"),
                                         std::wstring(),
                                         0,
                                         std::wstring()};
    EXPECT_EQ(archive.values(), expected);
    // Starting from a spot light makes sure that the empty class name removes a basic light, not
    // just that none is created.
    CQuorinLight* back = CQuorinLight::Create(document, kSpot);
    ASSERT_TRUE(back->Read(archive));
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_EQ(back->GetBasicLight(), nullptr);
    quorin::test::expectEveryArchiveFailureStops(*none);
}

TEST_F(LightArchiveTest, ALightSourceStoresItsLightID)
{
    const CQuorinReadArchiveVersionScope readVersion(kQuorinArchiveVersion);
    CQuorinLight* light = CQuorinLight::Create(document, kPoint); // index 1
    CQuorinLightSource* source = CQuorinLightSource::Create(document);
    CQuorinLightSource::SetLight(light, source);
    MemoryArchive nodePart;
    // The qualified call skips the override and writes just the scene node part. Whatever that
    // part holds, the source must add its light's ID of three values after it, so the test does
    // not depend on the node layout.
    ASSERT_TRUE(source->CQuorinSceneNode::Write(nodePart));
    std::vector<Value> expected = nodePart.values();
    expected.insert(expected.end(), {1, uuid, static_cast<int>(eQuorinTypeLight)});
    MemoryArchive archive;
    ASSERT_TRUE(source->Write(archive));
    EXPECT_EQ(archive.values(), expected);

    CQuorinLightSource* back = CQuorinLightSource::Create(document);
    // The three stored values do not include the owner flag, so reading has to leave the link with
    // the flag cleared by itself.
    ASSERT_TRUE(back->Read(archive));
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_EQ(back->GetLightID().GetIndex(), 1);
    EXPECT_EQ(back->GetLightID().GetType(), eQuorinTypeLight);
    // The ID read carries the mapped UUID rather than the stored one. Asking the map again gives
    // the same answer, as one stored UUID is mapped to one fresh UUID.
    EXPECT_EQ(back->GetLightID().GetDocumentUUID(),
              CQuorinDocumentsContainer::GetInstance()->MapReadUUID(document->GetUUID()));
    // The link read keeps its light alive, as SetLight's does.
    EXPECT_FALSE(back->GetLightID().IsOwnerDeleted());
    quorin::test::expectEveryArchiveFailureStops(*source);
}

} // namespace
