// Animation of our FBX layer: tick time and frames, 6.1 take key lists and 7.x curves with
// their interpolation, worked out by hand from the curve shapes.
#include "platform/fbxsdk/KFCurve.h"
#include "platform/fbxsdk/tests/FbxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

using fbxtest::LoadedScene;

constexpr std::int64_t kSecond = 46186158000LL;
constexpr std::int64_t kFrame = 1539538600LL; // 1/30 s

KTime Seconds(double seconds)
{
    KTime time;
    time.SetSecondDouble(seconds);
    return time;
}

TEST(FbxTimeTest, FramesAtThirtyASecondWithOneTickOfTolerance)
{
    EXPECT_EQ(KTime::kTicksPerFrame, kFrame);
    const struct
    {
        std::int64_t ticks;
        int frame;
    } cases[] = {
        {0, 0},
        {kFrame - 2, 0},
        {kFrame - 1, 1}, // written one tick early
        {kFrame, 1},
        {11 * kFrame - 1, 11},
        {10 * kFrame + kFrame / 2, 10}, // between frames: counted down
        {-1, 0},
        {-2, -1},
        {kSecond, 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KTime(c.ticks).GetFrame(true), c.frame) << c.ticks;
    EXPECT_EQ(Seconds(2.0).Get(), 2 * kSecond);
    EXPECT_DOUBLE_EQ(KTime(kSecond / 2).GetSecondDouble(), 0.5);
}

// A 6.1 Y-up file whose take moves the model "Box" along X and Y.
std::string Take61(const std::string& keyVersion, const std::string& xKeys,
                   const std::string& yKeys)
{
    auto channel = [&](const char* name, const std::string& keys)
    {
        return "\t\t\t\t\tChannel: \"" + std::string(name) +
               "\" {\n\t\t\t\t\t\tDefault: 7\n\t\t\t\t\t\tKeyVer: " + keyVersion +
               "\n\t\t\t\t\t\tKey: " + keys + "\n\t\t\t\t\t}\n";
    };
    return "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 6100\n}\n"
           "Objects:  {\n\tModel: \"Model::Box\", \"Null\" {\n\t\tProperties60:  {\n"
           "\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A+\",1,2,3\n"
           "\t\t}\n\t}\n}\nConnections:  {\n\tConnect: \"OO\", \"Model::Box\", "
           "\"Model::Scene\"\n}\n"
           "Takes:  {\n\tCurrent: \"Take 001\"\n\tTake: \"Take 001\" {\n"
           "\t\tModel: \"Model::Box\" {\n\t\t\tChannel: \"Transform\" {\n"
           "\t\t\t\tChannel: \"T\" {\n" +
           channel("X", xKeys) + channel("Y", yKeys) + "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
}

TEST(FbxAnimationTest, TakeKeysOfEveryKindEvaluateAsTheirSegmentsSay)
{
    // Seconds 0-1 linear; 1-2 cubic with user slopes +6 and -3 per second (weights 1/3);
    // 2-3 constant; 3-4 constant-next; 4-5 cubic auto; then linear to the last key.
    const std::string s = std::to_string(kSecond);
    auto at = [&](int n) { return std::to_string(n * kSecond); };
    const std::string xKeys = at(0) + ",0,L," + at(1) + ",10,U,s,6,-3,n," + at(2) + ",4,C,s," +
                              at(3) + ",8,C,n," + at(4) + ",2,U,a,n," + at(5) + ",2,L";
    // Slopes 0 with both handles half the segment: the curve is symmetric about its middle.
    const std::string yKeys = at(0) + ",0,U,s,0,0,a,0.5,0.5," + at(1) + ",10,U,t,0,0,0";
    LoadedScene loaded(fbxtest::WriteTempFile("take61.fbx", Take61("4005", xKeys, yKeys)));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    KFbxNode* box = loaded.FindNode("Box");
    ASSERT_NE(box, nullptr);
    KFCurve* x = box->LclTranslation.GetKFCurve("X", "Take 001");
    KFCurve* y = box->LclTranslation.GetKFCurve("Y");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(box->LclTranslation.GetKFCurve("Z"), nullptr);
    EXPECT_EQ(box->LclTranslation.GetKFCurve("X", "Other take"), nullptr);
    EXPECT_EQ(box->LclRotation.GetKFCurve("X"), nullptr);
    ASSERT_EQ(x->KeyGetCount(), 6);
    EXPECT_EQ(x->KeyGetTime(3).Get(), 3 * kSecond);

    const struct
    {
        double seconds;
        double value;
    } xCases[] = {
        {-1.0, 0.0}, // before the first key
        {0.5, 5.0},
        {1.0, 10.0},
        // Bezier 10, 10 + 6/3, 4 + 3/3, 4 at its middle: (10 + 36 + 15 + 4) / 8.
        {1.5, 8.125},
        {2.5, 4.0},
        {3.0, 8.0},
        {3.5, 2.0},
        // Auto slope at 4 s: half the central slope (-3) and half the mix of -6 and 0 (-3);
        // the last key has slope 0: Bezier 2, 1, 2, 2 gives 13/8.
        {4.5, 1.625},
        {6.0, 2.0},
    };
    for (const auto& c : xCases)
        EXPECT_NEAR(x->Evaluate(Seconds(c.seconds)), c.value, 1e-9) << c.seconds;
    EXPECT_NEAR(y->Evaluate(Seconds(0.5)), 5.0, 1e-9);
    // x(s) = 1.5 s - 1.5 s² + s³ = 0.25 at s = 0.2019642; y = 10 (3 s² - 2 s³).
    EXPECT_NEAR(y->Evaluate(Seconds(0.25)), 1.05893, 1e-4);

    // The node's translation at a time: X and Y from their curves, Z the property's value.
    const KFbxVector4 t = box->GetLocalTFromCurrentTake(Seconds(0.5));
    EXPECT_NEAR(t[0], 5.0, 1e-9);
    EXPECT_NEAR(t[1], 5.0, 1e-9);
    EXPECT_NEAR(t[2], 3.0, 1e-12);
    double start = 0, stop = 0;
    KTime from, to;
    ASSERT_TRUE(loaded.scene->GetAnimationInterval(from, to));
    start = from.GetSecondDouble();
    stop = to.GetSecondDouble();
    EXPECT_DOUBLE_EQ(start, 0.0);
    EXPECT_DOUBLE_EQ(stop, 5.0);
}

TEST(FbxAnimationTest, DamagedTakeKeyListsAreDroppedWithAWarning)
{
    const std::string at1 = std::to_string(kSecond);
    const char* const broken[] = {
        "0,1,L,5",       // a key cut short
        "0,1,U,s,1",     // slopes cut short
        "0,1,Q",         // unknown interpolation
        "0,1,U,z,1,1",   // unknown tangent
        "0,1,U,s,1,1,w", // unknown weight kind
        "0,1,C,x",       // unknown constant kind
        "0.5,1,L",       // a time between two ticks
    };
    for (const char* keys : broken)
    {
        SCOPED_TRACE(keys);
        LoadedScene loaded(
            fbxtest::WriteTempFile("broken61.fbx", Take61("4005", keys, "0,4,L," + at1 + ",2,L")));
        ASSERT_TRUE(loaded.ok) << loaded.error;
        KFbxNode* box = loaded.FindNode("Box");
        EXPECT_EQ(box->LclTranslation.GetKFCurve("X"), nullptr);
        EXPECT_NE(box->LclTranslation.GetKFCurve("Y"), nullptr);
        EXPECT_EQ(loaded.scene->GetAnimationWarnings().size(), 1u);
        // The property's own value stands where the channel could not be read.
        EXPECT_NEAR(box->GetLocalTFromCurrentTake(KTime(0))[0], 1.0, 1e-12);
    }
    // KeyVer 4003: no weight part after user slopes, and constant keys carry no letter.
    LoadedScene old(fbxtest::WriteTempFile("old61.fbx",
                                           Take61("4003", "0,0,U,s,0,0," + at1 + ",6,C", "0,1,L")));
    ASSERT_TRUE(old.ok) << old.error;
    KFCurve* x = old.FindNode("Box")->LclTranslation.GetKFCurve("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->KeyGetCount(), 2);
    EXPECT_NEAR(x->Evaluate(Seconds(0.5)), 3.0, 1e-9);
}

// A 7.x scene with the model "Box" and its curves in the stack "Run".
std::string Stack74(const std::string& curves, const std::string& connections,
                    bool secondLayer = false)
{
    return "; FBX 7.4.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\n"
           "GlobalSettings: {\n Properties70: {\n"
           "  P: \"TimeSpanStart\", \"KTime\", \"Time\", \"\",0\n"
           "  P: \"TimeSpanStop\", \"KTime\", \"Time\", \"\"," +
           std::to_string(2 * kSecond) +
           "\n }\n}\n"
           "Objects: {\n"
           " Model: 1, \"Model::Box\", \"Null\" {\n  Properties70: {\n"
           "   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,2,3\n  }\n }\n"
           " AnimationStack: 20, \"AnimStack::Run\", \"\" {\n }\n"
           " AnimationLayer: 21, \"AnimLayer::Base\", \"\" {\n }\n" +
           (secondLayer ? " AnimationLayer: 22, \"AnimLayer::More\", \"\" {\n }\n" : "") +
           " AnimationCurveNode: 30, \"AnimCurveNode::T\", \"\" {\n  Properties70: {\n"
           "   P: \"d|X\", \"Number\", \"\", \"A\",1\n   P: \"d|Y\", \"Number\", \"\", \"A\",-5\n"
           "   P: \"d|Z\", \"Number\", \"\", \"A\",3\n  }\n }\n" +
           curves + "}\nConnections: {\n C: \"OO\",1,0\n C: \"OO\",21,20\n" +
           (secondLayer ? " C: \"OO\",22,20\n" : "") +
           " C: \"OO\",30,21\n C: \"OP\",30,1, \"Lcl Translation\"\n" + connections + "}\n";
}

std::string Curve(int id, const std::string& times, const std::string& values,
                  const std::string& flags, const std::string& data, const std::string& refs)
{
    auto array = [](const char* name, const std::string& items)
    {
        if (items.empty())
            return std::string();
        const std::size_t count = 1 + std::count(items.begin(), items.end(), ',');
        return "  " + std::string(name) + ": *" + std::to_string(count) + " {\n   a: " + items +
               "\n  }\n";
    };
    return " AnimationCurve: " + std::to_string(id) + ", \"AnimCurve::\", \"\" {\n" +
           array("KeyTime", times) + array("KeyValueFloat", values) + array("KeyAttrFlags", flags) +
           array("KeyAttrDataFloat", data) + array("KeyAttrRefCount", refs) + " }\n";
}

TEST(FbxAnimationTest, StackCurvesWithUserAndAutoTangents)
{
    const std::string t0 = "0", t1 = std::to_string(kSecond), t2 = std::to_string(2 * kSecond);
    // Cubic|TangeantUser, slopes +6 and -3 as float bit patterns, default weights 3333.
    const std::string user =
        Curve(40, t0 + "," + t1, "10,4", "1032", "1086324736,-1069547520,218434821,0", "2");
    // Cubic|TangeantAuto|GenericTimeIndependent|GenericClampProgressive over 0, 4, 10.
    const std::string automatic =
        Curve(41, t0 + "," + t1 + "," + t2, "0,4,10", "24840", "0,0,218434821,0", "3");
    const std::string connections = " C: \"OP\",40,30, \"d|X\"\n C: \"OP\",41,30, \"d|Z\"\n";
    LoadedScene loaded(
        fbxtest::WriteTempFile("stack74.fbx", Stack74(user + automatic, connections)));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(*loaded.scene->GetCurrentTakeName(), "Run");
    EXPECT_TRUE(loaded.scene->GetAnimationWarnings().empty());
    KFbxNode* box = loaded.FindNode("Box");
    KFCurve* x = box->LclTranslation.GetKFCurve("X");
    KFCurve* z = box->LclTranslation.GetKFCurve("Z");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(box->LclTranslation.GetKFCurve("Y"), nullptr);
    EXPECT_EQ(z->KeyGetCount(), 3);
    // User: Bezier 10, 12, 5, 4 at its middle.
    EXPECT_NEAR(x->Evaluate(Seconds(0.5)), 8.125, 1e-6);
    // Auto: end slopes 0; the middle key's slope (10 - 0) / 2 = 5 stays within the
    // progressive bounds 12 and 18. Bezier 0, 0, 4 - 5/3, 4 and 4, 4 + 5/3, 10, 10.
    EXPECT_NEAR(z->Evaluate(Seconds(0.5)), 11.0 / 8.0, 1e-6);
    EXPECT_NEAR(z->Evaluate(Seconds(1.5)), 61.0 / 8.0, 1e-6);
    // Y has no curve: the curve node's value, not the property's.
    const KFbxVector4 t = box->GetLocalTFromCurrentTake(Seconds(0.5));
    EXPECT_NEAR(t[0], 8.125, 1e-6);
    EXPECT_NEAR(t[1], -5.0, 1e-12);
    EXPECT_NEAR(t[2], 11.0 / 8.0, 1e-6);
    KTime start, stop;
    loaded.scene->GetTimelineDefaultTimeSpan(start, stop);
    EXPECT_EQ(stop.GetFrame(), 60);
}

TEST(FbxAnimationTest, StackCurvesThatDisagreeAreDroppedAndExtraLayersWarned)
{
    const std::string t0 = "0", t1 = std::to_string(kSecond);
    const struct
    {
        std::string curve;
        bool kept;
    } cases[] = {
        {Curve(40, t0 + "," + t1, "1,2", "", "", ""), true},           // no attributes: linear
        {Curve(40, t0 + "," + t1, "1", "", "", ""), false},            // values missing
        {Curve(40, t1 + "," + t0, "1,2", "", "", ""), false},          // time goes back
        {Curve(40, t0 + "," + t1, "1,2", "4", "0,0,0", "2"), false},   // data words short
        {Curve(40, t0 + "," + t1, "1,2", "4", "0,0,0,0", "3"), false}, // runs too long
        {Curve(40, t0 + "," + t1, "1,2", "4,4", "0,0,0,0,0,0,0,0", "1,-1"), false},
        {Curve(40, "0.5," + t1, "1,2", "", "", ""), false},              // between two ticks
        {Curve(40, t0 + "," + t1, "1,2", "4", "0,0,0,0", "2.5"), false}, // count not whole
    };
    for (const auto& c : cases)
    {
        LoadedScene loaded(fbxtest::WriteTempFile("curves74.fbx",
                                                  Stack74(c.curve, " C: \"OP\",40,30, \"d|X\"\n")));
        ASSERT_TRUE(loaded.ok) << loaded.error;
        KFCurve* x = loaded.FindNode("Box")->LclTranslation.GetKFCurve("X");
        EXPECT_EQ(x != nullptr, c.kept) << c.curve;
        EXPECT_EQ(loaded.scene->GetAnimationWarnings().empty(), c.kept) << c.curve;
        if (x)
        {
            EXPECT_NEAR(x->Evaluate(Seconds(0.5)), 1.5, 1e-6);
        }
    }

    LoadedScene layered(
        fbxtest::WriteTempFile("layers74.fbx", Stack74(Curve(40, t0, "1", "", "", ""),
                                                       " C: \"OP\",40,30, \"d|X\"\n", true)));
    ASSERT_TRUE(layered.ok);
    ASSERT_EQ(layered.scene->GetAnimationWarnings().size(), 1u);
    EXPECT_NE(layered.scene->GetAnimationWarnings()[0].find("2 animation layers"),
              std::string::npos);
    EXPECT_NE(layered.FindNode("Box")->LclTranslation.GetKFCurve("X"), nullptr);
}

// One curve may drive any number of channels and properties: it is read once and shared,
// so a file connecting a long curve many times costs no copy per connection.
TEST(FbxAnimationTest, ACurveDrivingManyChannelsIsReadOnceAndShared)
{
    const std::string t0 = "0", t1 = std::to_string(kSecond);
    LoadedScene loaded(fbxtest::WriteTempFile(
        "shared74.fbx", Stack74(Curve(40, t0 + "," + t1, "1,2", "", "", ""),
                                " C: \"OP\",40,30, \"d|X\"\n C: \"OP\",40,30, \"d|Y\"\n"
                                " C: \"OP\",30,1, \"Lcl Scaling\"\n")));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    KFbxNode* box = loaded.FindNode("Box");
    const KFCurve* x = box->LclTranslation.GetKFCurve("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(box->LclTranslation.GetKFCurve("Y"), x);
    EXPECT_EQ(box->LclScaling.GetKFCurve("X"), x);
    EXPECT_NEAR(box->GetLocalSFromCurrentTake(Seconds(0.5))[1], 1.5, 1e-6);
}

TEST(FbxAnimationTest, WithoutTheAnimationOptionNoCurvesAreLoaded)
{
    const std::string path = fbxtest::WriteTempFile(
        "off74.fbx", Stack74(Curve(40, "0", "9", "", "", ""), " C: \"OP\",40,30, \"d|X\"\n"));
    auto manager = KFbxSdkManager::Create();
    KFbxScene* scene = KFbxScene::Create(manager.get(), "");
    KFbxStreamOptionsFbxReader* options = KFbxStreamOptionsFbxReader::Create(manager.get(), "");
    options->SetOption("ANIMATION", false);
    KFbxImporter* importer = KFbxImporter::Create(manager.get(), "");
    ASSERT_TRUE(importer->Initialize(path.c_str()));
    ASSERT_TRUE(importer->Import(scene, options));
    KFbxNode* box = scene->GetRootNode()->GetChild(0);
    EXPECT_EQ(box->LclTranslation.GetKFCurve("X"), nullptr);
    EXPECT_NEAR(box->GetLocalTFromCurrentTake(KTime(0))[0], 1.0, 1e-12);
    KTime start, stop;
    EXPECT_FALSE(scene->GetAnimationInterval(start, stop));
}

TEST(FbxAnimationTest, CutAnimatedFilesFailCleanly)
{
    const std::string t1 = std::to_string(kSecond);
    const std::string files[] = {
        Take61("4005", "0,0,L," + t1 + ",10,U,s,6,-3,a,0.2,0.4", "0,1,U,t,0.5,0,0," + t1 + ",2,L"),
        Stack74(Curve(40, "0," + t1, "10,4", "50332680", "1086324736,-1069547520,218434821,0", "2"),
                " C: \"OP\",40,30, \"d|X\"\n"),
    };
    for (const std::string& text : files)
        for (std::size_t length = 0; length < text.size(); length += 7)
        {
            LoadedScene loaded(std::vector<std::uint8_t>(text.begin(), text.begin() + length));
            if (!loaded.ok)
                continue;
            // Whatever was read evaluates without trouble.
            if (KFbxNode* box = loaded.FindNode("Box"))
                for (const char* channel : {"X", "Y", "Z"})
                {
                    const KFCurve* curve = box->LclTranslation.GetKFCurve(channel);
                    EXPECT_TRUE(!curve || std::isfinite(curve->Evaluate(Seconds(0.3))));
                }
        }
}

} // namespace
