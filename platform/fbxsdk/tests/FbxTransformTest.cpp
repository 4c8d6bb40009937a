// World matrices of hand-written files, worked out by hand: pivots, offsets, pre/post
// rotations, rotation orders, RotationActive, InheritType and the axis conversion.
#include "platform/fbxsdk/tests/FbxTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace
{

using fbxtest::LoadedScene;
using Point = std::array<double, 3>;

const char* const kZUpSettings = R"(
	P: "UpAxis", "int", "Integer", "",2
	P: "UpAxisSign", "int", "Integer", "",1
	P: "FrontAxis", "int", "Integer", "",1
	P: "FrontAxisSign", "int", "Integer", "",-1
	P: "CoordAxis", "int", "Integer", "",0
	P: "CoordAxisSign", "int", "Integer", "",1)";

// A 7.4 ASCII file with the axis settings and models ("Model: ..." records with their
// property lines) and connections.
std::string File74(const std::string& settings, const std::string& models,
                   const std::string& connections)
{
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: "
           "7400\n}\nGlobalSettings:  {\n"
           "\tVersion: 1000\n\tProperties70:  {" +
           settings + "\n\t}\n}\nObjects:  {\n" + models + "}\nConnections:  {\n" + connections +
           "}\n";
}

std::string Model(int id, const std::string& name, const std::string& properties)
{
    return "\tModel: " + std::to_string(id) + ", \"Model::" + name +
           "\", \"Null\" {\n\t\tVersion: 232\n" + "\t\tProperties70:  {\n" + properties +
           "\t\t}\n\t}\n";
}

std::string Vector(const std::string& name, double x, double y, double z)
{
    return "\t\t\tP: \"" + name + "\", \"Vector3D\", \"Vector\", \"\"," + std::to_string(x) + "," +
           std::to_string(y) + "," + std::to_string(z) + "\n";
}

std::string Int(const std::string& name, std::int64_t value)
{
    return "\t\t\tP: \"" + name + "\", \"int\", \"Integer\", \"\"," + std::to_string(value) + "\n";
}

Point Move(KFbxNode* node, const Point& p)
{
    const KFbxVector4 moved =
        node->GetGlobalFromCurrentTake(KTime(0)).MultT(KFbxVector4(p[0], p[1], p[2]));
    return {moved[0], moved[1], moved[2]};
}

void ExpectPoint(const Point& actual, const Point& expected)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)],
                    1e-9)
            << "axis " << i;
}

struct LocalCase
{
    const char* title;
    std::string properties;
    Point point;
    Point expected;
};

TEST(FbxTransformTest, LocalMatrixPartsAndRotationRules)
{
    const LocalCase cases[] = {
        {"rotation pivot",
         Vector("Lcl Translation", 10, 0, 0) + Vector("Lcl Rotation", 0, 0, 90) +
             Vector("RotationPivot", 1, 0, 0) + Int("RotationActive", 1),
         {2, 0, 0},
         {11, 1, 0}},
        {"offsets and scaling pivot",
         Vector("RotationOffset", 0, 5, 0) + Vector("ScalingPivot", 1, 1, 1) +
             Vector("Lcl Scaling", 2, 2, 2) + Vector("ScalingOffset", 0, 0, 3),
         {0, 0, 0},
         {-1, 4, 2}},
        {"pre and post rotation",
         Vector("PreRotation", 90, 0, 0) + Vector("PostRotation", 0, 0, 90) +
             Int("RotationActive", 1),
         {1, 0, 0},
         {0, 0, -1}},
        {"pre and post rotation ignored without RotationActive",
         Vector("PreRotation", 90, 0, 0) + Vector("PostRotation", 0, 0, 90) +
             Int("RotationActive", 0),
         {1, 0, 0},
         {1, 0, 0}},
        {"pre rotation ignored with rotation space for limits only",
         Vector("PreRotation", 90, 0, 0) + Int("RotationActive", 1) +
             Int("RotationSpaceForLimitOnly", 1),
         {0, 1, 0},
         {0, 1, 0}},
        // Angles (90, 90, 90) on (1, 2, 3), the rotations applied in the order named.
        {"order XYZ",
         Vector("Lcl Rotation", 90, 90, 90) + Int("RotationOrder", 0) + Int("RotationActive", 1),
         {1, 2, 3},
         {3, 2, -1}},
        {"order XZY",
         Vector("Lcl Rotation", 90, 90, 90) + Int("RotationOrder", 1) + Int("RotationActive", 1),
         {1, 2, 3},
         {2, 1, -3}},
        {"order YZX",
         Vector("Lcl Rotation", 90, 90, 90) + Int("RotationOrder", 2) + Int("RotationActive", 1),
         {1, 2, 3},
         {-2, 1, 3}},
        {"order YXZ",
         Vector("Lcl Rotation", 90, 90, 90) + Int("RotationOrder", 3) + Int("RotationActive", 1),
         {1, 2, 3},
         {-1, 3, 2}},
        {"order ZXY",
         Vector("Lcl Rotation", 90, 90, 90) + Int("RotationOrder", 4) + Int("RotationActive", 1),
         {1, 2, 3},
         {1, -3, 2}},
        {"order ZYX",
         Vector("Lcl Rotation", 90, 90, 90) + Int("RotationOrder", 5) + Int("RotationActive", 1),
         {1, 2, 3},
         {3, -2, 1}},
        {"order ignored without RotationActive",
         Vector("Lcl Rotation", 90, 90, 90) + Int("RotationOrder", 5) + Int("RotationActive", 0),
         {1, 2, 3},
         {3, 2, -1}},
        // Cut, 1.5 would be XZY; a number that is no whole one is no order at all.
        {"order between two: XYZ",
         Vector("Lcl Rotation", 90, 90, 90) +
             "\t\t\tP: \"RotationOrder\", \"enum\", \"\", \"\",1.5\n" + Int("RotationActive", 1),
         {1, 2, 3},
         {3, 2, -1}},
    };
    int index = 0;
    for (const LocalCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        const std::string path = fbxtest::WriteTempFile(
            "local" + std::to_string(index++) + ".fbx",
            File74(kZUpSettings, Model(1, "A", c.properties), "\tC: \"OO\",1,0\n"));
        LoadedScene loaded(path);
        ASSERT_TRUE(loaded.ok) << loaded.error;
        loaded.ConvertToZUp();
        ExpectPoint(Move(loaded.FindNode("A"), c.point), c.expected);
    }
}

TEST(FbxTransformTest, InheritTypesCarryTheParentsScaleDifferently)
{
    // Grandparent scales X by 3, parent by 2 (inheriting normally): the parent's world
    // scale is (6, 1, 1). The child turns 90 degrees about Z and moves by (1, 0, 0); the
    // point (0, 1, 0) of the child lands at:
    //   type 1 (parent scale, then child rotation): 6·(T + Rz(0,1,0)) = (0, 0, 0);
    //   type 0 (child rotation, then parent scale): 6·(1,0,0) + Rz·S(6,1,1)·(0,1,0) = (5, 0, 0);
    //   type 2 (parent's own scale not inherited):  (6,0,0) + S(3,1,1)·Rz·(0,1,0) = (3, 0, 0).
    // A child without InheritType takes the default 0.
    const struct
    {
        std::string inherit;
        Point expected;
    } cases[] = {{Int("InheritType", 1), {0, 0, 0}},
                 {Int("InheritType", 0), {5, 0, 0}},
                 {Int("InheritType", 2), {3, 0, 0}},
                 {"", {5, 0, 0}}};
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.inherit);
        const std::string models =
            Model(1, "Grandparent", Vector("Lcl Scaling", 3, 1, 1) + Int("InheritType", 1)) +
            Model(2, "Parent", Vector("Lcl Scaling", 2, 1, 1) + Int("InheritType", 1)) +
            Model(3, "Child",
                  Vector("Lcl Translation", 1, 0, 0) + Vector("Lcl Rotation", 0, 0, 90) +
                      c.inherit);
        const std::string path = fbxtest::WriteTempFile(
            "inherit" + std::to_string(index++) + ".fbx",
            File74(kZUpSettings, models, "\tC: \"OO\",1,0\n\tC: \"OO\",2,1\n\tC: \"OO\",3,2\n"));
        LoadedScene loaded(path);
        ASSERT_TRUE(loaded.ok) << loaded.error;
        loaded.ConvertToZUp();
        ExpectPoint(Move(loaded.FindNode("Child"), {0, 1, 0}), c.expected);
    }
}

TEST(FbxTransformTest, AxisSystemsBecomeZUpFrontMinusY)
{
    auto settings =
        [](std::int64_t up, int upSign, int front, int frontSign, int coord, int coordSign)
    {
        return "\n" + Int("UpAxis", up) + Int("UpAxisSign", upSign) + Int("FrontAxis", front) +
               Int("FrontAxisSign", frontSign) + Int("CoordAxis", coord) +
               Int("CoordAxisSign", coordSign);
    };
    const struct
    {
        const char* title;
        std::string settings;
        Point expected;
        bool mirrored;
    } cases[] = {
        // (1, 2, 3) = 1·coord + 2·up + 3·front of the file, mapped onto +X, +Z and -Y.
        {"Z up, front -Y", settings(2, 1, 1, -1, 0, 1), {1, 2, 3}, false},
        {"Y up, front +Z", settings(1, 1, 2, 1, 0, 1), {1, -3, 2}, false},
        {"left-handed Y up", settings(1, 1, 2, 1, 0, -1), {-1, -3, 2}, true},
        {"no settings: Y up", "", {1, -3, 2}, false},
        {"invalid settings: Y up", settings(1, 1, 1, 1, 0, 1), {1, -3, 2}, false},
        // Cut to 32 bits, the up axis would be 2: Z up.
        {"an up axis beyond an int: Y up", settings(4294967298, 1, 1, -1, 0, 1), {1, -3, 2}, false},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        const std::string path = fbxtest::WriteTempFile(
            "axes" + std::to_string(index++) + ".fbx",
            File74(c.settings, Model(1, "A", Vector("Lcl Translation", 1, 2, 3)),
                   "\tC: \"OO\",1,0\n"));
        LoadedScene loaded(path);
        ASSERT_TRUE(loaded.ok) << loaded.error;
        loaded.ConvertToZUp();
        ExpectPoint(Move(loaded.FindNode("A"), {0, 0, 0}), c.expected);
        EXPECT_EQ(loaded.scene->GetAxisConversion().Determinant3() < 0, c.mirrored);
        // Converting again to the same system changes nothing.
        loaded.ConvertToZUp();
        ExpectPoint(Move(loaded.FindNode("A"), {0, 0, 0}), c.expected);
    }
}

TEST(FbxTransformTest, SdkMatrixLayoutAndProducts)
{
    // SetT puts the translation in the fourth row of the SDK's layout; T * R * S applies S
    // first.
    KFbxXMatrix t, r, s;
    t.SetT(KFbxVector4(1, 2, 3));
    r.SetR(KFbxVector4(0, 0, 90));
    s.SetS(KFbxVector4(2, 2, 2));
    EXPECT_EQ(t.Get(3, 0), 1.0);
    EXPECT_EQ(t.Get(3, 1), 2.0);
    EXPECT_EQ(t.Get(3, 2), 3.0);
    EXPECT_EQ(t.Get(0, 3), 0.0);
    const KFbxVector4 p = (t * r * s).MultT(KFbxVector4(1, 0, 0));
    EXPECT_NEAR(p[0], 1.0, 1e-12);
    EXPECT_NEAR(p[1], 4.0, 1e-12);
    EXPECT_NEAR(p[2], 3.0, 1e-12);
    // Row r of the SDK layout holds the image of axis r: R turns +X into +Y.
    EXPECT_NEAR(r.Get(0, 1), 1.0, 1e-12);
    EXPECT_NEAR(r.Get(1, 0), -1.0, 1e-12);

    KFbxXMatrix inverse;
    ASSERT_TRUE((t * r * s).TryInverse(inverse));
    const KFbxVector4 back = inverse.MultT(p);
    EXPECT_NEAR(back[0], 1.0, 1e-12);
    EXPECT_NEAR(back[1], 0.0, 1e-12);
    KFbxXMatrix singular;
    singular.SetS(KFbxVector4(1, 0, 1));
    EXPECT_FALSE(singular.TryInverse(inverse));
}

} // namespace
