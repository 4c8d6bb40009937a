/*
 * Loads documents with animations, node trees, controllers, materials, images, lights and cameras,
 * and checks the objects, links and messages that loading leaves in a CrtScene. Loading also ties
 * animations to the node transforms they name and blends the morphs; Update then takes the time,
 * poses the transforms, works out world matrices and deforms skins. Tests of movement therefore
 * set m_requestedTime before they call Update and look at the nodes after it. The curve, matrix,
 * weight and look-up tests use their classes directly, without a document.
 */
#include "CrtTestSupport.h"

#include "converters/collada/rt/CrtMatrix.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace
{

// Gives the first channel of the first animation with this id that has one. Null means either that
// the animation is absent or that it kept no channel, so tests check it before reading the fields.
// The scene owns the channel.
const CrtAnimChannel* ChannelOf(const CrtScene& scene, const std::string& animationId)
{
    for (const auto& animation : scene.m_animations)
    {
        if (animation->m_id == animationId && !animation->m_channels.empty())
            return animation->m_channels[0].get();
    }
    return nullptr;
}

// The matrix keeps its translation in elements 12 to 14, while a COLLADA matrix element is written
// row by row with the translation at the end of the first three rows, as 5, 6 and 7 in the clock
// test.
std::vector<float> Translation(const CrtMatrix& m)
{
    return {m[12], m[13], m[14]};
}

} // namespace

TEST_F(CrtTest, ChannelTargetsAndBindings)
{
    // The last two numbers are the counts of keys and of values: move has two keys of three
    // values, hence 6. The animation second names the same element as angle, bad names a sid the
    // node doesn't have, and short has 3 values where two keys of three need 6.
    const std::string animations =
        "<library_animations>" +
        CrtAnimationElement("angle", "box/rotY.ANGLE", "0 1", "0 90", 2, 2) +
        CrtAnimationElement("move", "box/t", "0 1", "0 0 0 1 2 3", 2, 6) +
        CrtAnimationElement("moveX", "box/t2.X", "0 1", "0 4", 2, 2) +
        CrtAnimationElement("spin", "box/r3", "0 1", "0 0 1 0 0 0 1 9", 2, 8) +
        CrtAnimationElement("second", "box/rotY.ANGLE", "0 1", "0 45", 2, 2) +
        CrtAnimationElement("bad", "box/nothing", "0 1", "0 1", 2, 2) +
        CrtAnimationElement("short", "box/t", "0 1", "0 1 2", 2, 3) + "</library_animations>";
    auto scene = CrtLoadText(CrtDocument(
        animations +
        CrtVisualScene(
            "<node id=\"box\" name=\"Box\"><rotate sid=\"rotY\">0 1 0 0</rotate>"
            "<translate sid=\"t\">0 0 0</translate><translate sid=\"t2\">0 0 0</translate>"
            "<rotate sid=\"r3\">0 0 1 0</rotate><translate>7 7 7</translate>"
            "<skew>45 0 1 0 1 0 0</skew></node>")));
    ASSERT_TRUE(scene);
    struct Case
    {
        const char* animation;
        int kind;
    };
    // The kind depends on what the target names: t2.X gives 0 and rotY.ANGLE gives 7, while a
    // target without a member gives 17 for a translate and 9 for a rotate.
    for (const Case& c :
         {Case{"angle", 7}, Case{"move", 17}, Case{"moveX", 0}, Case{"spin", 9}, Case{"second", 7}})
    {
        const CrtAnimChannel* channel = ChannelOf(*scene, c.animation);
        ASSERT_NE(channel, nullptr) << c.animation;
        EXPECT_EQ(channel->m_targetKind, c.kind) << c.animation;
        EXPECT_EQ(channel->m_targetId, "box");
    }
    EXPECT_EQ(ChannelOf(*scene, "angle")->m_targetSid, "rotY");
    EXPECT_EQ(ChannelOf(*scene, "angle")->m_targetMember, "ANGLE");
    EXPECT_TRUE(Said("Animation target target=box/nothing can not be solved\n"));
    EXPECT_TRUE(Said("No Channel found in this animation\n"));
    EXPECT_TRUE(Said("Skew transforms not supported yet\n"));
    EXPECT_EQ(ChannelOf(*scene, "short"), nullptr); // three values for two keys of three

    CrtNode* box = scene->FindNode("box");
    ASSERT_NE(box, nullptr);
    // The node has six transform elements; the skew is reported and left out, so the indices below
    // count the other five in document order.
    ASSERT_EQ(box->m_transforms.size(), 5u);
    // The first animation naming an element takes it; an element takes one animation.
    EXPECT_EQ(box->m_transforms[0].m_animation->m_id, "angle");
    EXPECT_EQ(box->m_transforms[1].m_animation->m_id, "move");
    EXPECT_EQ(box->m_transforms[2].m_animation->m_id, "moveX");
    EXPECT_EQ(box->m_transforms[3].m_animation->m_id, "spin");
    EXPECT_EQ(box->m_transforms[4].m_animation, nullptr); // no sid, no binding
    EXPECT_EQ(box->m_animationCount, 4);

    // Half-way between the keys at 0 and 1 each value is half its end value: 90 gives 45, (1, 2,
    // 3) gives (0.5, 1, 1.5) and 4 gives 2.
    scene->m_requestedTime = 0.5f;
    scene->Update();
    EXPECT_FLOAT_EQ(box->m_transforms[0].m_w, 45.0f);
    EXPECT_THAT((std::vector<float>{box->m_transforms[1].m_x, box->m_transforms[1].m_y,
                                    box->m_transforms[1].m_z}),
                ::testing::ElementsAre(0.5f, 1.0f, 1.5f));
    EXPECT_FLOAT_EQ(box->m_transforms[2].m_x, 2.0f);
    EXPECT_FLOAT_EQ(box->m_transforms[3].m_w, 0.0f); // a whole rotate changes nothing
    EXPECT_TRUE(Said("Animation Target not found\n"));
}

TEST_F(CrtTest, ElementsTakeTheFirstFreeAnimationThatNamesThemWithoutCase)
{
    // "both" drives ball/t first and box/a second; node Box is read before box and ball, and
    // ids and sids are compared without case.
    std::string both = CrtAnimationElement("both", "ball/t", "0 1", "0 0 0 1 1 1", 2, 6);
    // This has to match the channel as CrtAnimationElement writes it, character for character;
    // otherwise find gives npos and replace throws. The new channel goes after the old one, so it
    // has index 1.
    const std::string first = "<channel source=\"#both-s\" target=\"ball/t\"/>";
    both.replace(both.find(first), first.size(),
                 first + "<channel source=\"#both-s\" target=\"box/a\"/>");
    auto scene = CrtLoadText(CrtDocument(
        "<library_animations>" + both +
        CrtAnimationElement("next", "box/a", "0 1", "0 0 0 1 1 1", 2, 6) + "</library_animations>" +
        CrtVisualScene("<node id=\"Box\"><translate sid=\"a\">0 0 0</translate>"
                       "<translate sid=\"A\">0 0 0</translate></node>"
                       "<node id=\"box\"><translate sid=\"a\">0 0 0</translate></node>"
                       "<node id=\"ball\"><translate sid=\"t\">0 0 0</translate></node>")));
    ASSERT_TRUE(scene);
    // FindNode tells Box from box, whereas the binding of animations doesn't: the target box/a
    // fits the node Box as well.
    const CrtNode* upper = scene->FindNode("Box");
    const CrtNode* lower = scene->FindNode("box");
    const CrtNode* ball = scene->FindNode("ball");
    ASSERT_TRUE(upper && lower && ball);
    ASSERT_EQ(upper->m_transforms.size(), 2u);
    ASSERT_NE(upper->m_transforms[0].m_animation, nullptr);
    EXPECT_EQ(upper->m_transforms[0].m_animation->m_id, "both");
    // The first translate takes "both" through its second channel, because the first channel names
    // ball. The second translate has the sid A, which also fits box/a, but "both" is taken by
    // then, so it gets "next".
    EXPECT_THAT(upper->m_transforms[0].m_channelIndices, ::testing::ElementsAre(1));
    ASSERT_NE(upper->m_transforms[1].m_animation, nullptr);
    EXPECT_EQ(upper->m_transforms[1].m_animation->m_id, "next");
    EXPECT_THAT(upper->m_transforms[1].m_channelIndices, ::testing::ElementsAre(0));
    EXPECT_EQ(upper->m_animationCount, 2);
    // Both animations are taken: the elements they name first get none.
    EXPECT_EQ(lower->m_transforms[0].m_animation, nullptr);
    EXPECT_EQ(ball->m_transforms[0].m_animation, nullptr);
}

TEST_F(CrtTest, MembersPastTheValuesOfTheirElementAreNotSolved)
{
    // The DOM reads a named member's value unchecked; these stopped the program.
    auto scene = CrtLoadText(CrtDocument(
        "<library_animations>" +
        CrtAnimationElement("thin", "box/thin.ANGLE", "0 1", "0 90", 2, 2) +
        CrtAnimationElement("wide", "box/t.W", "0 1", "0 1", 2, 2) +
        CrtAnimationElement("source", "thin-in.W", "0 1", "0 1", 2, 2) +
        CrtAnimationElement("fits", "box/t.Z", "0 1", "0 1", 2, 2) + "</library_animations>" +
        CrtVisualScene("<node id=\"box\"><rotate sid=\"thin\">0 1</rotate>"
                       "<translate sid=\"t\">0 0 0</translate></node>")));
    ASSERT_TRUE(scene);
    // The rotate has two values and its angle would be the fourth; the translate has three and W
    // would be the fourth. The third target names an element by id alone, with no slash, and also
    // asks for W. In each case the channel is refused while loading.
    for (const char* target : {"box/thin.ANGLE", "box/t.W", "thin-in.W"})
        EXPECT_TRUE(Said("Animation target target=" + std::string(target) + " can not be solved\n"))
            << target;
    // Z is the third of three values, the last one that still fits, so the check mustn't refuse
    // it.
    ASSERT_NE(ChannelOf(*scene, "fits"), nullptr);
    EXPECT_EQ(ChannelOf(*scene, "fits")->m_targetKind, 2);
}

// The value runs straight between two keys and holds the first or last key's value outside them.
// At 1.5, half-way from 10 to 30, it is 20.
TEST(CrtAnimationCurve, InterpolationBeforeAtBetweenAndAfterTheKeys)
{
    CrtAnimCurve curve;
    curve.m_keyCount = 3;
    curve.m_times = {0.0f, 1.0f, 2.0f};
    curve.m_values = {0.0f, 10.0f, 30.0f};
    const std::pair<float, float> cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f},  {0.5f, 5.0f},
                                             {1.0f, 10.0f}, {1.5f, 20.0f}, {2.0f, 30.0f},
                                             {3.0f, 30.0f}};
    for (const auto& [time, expected] : cases)
    {
        float value = -99.0f;
        CrtAnimation::Interpolate(curve, time, value);
        EXPECT_FLOAT_EQ(value, expected) << time;
    }
    // A curve without keys writes nothing, so the caller's variable keeps what it held before.
    float untouched = 7.0f;
    CrtAnimation::Interpolate(CrtAnimCurve{}, 1.0f, untouched);
    EXPECT_FLOAT_EQ(untouched, 7.0f);
}

TEST_F(CrtTest, MatrixNodesAndTheSceneClock)
{
    auto scene = CrtLoadText(CrtDocument(
        "<library_animations>" + CrtAnimationElement("slide", "mover/t.X", "0 10", "0 10", 2, 2) +
        "</library_animations>" +
        CrtVisualScene("<node id=\"m\"><matrix>1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1</matrix>"
                       "<node id=\"mover\"><translate sid=\"t\">0 0 0</translate></node></node>")));
    ASSERT_TRUE(scene);
    CrtNode* m = scene->FindNode("m");
    CrtNode* mover = scene->FindNode("mover");
    ASSERT_TRUE(m && mover);
    EXPECT_FLOAT_EQ(scene->m_endTime, 10.0f);
    scene->m_requestedTime = 2.5f;
    scene->Update();
    EXPECT_THAT(Translation(m->m_worldMatrix), ::testing::ElementsAre(5, 6, 7));
    EXPECT_THAT(Translation(mover->m_worldMatrix), ::testing::ElementsAre(7.5f, 6, 7));
    EXPECT_THAT(Translation(m->m_inverseWorldMatrix), ::testing::ElementsAre(-5, -6, -7));
    // A requested time of 0 lets the clock run on from where it stood instead of setting it to 0.
    // After this second Update the pose is that of 2.56 while the clock already reads 2.62, so the
    // nodes are posed before the last advance. GetClock is called without a scene: the clock isn't
    // tied to one.
    scene->m_requestedTime = 0.0f;
    scene->Update(); // the clock moved on by twice the time step
    EXPECT_FLOAT_EQ(mover->m_transforms[0].m_x, 2.56f);
    EXPECT_FLOAT_EQ(CrtScene::GetClock(), 2.62f);
}

TEST(CrtMatrixHelpers, RotationThroughAQuaternionAndAffineInverse)
{
    // Each call multiplies on the right, so a point meets them in reverse: (1, 0, 0) is scaled to
    // (2, 0, 0), turned 90 degrees about z to (0, 2, 0) and moved to (1, 4, 3). Another order of
    // calls would give another point.
    CrtMatrix m = CrtIdentityMatrix();
    CrtMatrixTranslate(m, 1, 2, 3);
    CrtMatrixRotate(m, 0, 0, 1, 90);
    CrtMatrixScale(m, 2, 2, 2);
    const float p[3] = {1, 0, 0};
    float out[3];
    CrtMatrixTransformPoint(m, p, out);
    EXPECT_NEAR(out[0], 1.0f, 1e-5);
    EXPECT_NEAR(out[1], 4.0f, 1e-5);
    EXPECT_NEAR(out[2], 3.0f, 1e-5);
    // The matrix scales by 2, so an inverse that merely transposed the upper 3 x 3 part would come
    // back as (4, 0, 0).
    CrtMatrix inverse;
    CrtMatrixInvertAffine(m, inverse);
    float back[3];
    CrtMatrixTransformPoint(inverse, out, back);
    EXPECT_NEAR(back[0], 1.0f, 1e-5);
    EXPECT_NEAR(back[1], 0.0f, 1e-5);
    EXPECT_NEAR(back[2], 0.0f, 1e-5);
}

namespace
{

// Builds one skin on a triangle with two joints, listed by sid in a Name_array or by id in an
// IDREF_array. The nodes have both, such as J1 and j1, so the binding must end at the same nodes
// either way.
std::string SkinDocument(bool names)
{
    const std::string joints = names ? "<Name_array id=\"jn-a\" count=\"2\">J1 J2</Name_array>"
                                     : "<IDREF_array id=\"jn-a\" count=\"2\">j1 j2</IDREF_array>";
    // The pairs in v are joint and weight index, dealt out by vcount: vertex 0 gets (0, 0) and (1,
    // 1), that is 0.5 for the first joint and 0.3 for the second; vertex 1 gets (0, 2), a weight
    // of 1.0; vertex 2 gets (1, 5). The bind shape and the inverse bind matrices are identities,
    // so a joint's world matrix alone moves a vertex.
    return CrtDocument(
        "<library_geometries>" + CrtTriangleGeometry("g", {0, 0, 0, 1, 0, 0, 0, 1, 0}) +
        "</library_geometries><library_controllers><controller id=\"skin\"><skin source=\"#g\">"
        "<bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>"
        "<source id=\"jn\">" +
        joints + "</source>" +
        CrtFloatSource("ibm", std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                       16) +
        CrtFloatSource("w", {0.5f, 0.3f, 1.0f}, 1) +
        "<joints><input semantic=\"JOINT\" source=\"#jn\"/>"
        "<input semantic=\"INV_BIND_MATRIX\" source=\"#ibm\"/></joints>"
        "<vertex_weights count=\"3\"><input semantic=\"JOINT\" source=\"#jn\" offset=\"0\"/>"
        "<input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/><vcount>2 1 1</vcount>"
        "<v>0 0 1 1 0 2 1 5</v></vertex_weights></skin></controller></library_controllers>" +
        CrtVisualScene("<node id=\"j1\" sid=\"J1\"><translate>1 0 0</translate>"
                       "<node id=\"j2\" sid=\"J2\"><translate>0 2 0</translate></node></node>"
                       "<node id=\"body\"><instance_controller url=\"#skin\">"
                       "<skeleton>#j1</skeleton></instance_controller></node>"));
}

} // namespace

TEST_F(CrtTest, SkinsBindByNameOrIdAndBlendTheirInfluences)
{
    for (bool names : {true, false})
    {
        SCOPED_TRACE(names ? "Name_array" : "IDREF_array");
        // Both passes share the fixture; without this, a message from the first could satisfy a
        // check in the second.
        m_messages.clear();
        auto scene = CrtLoadText(SkinDocument(names));
        ASSERT_TRUE(scene);
        ASSERT_EQ(scene->m_controllers.size(), 1u);
        auto* skin = dynamic_cast<CrtSkin*>(scene->m_controllers[0].get());
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->m_jointsAreIds, names ? 0 : 1);
        EXPECT_EQ(skin->m_joints[0].m_node, scene->FindNode("j1"));
        EXPECT_EQ(skin->m_joints[1].m_node, scene->FindNode("j2"));
        EXPECT_TRUE(Said(std::string(" Skin Controller (skin) joint binding made to node (") +
                         (names ? "J2" : "j2") + ") \n"));
        // The weight index 5 of three weights is left out: vertex 2 has no influences.
        ASSERT_EQ(skin->m_influences.size(), 3u);
        EXPECT_EQ(skin->m_influences[2].m_count, 0);

        // Text still in the buffer of stdout would otherwise be written out during the capture and
        // get into the compared string.
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        scene->Update();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, "No Influences \n");
        const CrtGeometry& deformed = *skin->m_deformedGeometry;
        // Joint 1 at (1, 0, 0), joint 2 at (1, 2, 0): 0.5 and 0.3, divided by 0.8.
        EXPECT_NEAR(deformed.GetPosition(0)[0], 1.0f, 1e-6);
        EXPECT_NEAR(deformed.GetPosition(0)[1], 0.75f, 1e-6);
        // Vertex 1 at (1, 0, 0) follows the first joint alone and moves by 1 along x. Vertex 2
        // keeps its place at (0, 1, 0), since it has no weights to blend.
        EXPECT_NEAR(deformed.GetPosition(1)[0], 2.0f, 1e-6);
        EXPECT_NEAR(deformed.GetPosition(2)[1], 1.0f, 1e-6); // unchanged
    }
}

TEST(CrtVertexWeightsSort, FiveOrMoreAreSortedFewerKeepTheirOrder)
{
    // The weights go from large to small and the joints move along with them, or a weight would
    // end up on another joint. The two weights of 0.1 keep their order, joint 0 before joint 5.
    CrtVertexWeights six{6, {0.1f, 0.3f, 0.05f, 0.2f, 0.25f, 0.1f}, {0, 1, 2, 3, 4, 5}};
    six.Sort();
    EXPECT_THAT(six.m_weights, ::testing::ElementsAre(0.3f, 0.25f, 0.2f, 0.1f, 0.1f, 0.05f));
    EXPECT_THAT(six.m_joints, ::testing::ElementsAre(1, 4, 3, 0, 5, 2));
    CrtVertexWeights four{4, {0.1f, 0.4f, 0.2f, 0.3f}, {0, 1, 2, 3}};
    four.Sort();
    EXPECT_THAT(four.m_joints, ::testing::ElementsAre(0, 1, 2, 3));
}

TEST_F(CrtTest, MorphsBlendNormalizedOrRelative)
{
    for (const char* method : {"NORMALIZED", "RELATIVE"})
    {
        SCOPED_TRACE(method);
        auto scene = CrtLoadText(CrtDocument(
            "<library_geometries>" + CrtTriangleGeometry("base", {1, 0, 0, 1, 0, 0, 1, 0, 0}) +
            CrtTriangleGeometry("t1", {0, 4, 0, 0, 4, 0, 0, 4, 0}) +
            CrtTriangleGeometry("t2", {0, 0, 8, 0, 0, 8, 0, 0, 8}) +
            "</library_geometries><library_controllers><controller id=\"mc\"><morph "
            "source=\"#base\" "
            "method=\"" +
            method +
            "\"><source id=\"mt\"><IDREF_array id=\"mt-a\" count=\"2\">t1 "
            "t2</IDREF_array></source>" +
            CrtFloatSource("mw", {0.25f, 0.25f}, 1) +
            "<targets><input semantic=\"MORPH_TARGET\" source=\"#mt\"/>"
            "<input semantic=\"MORPH_WEIGHT\" source=\"#mw\"/>"
            "<input semantic=\"OTHER\" source=\"#mw\"/></targets></morph></controller>"
            "</library_controllers>" +
            CrtVisualScene("<node id=\"n\"><instance_controller url=\"#mc\"/></node>")));
        ASSERT_TRUE(scene);
        ASSERT_EQ(scene->m_controllers.size(), 1u);
        auto* morph = dynamic_cast<CrtMorph*>(scene->m_controllers[0].get());
        ASSERT_NE(morph, nullptr);
        // The base has only x, t1 only y and t2 only z, so each component shows the share of one
        // mesh. NORMALIZED gives the base what the weights leave, 1 - 0.25 - 0.25 = 0.5; RELATIVE
        // keeps it whole. The targets add 0.25 x 4 = 1 and 0.25 x 8 = 2 in both methods.
        const float b = std::string(method) == "RELATIVE" ? 1.0f : 0.5f;
        // No Update has run: the blend is already there when loading ends.
        const float* p = morph->m_deformedGeometry->GetPosition(1);
        EXPECT_FLOAT_EQ(p[0], b);
        EXPECT_FLOAT_EQ(p[1], 1.0f);
        EXPECT_FLOAT_EQ(p[2], 2.0f);
        EXPECT_TRUE(Said("ReadMorph semantic=OTHER no understood\n"));
    }
}

TEST_F(CrtTest, EffectsMaterialsAndTheirTextures)
{
    // The three materials reach their effects in different ways: the texture of "both" names an
    // image directly, "sampled" goes from samp through the surface surf to the image web, and
    // "glsl" has no profile_COMMON.
    auto scene = CrtLoadText(
        CrtDocument(
            "<library_images><image id=\"wood\"><init_from>tex/wood%20grain.png</init_from></image>"
            "<image id=\"web\"><init_from>http://127.0.0.1:9/web.png</init_from></image>"
            "</library_images><library_effects>"
            "<effect id=\"both\"><profile_COMMON><technique sid=\"c\">"
            "<phong><emission><color>0 1 0 1</color></emission><diffuse><texture texture=\"wood\" "
            "texcoord=\"uv\"/></diffuse><transparent opaque=\"RGB_ZERO\"><color>0.1 0.2 0.3 "
            "1</color>"
            "</transparent><transparency><float>0.25</float></transparency></phong></technique>"
            "</profile_COMMON></effect>"
            "<effect id=\"sampled\"><profile_COMMON><newparam sid=\"surf\"><surface type=\"2D\">"
            "<init_from>web</init_from></surface></newparam><newparam sid=\"samp\"><sampler2D>"
            "<source>surf</source></sampler2D></newparam><technique sid=\"c\"><lambert><diffuse>"
            "<texture texture=\"samp\" texcoord=\"uv\"/></diffuse></lambert></technique>"
            "</profile_COMMON></effect>"
            "<effect id=\"glsl\"><profile_GLSL><technique "
            "sid=\"t\"><pass/></technique></profile_GLSL>"
            "</effect></library_effects><library_materials>"
            "<material id=\"m1\"><instance_effect url=\"#both\"/></material>"
            "<material id=\"m2\"><instance_effect url=\"#sampled\"/></material>"
            "<material id=\"m3\"><instance_effect url=\"#glsl\"/></material>"
            "</library_materials>",
            ""),
        "/models/scene.dae");
    ASSERT_TRUE(scene);
    CrtImage* wood = scene->FindImage("wood", "file:/models/scene.dae");
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(wood->m_fileName, "/models/tex/wood grain.png");
    EXPECT_EQ(scene->m_images.size(), 2u);
    // The image on the network is still an object of the scene, so a texture can refer to it; it
    // just has no file name.
    EXPECT_EQ(scene->m_images[1]->m_fileName, "");
    // m3 is absent: its effect has a profile_GLSL alone, so there is nothing to attach and no
    // material is kept.
    ASSERT_EQ(scene->m_materials.size(), 2u);
    const CrtEffect* both = scene->m_materials[0]->m_effect;
    // The DOM keeps one shader per technique, so constant and phong never meet here.
    EXPECT_FLOAT_EQ(both->m_emission.g, 1.0f);
    EXPECT_FLOAT_EQ(both->m_specular.r, 0.0f); // defaults stay
    EXPECT_FLOAT_EQ(both->m_transparency, 0.25f);
    EXPECT_EQ(both->m_opaqueMode, "RGB_ZERO");
    EXPECT_FLOAT_EQ(both->m_diffuse.r, 1.0f); // a texture reads as white
    ASSERT_EQ(both->m_textureImages.size(), 1u);
    EXPECT_EQ(both->m_textureImages[0], wood);
    const CrtEffect* sampled = scene->m_materials[1]->m_effect;
    ASSERT_EQ(sampled->m_textureImages.size(), 1u);
    EXPECT_EQ(sampled->m_textureImages[0]->m_id, "web");
    EXPECT_FLOAT_EQ(sampled->m_shininess, 40.0f);
    EXPECT_TRUE(Said("profile_GLSL is not supported\n"));
    EXPECT_TRUE(Said("*** No effect glsl for old-style matrial m3 (no problem if there is a cfx "
                     "version of this material)\n"));
    EXPECT_TRUE(Said("Attaching effect both to Material m1 \n"));
}

// An image's init_from as files from other programs write it: text the DOM cannot read as a
// URI is a file path ('\\' separates folders, relative to the document's folder); blanks around
// the name are no part of it; nothing, or the document itself, is no image.
TEST_F(CrtTest, ImageFileNamesFromUrisAndFromPathsTheDomCannotRead)
{
    // The expected names show the rules: %20 is decoded, bare blanks inside a name and non-ASCII
    // bytes stay as they are, and a path with a drive such as C: isn't put under the document's
    // folder. The step .. stays in the path and isn't folded away. Both scene.dae and #wood lead
    // to the document itself, so they give an empty name, as an http address does.
    const struct
    {
        const char* written;
        const char* file;
    } cases[] = {
        {"tex/wood%20grain.png", "/models/tex/wood grain.png"},
        {"file:///textures/wood.png", "/textures/wood.png"},
        {"file:///textures/w\xc3\xb6od grain.png", "/textures/w\xc3\xb6od grain.png"},
        {"t\xc3\xabx \xc3\xbc.png", "/models/t\xc3\xabx \xc3\xbc.png"},
        {"http://127.0.0.1:9/w\xc3\xb6od.png", ""},
        {"C:\\textures\\wood.png", "C:/textures/wood.png"},
        {"C:/textures/wood.png", "C:/textures/wood.png"},
        {"maps\\wood.png", "/models/maps/wood.png"},
        {"..\\shared\\wood.png", "/models/../shared/wood.png"},
        {"\n      maps/wood.png\n    ", "/models/maps/wood.png"},
        {"\tmaps\\my wood.png ", "/models/maps/my wood.png"},
        {"http://127.0.0.1:9/web.png", ""},
        {"", ""},
        {" \n\t", ""},
        {"scene.dae", ""},
        {"#wood", ""},
    };
    std::string images;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        images += "<image id=\"i" + std::to_string(i) + "\"><init_from>" + cases[i].written +
                  "</init_from></image>";
    auto scene = CrtLoadText(CrtDocument("<library_images>" + images + "</library_images>"),
                             "/models/scene.dae");
    ASSERT_TRUE(scene);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].written);
        const CrtImage* image = scene->FindImage("i" + std::to_string(i), "file:/models/scene.dae");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->m_fileName, cases[i].file);
    }
}

TEST_F(CrtTest, NodeTreesCopiesCyclesAndDepth)
{
    // A chain of library nodes, each placing the next: deeper than the reader goes.
    std::string chain;
    // d1099 names d1100, which doesn't exist, but the reader stops before it gets there. With the
    // node chain as level 1, d0 is level 2 and d998 level 1000, the deepest that is read; d999 is
    // refused.
    for (int i = 0; i < 1100; ++i)
        chain += "<node id=\"d" + std::to_string(i) + "\"><instance_node url=\"#d" +
                 std::to_string(i + 1) + "\"/></node>";
    auto scene = CrtLoadText(CrtDocument(
        "<library_geometries>" + CrtTriangleGeometry("g", {0, 0, 0, 1, 0, 0, 0, 1, 0}) +
        "<geometry id=\"hull\"><convex_mesh convex_hull_of=\"#g\"/></geometry>"
        "</library_geometries><library_nodes><node id=\"lib\"><translate>0 0 3</translate>"
        "<instance_geometry url=\"#g\"/><node id=\"libChild\"/></node>"
        "<node id=\"loop\"><instance_node url=\"#loop\"/></node>" +
        chain + "</library_nodes>" +
        CrtVisualScene(
            "<node id=\"a\"><translate>1 0 0</translate><instance_node url=\"#lib\"/></node>"
            "<node id=\"b\"><translate>0 2 0</translate><instance_node url=\"#lib\"/>"
            "<instance_geometry url=\"#hull\"/></node>"
            "<node id=\"c\"><instance_node url=\"#loop\"/></node>"
            "<node id=\"chain\"><instance_node url=\"#d0\"/></node>")));
    ASSERT_TRUE(scene);
    // One geometry for both placements; the convex hull gives no instance.
    EXPECT_EQ(scene->m_geometries.size(), 1u);
    // Two placements, one instance: b gets a copy of the node lib that was read under a, and the
    // hull adds none.
    EXPECT_EQ(scene->m_geometryInstances.size(), 1u);
    CrtNode* a = scene->FindNode("a");
    CrtNode* b = scene->FindNode("b");
    ASSERT_TRUE(a && b);
    CrtNode* original = a->GetFirstChild();
    CrtNode* copy = b->GetFirstChild();
    ASSERT_TRUE(original && copy);
    // The lib under a was read first and owns what hangs below it. The copy points at the same
    // child without owning it, so libChild exists once.
    EXPECT_TRUE(original->IsOwner());
    EXPECT_FALSE(copy->IsOwner());
    EXPECT_EQ(copy->GetFirstChild(), original->GetFirstChild());
    EXPECT_EQ(scene->FindNode("lib"), copy);
    scene->Update();
    // The copy keeps the node's own transform.
    EXPECT_THAT(Translation(copy->m_worldMatrix), ::testing::ElementsAre(0, 2, 3));
    // The node's own (0, 0, 3) is added to (1, 0, 0) here and to (0, 2, 0) in the copy, so the two
    // placements need separate world matrices.
    EXPECT_THAT(Translation(original->m_worldMatrix), ::testing::ElementsAre(1, 0, 3));
    EXPECT_TRUE(Said("Node loop is inside itself, not entered again.\n"));
    EXPECT_TRUE(Said("Node d999 nests deeper than 1000 levels, not read.\n"));
    EXPECT_NE(scene->FindNode("d998"), nullptr);
    EXPECT_EQ(scene->FindNode("d999"), nullptr);
    EXPECT_EQ(scene->m_rootNode->m_id, "Scene");
    EXPECT_EQ(scene->FindNode("vs"), scene->m_rootNode.get());
}

TEST_F(CrtTest, SceneWithoutVisualSceneLoads)
{
    auto scene = CrtLoadText(CrtDocument("<library_geometries>" +
                                         CrtTriangleGeometry("g", {0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                                         "</library_geometries>"));
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->m_rootNode, nullptr);
    EXPECT_TRUE(scene->m_geometries.empty()); // nothing places it
    // With no root node there is no tree to walk, and Update must still return.
    scene->Update();
}

TEST_F(CrtTest, LightsAndCameras)
{
    auto scene = CrtLoadText(CrtDocument(
        "<library_lights><light id=\"spot\"><technique_common><spot><color>1 0.5 0.25</color>"
        "<linear_attenuation>0.1</linear_attenuation><falloff_angle>30</falloff_angle></spot>"
        "</technique_common></light><light id=\"none\"/></library_lights>"
        "<library_cameras><camera id=\"persp\"><optics><technique_common><perspective>"
        "<xfov>50</xfov><znear>0.1</znear><zfar>100</zfar></perspective></technique_common>"
        "</optics></camera><camera id=\"ortho\"><optics><technique_common><orthographic>"
        "<xmag>2</xmag><znear>5</znear><zfar>50</zfar></orthographic></technique_common></optics>"
        "</camera></library_cameras>" +
        CrtVisualScene("<node id=\"n\"><instance_camera url=\"#persp\"/><instance_camera "
                       "url=\"#ortho\"/><instance_light url=\"#spot\"/><instance_light "
                       "url=\"#none\"/><instance_light url=\"#missing\"/></node>")));
    ASSERT_TRUE(scene);
    // Of three light instances one counts: "none" has no technique_common to read, and "missing"
    // isn't in the document.
    ASSERT_EQ(scene->m_lights.size(), 1u);
    const CrtLight& spot = *scene->m_lights[0];
    EXPECT_EQ(spot.m_kind, CrtLight::kSpot);
    EXPECT_FLOAT_EQ(spot.m_color.g, 0.5f);
    EXPECT_FLOAT_EQ(spot.m_color.a, 1.0f);
    EXPECT_FLOAT_EQ(spot.m_linearAttenuation, 0.1f);
    EXPECT_FLOAT_EQ(spot.m_constantAttenuation, 1.0f);
    EXPECT_FLOAT_EQ(spot.m_falloffAngle, 30.0f);
    EXPECT_EQ(scene->m_lightInstances.size(), 1u);
    EXPECT_EQ(scene->FindNode("n")->m_lightInstances.size(), 1u);
    EXPECT_TRUE(Said("*** Can't find this light: #missing\n"));
    ASSERT_EQ(scene->m_cameras.size(), 2u);
    EXPECT_FLOAT_EQ(scene->m_cameras[0]->m_xFov, 50.0f);
    EXPECT_FLOAT_EQ(scene->m_cameras[0]->m_yFov, 36.0f);
    EXPECT_FLOAT_EQ(scene->m_cameras[0]->m_zNear, 1.0f); // raised to 1
    EXPECT_FLOAT_EQ(scene->m_cameras[1]->m_xMag, 2.0f);
    EXPECT_FLOAT_EQ(scene->m_cameras[1]->m_zNear, 5.0f);
    EXPECT_TRUE(Said("Support for orthograph cameras incomplete, this camera will probably look "
                     "odd\n"));
    EXPECT_EQ(scene->m_cameraInstances.size(), 2u);
}

TEST(CrtSceneLookups, FirstMatchWithoutCaseForEveryIdAndDocument)
{
    CrtScene scene;
    // Puts a geometry straight into the scene's list, which owns it. The pointer stays good while
    // the list grows, because the list holds unique_ptrs, and ends when the list is cleared.
    const auto add = [&scene](const std::string& id, const std::string& uri)
    {
        auto geometry = std::make_unique<CrtGeometry>();
        geometry->m_id = id;
        geometry->m_documentUri = uri;
        scene.m_geometries.push_back(std::move(geometry));
        return scene.m_geometries.back().get();
    };
    CrtGeometry* first = add("Quad", "file:///a.dae");
    add("quad", "FILE:///A.DAE"); // the same pair as the first: never found
    CrtGeometry* otherDocument = add("quad", "file:///b.dae");
    // The pair ab and c must be told from a and bc: a key that merely joined id and URI would mix
    // the two up.
    CrtGeometry* split = add("ab", "c");
    CrtGeometry* accented = add("\xc3\x89", "file:///a.dae"); // only ASCII letters fold

    struct Case
    {
        const char* id;
        const char* uri;
        CrtGeometry* found;
    };
    const Case cases[] = {
        {"QUAD", "File:///A.dae", first},
        {"quad", "file:///b.dae", otherDocument},
        {"quad", "file:///c.dae", nullptr},
        {"a", "bc", nullptr},
        {"AB", "C", split},
        {"\xc3\xa9", "file:///a.dae", nullptr},
        {"\xc3\x89", "file:///a.dae", accented},
        {"", "file:///a.dae", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene.FindGeometry(c.id, c.uri), c.found) << c.id << " " << c.uri;

    // Objects read after a look-up are found, and an emptied list finds nothing it held.
    CrtGeometry* later = add("later", "file:///a.dae");
    EXPECT_EQ(scene.FindGeometry("LATER", "file:///a.dae"), later);
    // A list emptied and filled anew (as long as before) is looked up in what it holds now.
    const std::size_t held = scene.m_geometries.size();
    // This destroys the geometries, so the pointers taken so far mustn't be used below. The list
    // is then filled up to its old length, so a look-up that compared only the length wouldn't
    // notice the change and would still answer for Quad in a.dae.
    scene.m_geometries.clear();
    CrtGeometry* again = add("quad", "file:///b.dae");
    while (scene.m_geometries.size() < held)
        add("other" + std::to_string(scene.m_geometries.size()), "file:///a.dae");
    EXPECT_EQ(scene.FindGeometry("quad", "file:///a.dae"), nullptr);
    EXPECT_EQ(scene.FindGeometry("quad", "file:///b.dae"), again);

    // The other kinds look up the same way.
    auto image = std::make_unique<CrtImage>();
    image->m_id = "Wood";
    image->m_documentUri = "file:///a.dae";
    scene.m_images.push_back(std::move(image));
    auto light = std::make_unique<CrtLight>();
    light->m_id = "Sun";
    scene.m_lights.push_back(std::move(light));
    EXPECT_EQ(scene.FindImage("wood", "FILE:///a.dae"), scene.m_images[0].get());
    EXPECT_EQ(scene.FindLight("SUN", ""), scene.m_lights[0].get());
    // Each kind is looked up in its own list: the light's id doesn't answer for a camera.
    EXPECT_EQ(scene.FindCamera("sun", ""), nullptr);
    scene.Clear();
    EXPECT_EQ(scene.FindImage("wood", "file:///a.dae"), nullptr);
}
