// Materials from visual properties: equality, sharing within and across components, names
// with their base-12 suffixes, colours and texture placements.
#include "readers/solidworks/import/suMaterials.h"
#include "readers/solidworks/records/moVisualProperties.h"

#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinProcessState.h"
#include "core/QuorinTexture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// A test builds records, asks suGetMaterial for their materials and looks at the shared reader
// state. suGetMaterial takes only the record, so it depends on the process state and the document
// that SetUp prepares.
class Materials : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quorin::ResetProcessState();
        CQuorinDocument::Create(true);
    }
    void TearDown() override { quorin::ResetProcessState(); }

    // Records live as long as the test, as they would in the archive of one file.
    moVisualProperties_c& Record(std::int32_t colour, const std::wstring& name)
    {
        // Each record has its own allocation, so references handed out earlier stay valid when the
        // vector grows; several tests hold more than one.
        auto& record = m_records.emplace_back(std::make_unique<moVisualProperties_c>());
        record->m_colour = colour;
        record->m_material.m_name = name;
        return *record;
    }
    // Every textured record is named Tex, so two of them differ only in what a test varies:
    // colour, path or values.
    moVisualProperties_c& Textured(std::int32_t colour, const std::wstring& path)
    {
        moVisualProperties_c& record = Record(colour, L"Tex");
        record.m_material.m_texture = std::make_unique<uoMaterialTextureProperties>();
        record.m_material.m_texture->m_textureFilePath = path;
        return record;
    }

    static std::wstring NameOf(const CQuorinMaterial* material)
    {
        return material->GetName().GetStdWString();
    }
    static const CQuorinBasicGeneralMaterial& General(const CQuorinMaterial* material)
    {
        return *material->GetGeneralMaterial();
    }

    // Still alive during TearDown, so the reader state is reset before the records go.
    std::vector<std::unique_ptr<moVisualProperties_c>> m_records;
};

// An empty name matches any name as long as the rest is equal, and the material keeps the name it
// was made with, less its blanks.
TEST_F(Materials, EmptyNameSharesAndKeepsTheFirstName)
{
    CQuorinMaterial* named = suGetMaterial(Record(0x102030, L"Red Paint"));
    EXPECT_EQ(suGetMaterial(Record(0x102030, L"")), named);
    EXPECT_EQ(NameOf(named), L"RedPaint");
    // A different colour is a material of its own.
    EXPECT_NE(suGetMaterial(Record(0x102031, L"")), named);
    EXPECT_EQ(suCurrentReaderState().materials.size(), 2u);
}

// Records are compared with their blanks, but material names are made without them. The two
// records therefore differ while both names come out as SteelA, and the second gets the suffix 1.
TEST_F(Materials, NamesDifferingByABlankAreTwoMaterialsWithASuffix)
{
    CQuorinMaterial* first = suGetMaterial(Record(5, L"Steel A"));
    CQuorinMaterial* second = suGetMaterial(Record(5, L"SteelA"));
    EXPECT_NE(first, second);
    EXPECT_EQ(NameOf(first), L"SteelA");
    EXPECT_EQ(NameOf(second), L"SteelA1");
}

// The absolute differences of the three factors are added up and the sum is judged. In the third
// row +1e-6 and -1e-6 would cancel if signs counted; added without signs they make 2e-6, which is
// too much.
TEST_F(Materials, FactorSumsAgainstTheTolerance)
{
    const struct
    {
        double f0, diffuse, specular;
        bool equal;
    } cases[] = {
        {1.0, 1.0, 1.0, true},
        {1.0 + 2e-7, 1.0 - 2e-7, 1.0 + 1e-7, true}, // 5e-7 in total
        {1.0 + 1e-6, 1.0 - 1e-6, 1.0, false},       // 2e-6 in total
        {1.0, 1.0, 1.0 + 2e-6, false},
    };
    for (const auto& c : cases)
    {
        moVisualProperties_c& a = Record(7, L"A");
        moVisualProperties_c& b = Record(7, L"A");
        b.m_material.m_factorF0 = c.f0;
        b.m_material.m_diffuseFactor = c.diffuse;
        b.m_material.m_specularFactor = c.specular;
        EXPECT_EQ(suSameVisualProperties(a, b), c.equal) << c.f0 << " " << c.diffuse;
    }
}

TEST_F(Materials, EqualityOfTexturesAndNames)
{
    moVisualProperties_c& plain = Record(1, L"A");
    moVisualProperties_c& wood = Textured(1, L"C:\\t\\wood.jpg");
    moVisualProperties_c& woodAgain = Textured(1, L"C:\\t\\wood.jpg");
    // Paths are compared exactly, case included, although Windows usually takes both spellings for
    // one file. Names are treated the same way below.
    moVisualProperties_c& woodUpper = Textured(1, L"C:\\t\\Wood.jpg");
    moVisualProperties_c& woodTurned = Textured(1, L"C:\\t\\wood.jpg");
    // Value 12 is the angle in degrees and value 1 the V scale, as TextureFileNamesAngleAndScales
    // shows. A change in either makes the records unequal.
    woodTurned.m_material.m_texture->m_values[12] = 45;
    moVisualProperties_c& woodScaled = Textured(1, L"C:\\t\\wood.jpg");
    woodScaled.m_material.m_texture->m_values[1] = 3;
    EXPECT_FALSE(suSameVisualProperties(plain, wood)); // only one has a texture
    EXPECT_TRUE(suSameVisualProperties(wood, woodAgain));
    EXPECT_FALSE(suSameVisualProperties(wood, woodUpper));
    EXPECT_FALSE(suSameVisualProperties(wood, woodTurned));
    EXPECT_FALSE(suSameVisualProperties(wood, woodScaled));
    EXPECT_FALSE(suSameVisualProperties(Record(1, L"A"), Record(1, L"a")));
    EXPECT_TRUE(suSameVisualProperties(Record(1, L"A"), Record(1, L"A")));
}

// The file name is what follows the last slash or backslash, whichever comes later, so a path that
// ends in one leaves nothing to set.
TEST_F(Materials, TextureFileNamesAngleAndScales)
{
    const struct
    {
        std::wstring path;
        std::wstring fileName; // empty: no texture set
    } cases[] = {
        {L"C:\\maps\\stone\\granite.png", L"granite.png"},
        {L"/maps/stone/marble.jpg", L"marble.jpg"},
        {L"C:\\maps/mixed\\wood.bmp", L"wood.bmp"},
        {L"plain.tga", L"plain.tga"},
        {L"C:\\maps\\", L""},
    };
    std::int32_t colour = 100;
    for (const auto& c : cases)
    {
        // Each row has a colour of its own, so none is answered with an earlier row's material.
        moVisualProperties_c& record = Textured(colour++, c.path);
        // Scales come out as a tenth of the stored value, 1.0 as 0.1 and 2.0 as 0.2, and 90
        // degrees as half of pi.
        record.m_material.m_texture->m_values[0] = 1.0;
        record.m_material.m_texture->m_values[1] = 2.0;
        record.m_material.m_texture->m_values[12] = 90.0;
        const CQuorinTexture& texture = General(suGetMaterial(record)).GetTexture(0);
        EXPECT_EQ(texture.GetFilename().GetStdWString(), c.fileName) << c.path;
        if (c.fileName.empty())
            continue;
        EXPECT_DOUBLE_EQ(texture.GetAngle(), 1.5707963267948966);
        EXPECT_DOUBLE_EQ(texture.GetUScale(), 0.1);
        EXPECT_DOUBLE_EQ(texture.GetVScale(), 0.2);
    }
}

TEST_F(Materials, ColoursFromThePackedColourAndFactors)
{
    // 0x00BBGGRR: red 0x99 (0.6), green 0x33 (0.2), blue 0xFF (1.0).
    moVisualProperties_c& record = Record(0x00FF3399, L"C");
    // Diffuse is the colour times 0.5 and specular the same colour times 0.25; alpha stays 1 in
    // both.
    record.m_material.m_diffuseFactor = 0.5;
    record.m_material.m_specularFactor = 0.25;
    const CQuorinBasicGeneralMaterial& general = General(suGetMaterial(record));
    // Each channel is held in single precision before the factor is applied.
    EXPECT_EQ(general.GetDiffuseColor().GetRed(), 0.5 * static_cast<double>(0.6f));
    EXPECT_EQ(general.GetDiffuseColor().GetGreen(), 0.5 * static_cast<double>(0.2f));
    EXPECT_EQ(general.GetDiffuseColor().GetBlue(), 0.5);
    EXPECT_EQ(general.GetDiffuseColor().GetAlpha(), 1.0);
    EXPECT_EQ(general.GetSpecularColor().GetRed(), 0.25 * static_cast<double>(0.6f));
    EXPECT_EQ(general.GetSpecularColor().GetBlue(), 0.25);
    EXPECT_EQ(general.GetSpecularColor().GetAlpha(), 1.0);
    EXPECT_EQ(general.GetAmbientColor().GetRed(), 0.0);
    EXPECT_EQ(general.GetAmbientColor().GetBlue(), 0.0);
    EXPECT_EQ(general.GetAmbientColor().GetAlpha(), 1.0);
}

// The digits run from 0 to 9, then a and b. Collisions 10 and 11 therefore give Mtla and Mtlb, and
// 12 gives Mtl10.
TEST_F(Materials, Base12SuffixesRunOnAcrossFiles)
{
    // Thirteen unnamed records of different colours: "Mtl", then collisions 1 to 12.
    const std::wstring expected[] = {L"Mtl",  L"Mtl1", L"Mtl2", L"Mtl3", L"Mtl4", L"Mtl5", L"Mtl6",
                                     L"Mtl7", L"Mtl8", L"Mtl9", L"Mtla", L"Mtlb", L"Mtl10"};
    std::int32_t colour = 1;
    // The first name is free and takes no suffix, so thirteen records use only the counter values
    // 1 to 12.
    for (const std::wstring& name : expected)
        EXPECT_EQ(NameOf(suGetMaterial(Record(colour++, L""))), name);

    // The next file starts with empty tables, but the counter goes on.
    suCurrentReaderState().ResetForFile();
    EXPECT_EQ(suCurrentReaderState().materials.size(), 0u);
    // The names in use are forgotten with the file, so plain Mtl is free again and the counter is
    // not touched.
    EXPECT_EQ(NameOf(suGetMaterial(Record(1, L""))), L"Mtl");
    EXPECT_EQ(NameOf(suGetMaterial(Record(2, L""))), L"Mtl11"); // counter 13
    // A fresh process starts the counter at 1 again.
    quorin::ResetProcessState();
    CQuorinDocument::Create(true);
    EXPECT_EQ(suCurrentReaderState().nameCounter, 1u);
    EXPECT_EQ(suBase12(144), L"100");
}

TEST_F(Materials, LongNamesAreCutBeforeBlanksGo)
{
    // The name has 257 characters, with the blank at place 255. The cut takes away y and z, then
    // the blank goes and 254 remain. Dropping the blank first would move y to place 255, where a
    // cut at 255 would keep it.
    const std::wstring longName = std::wstring(254, L'x') + L" yz";
    EXPECT_EQ(NameOf(suGetMaterial(Record(1, longName))), std::wstring(254, L'x'));
}

TEST_F(Materials, EqualRecordGetsItsOwnMaterialEvenWhenItsNameWasTakenAgain)
{
    // "Mtl1", then two unnamed ones: "Mtl" and "Mtl" + "1", which repeats the first name.
    CQuorinMaterial* first = suGetMaterial(Record(0x0000FF, L"Mtl1"));
    suGetMaterial(Record(0x00FF00, L""));
    CQuorinMaterial* third = suGetMaterial(Record(0xFF0000, L""));
    EXPECT_EQ(NameOf(third), L"Mtl1");
    // Two materials are now called Mtl1, so the name cannot identify one; the record's properties
    // have to. The red channel confirms that the first came back and not the blue third.
    CQuorinMaterial* again = suGetMaterial(Record(0x0000FF, L"Mtl1"));
    EXPECT_EQ(again, first);
    EXPECT_EQ(General(again).GetDiffuseColor().GetRed(), 1.0);
    // The result is an index into the materials, and 0 is the first one made. An empty name finds
    // it as well.
    EXPECT_EQ(suFindMaterial(Record(0x0000FF, L"")), 0);
}

// Equal properties are shared only under the same part record. The key tells the part records
// apart, so a later component that returns to a known key gets that part's material back.
TEST_F(Materials, ComponentsShareByPartRecord)
{
    suReaderState& state = suCurrentReaderState();
    // Only the addresses serve as keys; that both variables hold 0 makes no difference.
    const int partA = 0;
    const int partB = 0;
    const auto component = [&](std::int32_t counter, const void* key)
    {
        state.componentCounter = counter;
        state.currentKey = key;
        // Each call makes a new record, so sharing can come only from comparing properties and
        // key.
        return suGetMaterial(Record(0x123456, L"Paint"));
    };
    CQuorinMaterial* firstA = component(0, &partA);
    CQuorinMaterial* firstB = component(1, &partB);
    EXPECT_NE(firstA, firstB); // equal properties, different part records
    EXPECT_EQ(component(2, &partA), firstA);
    EXPECT_EQ(component(3, &partB), firstB);
    EXPECT_EQ(state.materials.size(), 2u);
    // Within one component, equal records share.
    EXPECT_EQ(component(3, &partB), firstB);
    // A new part record after revisits gets its own.
    const int partC = 0;
    // The count of three that follows shows that it is not firstB either.
    EXPECT_NE(component(4, &partC), firstA);
    EXPECT_EQ(state.materials.size(), 3u);
}

// Counter and key stay as they start, so all records fall in one component and share by their
// properties alone.
TEST_F(Materials, PartFileIsOneComponent)
{
    CQuorinMaterial* first = suGetMaterial(Record(9, L"P"));
    EXPECT_EQ(suGetMaterial(Record(9, L"")), first);
    // A result of -1 means not found: the name is the same, but the colour differs.
    EXPECT_EQ(suFindMaterial(Record(10, L"P")), -1);
}

} // namespace
