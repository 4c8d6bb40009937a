/*
 * Compares the bytes that kyvgeo::write_kyv_points puts on disk with a sequence assembled by hand,
 * and checks that a failed write returns false and reports on stderr. The points only borrow
 * arrays from the test's stack, so nothing is freed here.
 */
#include "meshlib/PointFile.h"
#include "ByteBuilder.h"
#include "platform/kyvrender/kyvPoints.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace meshtest;

TEST(PointFile, WritesHeaderAndChunksInTheirOrder)
{
    support::TempFolder folder;
    kyvVectorf positions[5] = {{0, 0, 0}, {2, -1, 0}, {1, 1, 3}, {0, 4, 0}, {-5, 0, 1}};
    kyvVectorf normals[5] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    float areas[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    unsigned char flags[5] = {1, 2, 3, 4, 5};
    char name[] = "paint";
    kyvPoints points;
    points.number_of_points = 5;
    // Both pointers name one array, and the file is expected to hold its positions once.
    points.positions = points.positions2 = positions;
    points.normals = normals;
    points.areas = areas;
    points.bytes = flags;
    points.material_names[2] = name;
    std::string file = folder.pathOf("points.kyvp");
    ASSERT_TRUE(kyvgeo::write_kyv_points(points, file.c_str()));

    // Expected bytes, built independently.
    ByteBuilder expected;
    // The six floats are the smallest and then the largest corner of the box: x runs from -5 to 2,
    // y from -1 to 4, z from 0 to 3.
    expected.text("kyvP").ints({0, 5}).floats({-5, -1, 0, 2, 4, 3});
    expected.chunk(1,
                   [&](ByteBuilder& p)
                   {
                       for (const kyvVectorf& v : positions)
                           p.floats({v.x, v.y, v.z});
                   });
    // Five flag bytes are padded with three zeros to a multiple of four.
    expected.chunk(5, [](ByteBuilder& p) { p.u8(1).u8(2).u8(3).u8(4).u8(5).u8(0).u8(0).u8(0); });
    expected.chunk(2,
                   [](ByteBuilder& p)
                   {
                       for (int i = 0; i < 5; ++i)
                           p.floats({0, 0, 1});
                   });
    expected.chunk(7, [](ByteBuilder& p) { p.floats({0.5f, 0.5f, 0.5f, 0.5f, 0.5f}); });
    // The 2 is the slot of material_names that was filled.
    expected.chunk(6, [](ByteBuilder& p) { p.ints({1, 2, 0}).text("paint", true); });
    EXPECT_EQ(read_file(file), expected.bytes);
}

TEST(PointFile, ReportsFailuresWithoutEndingTheProcess)
{
    support::TempFolder folder;
    kyvPoints none;
    EXPECT_FALSE(kyvgeo::write_kyv_points(none, folder.pathOf("none.kyvp").c_str()));
    EXPECT_TRUE(read_file(folder.pathOf("none.kyvp")).empty());

    kyvVectorf one[1] = {{1, 2, 3}};
    kyvPoints points;
    points.number_of_points = 1;
    points.positions = one;
    const std::string missing = folder.path() + "/missing/dir.kyvp";
    // One capture spans both failing writes, so their messages must match exactly and in order.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kyvgeo::write_kyv_points(points, missing.c_str()));
    EXPECT_FALSE(kyvgeo::write_kyv_points(points, "/dev/full"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed opening \"" + missing + "\" for writing!\ncannot write \"" + missing +
                  "\": No such file or directory\nFailed opening \"/dev/full\" for writing!\n"
                  "cannot write \"/dev/full\": it is not a regular file\n");
}
