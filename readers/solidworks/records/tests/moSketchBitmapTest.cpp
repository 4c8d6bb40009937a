// Sketch pictures with their node names and folders, across the file versions that change
// their layout (each threshold at N - 1 and N), and the complete class registry.
#include "readers/solidworks/records/moSketchBitmap.h"
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/tests/support/SwSketchWriters.h"

#include <gtest/gtest.h>

namespace
{

using namespace swrecords::test;

// Writes sketch bitmaps with the swtest writers and reads them back as moSketchBitmap_c, comparing
// the fields of its data record and its placement. SampleBitmap gives a description with the
// optional parts present, which the tests then change or write at different versions. Where a
// marker stands behind the record, it also covers the fields without an expectation of their own,
// since a wrong length would shift it. The fixture adds nothing to RecordTest; the registry test
// needs no stream and stands outside it.
class SketchBitmapTest : public RecordTest
{
};

// Each number occurs once within the data record, so two fields read in the wrong order cannot
// pass where both are compared.
swtest::SketchBitmapDesc SampleBitmap()
{
    swtest::SketchBitmapDesc d;
    d.nodeName = u"Picture1";
    d.folder = true;
    d.headerString = u"Sketch";
    d.optionalStringFlag = 1;
    d.optionalString = u"opt";
    d.data.point = {1, 2, 3};
    d.data.first = 0.25;
    d.data.second = 0.5;
    d.data.third = 0.75;
    d.data.ints = {11, 12};
    d.data.valueB1 = 13;
    d.data.streamName = u"SketchPicture 5";
    d.data.valueB2 = 14;
    d.data.valuesB3 = {15, 16, 17, 18};
    d.data.byteB4 = 19;
    swtest::TransformDesc placement;
    placement.translation = {4, 5, 6};
    placement.scale = 2;
    d.placement = placement;
    return d;
}

TEST_F(SketchBitmapTest, LayoutAtEachVersionThreshold)
{
    // Five of the fifteen pairs change a field compared below: 1828, 1900, 2956, 2993 and 3060. At
    // the other ten only the marker tells whether reader and writer agree on the layout.
    for (std::uint32_t version :
         {1827u, 1828u, 1899u, 1900u, 1903u, 1904u, 2010u, 2011u, 2023u, 2024u,
          2056u, 2057u, 2341u, 2342u, 2460u, 2461u, 2644u, 2645u, 2664u, 2665u,
          2762u, 2763u, 2955u, 2956u, 2992u, 2993u, 3059u, 3060u, 4099u, 4100u})
    {
        // The optional string is tried with and without its flag at each version, because a string
        // read or skipped wrongly moves whatever comes behind it.
        for (std::uint8_t flag : {0, 1})
        {
            swtest::SketchBitmapDesc d = SampleBitmap();
            d.optionalStringFlag = flag;
            swtest::StreamBuilder s;
            s.NewObject("moSketchBitmap_c");
            swtest::WriteSketchBitmap(s, d, version);
            EndWithMarker(s);
            ReadObjectThenMarker<moSketchBitmap_c>(
                s, version,
                [&](const moSketchBitmap_c& bitmap)
                {
                    ASSERT_NE(bitmap.m_data, nullptr) << version;
                    const moSketchBitmapData_c& data = *bitmap.m_data;
                    EXPECT_EQ(data.m_point, (suPoint3{1, 2, 3}));
                    EXPECT_EQ(data.m_values[0], 0.25);
                    EXPECT_EQ(data.m_values[1], 0.5);
                    EXPECT_EQ(data.m_values[2], 0.75);
                    EXPECT_EQ(data.m_ints[1], 12);
                    EXPECT_EQ(data.m_valueB1, version >= 1828 ? 13 : 0) << version;
                    // Stream name and placement come in together at 1900; before that the string
                    // is empty and the pointer null.
                    EXPECT_EQ(data.m_streamName, version >= 1900 ? L"SketchPicture 5" : L"")
                        << version;
                    EXPECT_EQ(data.m_valueB2, version >= 2956 ? 14 : 0) << version;
                    EXPECT_EQ(data.m_valuesB3[3], version >= 2993 ? 18 : 0) << version;
                    EXPECT_EQ(data.m_byteB4, version >= 3060 ? 19 : 0) << version;
                    // The record only names the picture's stream; the picture itself is still
                    // empty after this read.
                    EXPECT_EQ(data.m_picture.GetSize(), 0u);
                    if (version >= 1900)
                    {
                        ASSERT_NE(bitmap.m_placement, nullptr) << version;
                        EXPECT_EQ(bitmap.m_placement->m_scale, 2.0);
                    }
                    else
                    {
                        EXPECT_EQ(bitmap.m_placement, nullptr) << version;
                    }
                });
        }
    }
}

TEST_F(SketchBitmapTest, NullNameAndFolderAndUnflaggedPlacement)
{
    swtest::SketchBitmapDesc d = SampleBitmap();
    // With name, folder and placement all gone the data record must still be found, which shows
    // that the reader takes no more for an absent part than the writer stored for it.
    d.nodeName.reset();
    d.folder = false;
    d.placement.reset();
    swtest::StreamBuilder s;
    s.NewObject("moSketchBitmap_c");
    swtest::WriteSketchBitmap(s, d, 3000);
    EndWithMarker(s);
    ReadObjectThenMarker<moSketchBitmap_c>(s, 3000,
                                           [](const moSketchBitmap_c& bitmap)
                                           {
                                               EXPECT_EQ(bitmap.m_placement, nullptr);
                                               ASSERT_NE(bitmap.m_data, nullptr);
                                           });
}

TEST_F(SketchBitmapTest, NodeNameReadsItsNameAndFolderNothing)
{
    swtest::StreamBuilder s;
    s.NewObject("moNodeName_c");
    s.String(u"Node 7");
    // A folder has no fields, so the marker follows its header directly.
    s.NewObject("moFolder_c");
    EndWithMarker(s);
    ReadThenMarker(s, 4100,
                   [](mfc::CArchive& ar)
                   {
                       auto* name = mfc::ReadObjectOf<moNodeName_c>(ar);
                       ASSERT_NE(name, nullptr);
                       EXPECT_EQ(name->m_name, L"Node 7");
                       EXPECT_NE(mfc::ReadObjectOf<moFolder_c>(ar), nullptr);
                   });
}

TEST_F(SketchBitmapTest, WrongClassInTheNameSlotFails)
{
    // A folder where the node name stands is the wrong class.
    swtest::StreamBuilder s;
    s.NewObject("moSketchBitmap_c");
    // The stream stops after this header, so the wrong class must be noticed before the bitmap's
    // next field is asked for.
    s.NewObject("moFolder_c");
    const std::vector<std::uint8_t> data = s.Data();
    mfc::CArchive ar(data, suSerialClasses());
    const suArchiveRegistration registration(ar, 2000);
    // Starts as none, so a read that throws nothing fails the comparison below; exceptions of
    // other types pass through.
    CArchiveExceptionCause cause = CArchiveExceptionCause::none;
    try
    {
        ar.ReadObject();
    }
    catch (const mfc::CArchiveException& e)
    {
        cause = e.m_cause;
    }
    EXPECT_EQ(cause, CArchiveExceptionCause::badClass);
}

TEST_F(SketchBitmapTest, EveryTruncationFails)
{
    // 1850 has neither stream name nor placement, 2650 has both but not the values that begin at
    // 2956, and 4100 has all the compared fields.
    for (std::uint32_t version : {1850u, 2650u, 4100u})
    {
        swtest::StreamBuilder s;
        s.NewObject("moSketchBitmap_c");
        swtest::WriteSketchBitmap(s, SampleBitmap(), version);
        // No marker was added, so each cut falls into the record itself.
        ExpectEveryTruncationFails(s.Data(), version, [](mfc::CArchive& ar) { ar.ReadObject(); });
    }
}

// Every class a display-list stream may name, with its registered base, against the
// registry; suObArray alone is not versionable.
TEST(SerialClasses, RegistryMatchesItsTable)
{
    // The base is the direct one: the torus is registered under the sphere, and
    // uoTempSubAssemblySHDData_c under uoTempAssemblySHDData_c, not under CObject. A newly
    // registered class has to be entered here as well, or the count below no longer matches.
    const struct
    {
        const char* name;
        const char* base;
    } classes[] = {
        {"moComponentPropertyHolder", "CObject"},
        {"moComponentProperty", "CObject"},
        {"gcFCAnalyticData_c", "CObject"},
        {"gcFCPlane_c", "gcFCAnalyticData_c"},
        {"gcFCCylinder_c", "gcFCAnalyticData_c"},
        {"gcFCCone_c", "gcFCAnalyticData_c"},
        {"gcFCSphere_c", "gcFCAnalyticData_c"},
        {"gcFCTorus_c", "gcFCSphere_c"},
        {"gcFCEdgeData_c", "CObject"},
        {"gcFCLine_c", "gcFCEdgeData_c"},
        {"gcFCCircle_c", "gcFCEdgeData_c"},
        {"gcFCEllipse_c", "gcFCEdgeData_c"},
        {"moLight_c", "CObject"},
        {"moAmbientLight_c", "moLight_c"},
        {"moDirectionLight_c", "moLight_c"},
        {"moSpotLight_c", "moLight_c"},
        {"moPointLight_c", "moLight_c"},
        {"moEyeLight_c", "moLight_c"},
        {"uiLFConfig_c", "CObject"},
        {"moLineStyle_c", "CObject"},
        {"uiUserModelEnv_c", "CObject"},
        {"uiSplitterInfo_c", "CObject"},
        {"moNodeName_c", "CObject"},
        {"moFolder_c", "CObject"},
        {"moSketchBitmap_c", "CObject"},
        {"moSketchBitmapData_c", "CObject"},
        {"suObArray", "CObArray"},
        {"uoTempFaceTessData_c", "CObject"},
        {"uoTempBodyTessData_c", "suObArray"},
        {"uoTempPartTessData_c", "suObArray"},
        {"uoTempAssemblyWFRData_c", "CObject"},
        {"uoTempAssemblyWFRDataArray_c", "suObArray"},
        {"uoTempAssemblySHDData_c", "CObject"},
        {"uoTempAssemblySHDDataArray_c", "suObArray"},
        {"uoTempSubAssemblySHDData_c", "uoTempAssemblySHDData_c"},
        {"uiLayerMgr_c", "CObject"},
        {"uiLineFontMgr_c", "CObject"},
        {"uiViewBucket_c", "CObject"},
        {"moViewerComponentData_c", "CObject"},
        {"moVisualProperties_c", "CObject"},
    };
    // Finds classes that are registered but not listed, which the loop cannot see.
    EXPECT_EQ(suSerialClasses().GetCount(), std::size(classes));
    for (const auto& c : classes)
    {
        const mfc::CRuntimeClass* cls = suSerialClasses().FromName(c.name);
        ASSERT_NE(cls, nullptr) << c.name;
        EXPECT_EQ(cls->GetName(), c.name);
        ASSERT_NE(cls->m_pBaseClass, nullptr) << c.name;
        EXPECT_EQ(cls->m_pBaseClass->GetName(), c.base) << c.name;
        EXPECT_EQ(cls->GetSchemaNumber(), 1u) << c.name;
        EXPECT_EQ(cls->IsVersionable(), std::string_view(c.name) != "suObArray") << c.name;
        const std::unique_ptr<mfc::CObject> object = cls->m_pfnCreateObject();
        ASSERT_NE(object, nullptr) << c.name;
        // Compares pointers: the factory must make an object of this very class and not of its
        // base.
        EXPECT_EQ(object->GetRuntimeClass(), cls) << c.name;
    }
    // These must not be found by name. uoMaterialProperties, for one, is held as a member of
    // moVisualProperties_c and not read as an object of its own.
    for (const char* name : {"gcBucket_c", "moUserProperty_c", "uoMaterialProperties",
                             "uoMaterialTextureProperties", "mgPerspInfo_c", "CMapWordToString"})
        EXPECT_EQ(suSerialClasses().FromName(name), nullptr) << name;
}

TEST_F(SketchBitmapTest, DataDefaults)
{
    const moSketchBitmapData_c data;
    EXPECT_EQ(data.m_point, (suPoint3{0, 0, 0}));
    // The first two values start at 0.001, so a default record is not the same as a zeroed one.
    EXPECT_EQ(data.m_values, (std::array<double, 3>{0.001, 0.001, 0.0}));
}

} // namespace
