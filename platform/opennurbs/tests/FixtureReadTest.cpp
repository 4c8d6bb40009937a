// Files written by rhino3dm, in every archive version it writes, read as rhino3dm itself reads
// them (the oracle JSON beside each file).
#include "platform/opennurbs/opennurbs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>

namespace
{

using nlohmann::json;

// `TEST_DATA_DIR` has to be defined by the build as a string, without a trailing slash being
// needed. Callers pass the name with its extension.
std::string DataPath(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// Takes the stem without extension, so "scene_v5" opens scene_v5.json. A file that can't be opened
// makes the parser throw, which GoogleTest turns into a failure of the running test.
json LoadOracle(const std::string& stem)
{
    std::ifstream in(DataPath(stem + ".json"));
    return json::parse(in);
}

std::string Upper(std::string text)
{
    // The lambda takes an unsigned char because `std::toupper` is undefined for negative values,
    // which a plain char can hold. The oracle's UUIDs go through here so that they compare equal
    // to the upper-case text of `ON_UuidToString`.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Widens byte by byte, which is right for ASCII only: a character stored as two UTF-8 bytes would
// become two wide characters and match nothing. Names added to the fixtures have to keep to ASCII
// or this needs a real conversion.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Colours as rhino3dm shows them: its fourth byte is the stored one inverted (255 = opaque),
// while this layer keeps the stored byte (0 = opaque).
void ExpectColour(ON_Color colour, const json& expected, const std::string& what)
{
    EXPECT_EQ(colour.Red(), expected[0].get<int>()) << what;
    EXPECT_EQ(colour.Green(), expected[1].get<int>()) << what;
    EXPECT_EQ(colour.Blue(), expected[2].get<int>()) << what;
    // An opaque colour is 255 in the oracle and must be 0 here; an oracle alpha of 155 must be 100
    // here.
    EXPECT_EQ(colour.Alpha(), 255 - expected[3].get<int>()) << what;
}

// Both counts are asserted before the loops because these index the oracle by the mesh's own
// counts. A failed ASSERT returns from this function only, so the caller carries on with its next
// check.
void ExpectMesh(const ON_Mesh& mesh, const json& expected, const std::string& what)
{
    ASSERT_EQ(mesh.VertexCount(), static_cast<int>(expected["vertices"].size())) << what;
    ASSERT_EQ(mesh.FaceCount(), static_cast<int>(expected["faces"].size())) << what;
    for (int i = 0; i < mesh.VertexCount(); ++i)
    {
        const json& v = expected["vertices"][i];
        // `get<float>()` narrows the JSON number to the type the mesh stores. Both sides then hold
        // the same rounding, and exact equality is the right test.
        EXPECT_EQ(mesh.m_V[i].x, v[0].get<float>()) << what << " vertex " << i;
        EXPECT_EQ(mesh.m_V[i].y, v[1].get<float>()) << what << " vertex " << i;
        EXPECT_EQ(mesh.m_V[i].z, v[2].get<float>()) << what << " vertex " << i;
    }
    // A face has four corner slots and each is compared, so for a triangle the index repeated in
    // the fourth slot has to agree as well.
    for (int i = 0; i < mesh.FaceCount(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(mesh.m_F[i].vi[k], expected["faces"][i][k].get<int>())
                << what << " face " << i;
    // The oracle writes an empty array where rhino3dm has no normals. Presence is compared first,
    // and the values are compared only when the mesh has them; texture coordinates and colours
    // below follow the same pattern.
    EXPECT_EQ(mesh.HasVertexNormals(), !expected["normals"].empty()) << what;
    if (mesh.HasVertexNormals())
        for (int i = 0; i < mesh.VertexCount(); ++i)
        {
            const json& n = expected["normals"][i];
            EXPECT_EQ(mesh.m_N[i].x, n[0].get<float>()) << what;
            EXPECT_EQ(mesh.m_N[i].y, n[1].get<float>()) << what;
            EXPECT_EQ(mesh.m_N[i].z, n[2].get<float>()) << what;
        }
    EXPECT_EQ(mesh.HasTextureCoordinates(), !expected["textureCoordinates"].empty()) << what;
    if (mesh.HasTextureCoordinates())
        for (int i = 0; i < mesh.VertexCount(); ++i)
        {
            EXPECT_EQ(mesh.m_T[i].x, expected["textureCoordinates"][i][0].get<float>()) << what;
            EXPECT_EQ(mesh.m_T[i].y, expected["textureCoordinates"][i][1].get<float>()) << what;
        }
    EXPECT_EQ(mesh.HasVertexColors(), !expected["colors"].empty()) << what;
    if (mesh.HasVertexColors())
        for (int i = 0; i < mesh.VertexCount(); ++i)
        {
            // Vertex colours are compared by red, green and blue only. The alpha inversion handled
            // in `ExpectColour` therefore plays no part here.
            EXPECT_EQ(mesh.m_C[i].Red(), expected["colors"][i][0].get<int>()) << what;
            EXPECT_EQ(mesh.m_C[i].Green(), expected["colors"][i][1].get<int>()) << what;
            EXPECT_EQ(mesh.m_C[i].Blue(), expected["colors"][i][2].get<int>()) << what;
        }
}

// Tables are compared by position, so the order of records counts as much as their content. Each
// size is asserted before its loop, and a mismatch ends the whole comparison, leaving later tables
// unexamined.
void ExpectModelAsOracle(const ONX_Model& model, const json& oracle)
{
    ASSERT_EQ(model.m_layer_table.size(), oracle["layers"].size());
    for (std::size_t i = 0; i < model.m_layer_table.size(); ++i)
    {
        const ON_Layer& layer = model.m_layer_table[i];
        const json& expected = oracle["layers"][i];
        EXPECT_EQ(layer.m_name, Wide(expected["name"]));
        ExpectColour(layer.Color(), expected["color"], "layer colour");
        EXPECT_EQ(layer.IsVisible(), expected["visible"].get<bool>());
        EXPECT_EQ(ON_UuidToString(layer.m_layer_id), Upper(expected["id"]));
        EXPECT_EQ(layer.m_material_index, expected["renderMaterialIndex"].get<int>());
    }

    ASSERT_EQ(model.m_material_table.size(), oracle["materials"].size());
    for (std::size_t i = 0; i < model.m_material_table.size(); ++i)
    {
        const ON_Material& material = model.m_material_table[i];
        const json& expected = oracle["materials"][i];
        EXPECT_EQ(material.Name(), Wide(expected["name"]));
        EXPECT_EQ(ON_UuidToString(material.m_material_id), Upper(expected["id"]));
        ExpectColour(material.m_ambient, expected["ambient"], "ambient");
        ExpectColour(material.m_diffuse, expected["diffuse"], "diffuse");
        ExpectColour(material.m_specular, expected["specular"], "specular");
        ExpectColour(material.m_emission, expected["emission"], "emission");
        EXPECT_EQ(material.m_transparency, expected["transparency"].get<double>());
        // The oracle's list is matched against enabled textures only. A material with three
        // textures of which one is switched off must have two entries in the oracle.
        std::size_t enabled = 0;
        for (const ON_Texture& texture : material.m_textures)
            enabled += texture.m_bOn ? 1 : 0;
        EXPECT_EQ(enabled, expected["textures"].size());
        for (const json& texture : expected["textures"])
        {
            // Textures are looked up by type and file name, so their order within the material is
            // free. The count above is still needed: this search alone would not notice an enabled
            // texture that the oracle lacks.
            const bool found = std::any_of(material.m_textures.begin(), material.m_textures.end(),
                                           [&](const ON_Texture& t)
                                           {
                                               return t.m_bOn &&
                                                      t.m_type == texture["type"].get<int>() &&
                                                      t.m_filename == Wide(texture["fileName"]);
                                           });
            EXPECT_TRUE(found) << texture.dump();
        }
    }

    ASSERT_EQ(model.m_object_table.size(), oracle["objects"].size());
    for (std::size_t i = 0; i < model.m_object_table.size(); ++i)
    {
        const ONX_Model_Object& object = model.m_object_table[i];
        const ON_3dmObjectAttributes& a = object.m_attributes;
        const json& expected = oracle["objects"][i];
        const std::string what = "object " + std::to_string(i);
        EXPECT_EQ(ON_UuidToString(a.m_uuid), Upper(expected["id"])) << what;
        EXPECT_EQ(a.m_name, Wide(expected["name"])) << what;
        EXPECT_EQ(a.m_layer_index, expected["layerIndex"].get<int>()) << what;
        EXPECT_EQ(a.m_material_index, expected["materialIndex"].get<int>()) << what;
        EXPECT_EQ(static_cast<int>(a.MaterialSource()), expected["materialSource"].get<int>())
            << what;
        EXPECT_EQ(static_cast<int>(a.Mode()), expected["mode"].get<int>()) << what;
        EXPECT_EQ(static_cast<int>(a.ColorSource()), expected["colorSource"].get<int>()) << what;
        EXPECT_EQ(a.m_bVisible, expected["visible"].get<bool>()) << what;
        // The stored colour is compared only when the object is set to use it. For other colour
        // sources a difference in `m_color` passes unnoticed.
        if (a.ColorSource() == ON::color_from_object)
            ExpectColour(a.m_color, expected["objectColor"], what);
        // Must stay an ASSERT, because the pointer is dereferenced on the next statement and cast
        // further down.
        ASSERT_TRUE(object.m_object) << what;
        EXPECT_EQ(static_cast<unsigned>(object.m_object->ObjectType()),
                  expected["objectType"].get<unsigned>())
            << what;
        // The oracle carries the keys "mesh", "parentIdefId" and "faces" only where they apply. A
        // key that is present also fixes the class: the cast gives null for geometry of another
        // class, and the assertion stops there.
        if (expected.contains("mesh"))
        {
            auto* mesh = dynamic_cast<const ON_Mesh*>(object.m_object.get());
            ASSERT_TRUE(mesh) << what;
            ExpectMesh(*mesh, expected["mesh"], what);
        }
        if (expected.contains("parentIdefId"))
        {
            auto* reference = dynamic_cast<const ON_InstanceRef*>(object.m_object.get());
            ASSERT_TRUE(reference) << what;
            EXPECT_EQ(ON_UuidToString(reference->m_instance_definition_uuid),
                      Upper(expected["parentIdefId"]));
            // The transformation is compared element by element as [row][column]. A transposed
            // matrix would put the translation in the wrong place and fail here.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(reference->m_xform.m_xform[r][c],
                              expected["xform"][r][c].get<double>())
                        << what;
        }
        if (expected.contains("faces"))
        {
            auto* brep = dynamic_cast<const ON_Brep*>(object.m_object.get());
            ASSERT_TRUE(brep) << what;
            ASSERT_EQ(brep->m_F.size(), expected["faces"].size());
            // A null entry in the oracle stands for a face without a render mesh. Its position is
            // kept, so face 2 of the B-rep is compared with entry 2 even if face 1 has no mesh.
            for (std::size_t f = 0; f < brep->m_F.size(); ++f)
            {
                const ON_Mesh* mesh = brep->m_F[f].Mesh(ON::mesh_type::render_mesh);
                ASSERT_EQ(mesh != nullptr, !expected["faces"][f].is_null());
                // Asking for any mesh has to give the very same pointer as asking for the render
                // mesh, and null where there is none. No other kind of mesh may turn up on these
                // faces.
                EXPECT_EQ(brep->m_F[f].Mesh(ON::mesh_type::any_mesh), mesh);
                if (mesh)
                    ExpectMesh(*mesh, expected["faces"][f], what + " face " + std::to_string(f));
            }
        }
    }

    ASSERT_EQ(model.m_idef_table.size(), oracle["instanceDefinitions"].size());
    for (std::size_t i = 0; i < model.m_idef_table.size(); ++i)
    {
        const ON_InstanceDefinition& idef = model.m_idef_table[i];
        const json& expected = oracle["instanceDefinitions"][i];
        EXPECT_EQ(ON_UuidToString(idef.Uuid()), Upper(expected["id"]));
        EXPECT_EQ(idef.Name(), Wide(expected["name"]));
        // Members are compared in order, since the loop below pairs them by position.
        ASSERT_EQ(idef.m_object_uuid.size(), expected["members"].size());
        for (std::size_t m = 0; m < idef.m_object_uuid.size(); ++m)
            EXPECT_EQ(ON_UuidToString(idef.m_object_uuid[m]), Upper(expected["members"][m]));
    }

    // Both view lists go through the same checks. The string serves as the JSON key and also
    // selects the list in the settings.
    for (const char* list : {"views", "namedViews"})
    {
        // The conversion to `std::string` makes this a comparison of text; comparing two `const
        // char*` would compare addresses.
        const auto& views = std::string(list) == "views" ? model.m_settings.m_views
                                                         : model.m_settings.m_named_views;
        ASSERT_EQ(views.size(), oracle[list].size());
        for (std::size_t i = 0; i < views.size(); ++i)
        {
            const ON_Viewport& vp = views[i].m_vp;
            const json& expected = oracle[list][i];
            const json& e = expected["viewport"];
            EXPECT_EQ(views[i].m_name, Wide(expected["name"]));
            EXPECT_EQ(vp.IsPerspectiveProjection(), e["isPerspective"].get<bool>());
            EXPECT_EQ(vp.IsParallelProjection(), e["isParallel"].get<bool>());
            // `vectors` and `names` run in parallel: entry k of one is checked against the oracle
            // key in entry k of the other, so additions must go into both at the same place.
            const ON_3dPoint* vectors[] = {&vp.CameraLocation(), &vp.CameraDirection(),
                                           &vp.CameraUp()};
            const char* names[] = {"cameraLocation", "cameraDirection", "cameraUp"};
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ(vectors[k]->x, e[names[k]][0].get<double>()) << names[k];
                EXPECT_EQ(vectors[k]->y, e[names[k]][1].get<double>()) << names[k];
                EXPECT_EQ(vectors[k]->z, e[names[k]][2].get<double>()) << names[k];
            }
            double left, right, bottom, top, nearDist, farDist;
            EXPECT_TRUE(vp.GetFrustum(&left, &right, &bottom, &top, &nearDist, &farDist));
            EXPECT_EQ(left, e["frustum"]["left"].get<double>());
            EXPECT_EQ(right, e["frustum"]["right"].get<double>());
            EXPECT_EQ(bottom, e["frustum"]["bottom"].get<double>());
            EXPECT_EQ(top, e["frustum"]["top"].get<double>());
            EXPECT_EQ(nearDist, e["frustum"]["near"].get<double>());
            EXPECT_EQ(farDist, e["frustum"]["far"].get<double>());
            // Starts at a value no camera angle has, so a call that leaves it unwritten can't pass
            // for a right answer. `aspect` below starts at -1 for the same reason.
            double smallest = -1.0;
            vp.GetCameraAngle(&smallest);
            // Allows a difference of a few units in the last place, unlike the exact comparisons
            // around it, since a computed angle can differ in its last bits.
            EXPECT_DOUBLE_EQ(smallest, e["cameraAngle"].get<double>());
            double aspect = -1.0;
            vp.GetScreenPortAspect(aspect);
            EXPECT_EQ(aspect, e["screenPortAspect"].get<double>());
        }
    }
}

// The parameter is a file stem such as "brep_v3", from which the test forms the names of both the
// archive and its oracle.
class FixtureRead : public ::testing::TestWithParam<std::string>
{
};

TEST_P(FixtureRead, ReadsAsRhino3dmReadsIt)
{
    ONX_Model model;
    std::string log;
    ON_TextLog textLog(log);
    EXPECT_TRUE(model.Read(DataPath(GetParam() + ".3dm").c_str(), &textLog)) << log;
    // Success alone is not enough: these files must also read without a single message, so a new
    // warning in the reader fails here even when the model is right.
    EXPECT_EQ(log, "");
    ExpectModelAsOracle(model, LoadOracle(GetParam()));
}

// Three stems times versions 2 to 8 give 21 names, from "scene_v2" to "brep_v8". Each name needs
// its .3dm and its .json in the data directory.
std::vector<std::string> AllFixtures()
{
    std::vector<std::string> names;
    for (const char* stem : {"scene", "badref", "brep"})
        for (int version = 2; version <= 8; ++version)
            names.push_back(std::string(stem) + "_v" + std::to_string(version));
    return names;
}

// The stem becomes the suffix of the test's name, as in ReadsAsRhino3dmReadsIt/scene_v2.
// GoogleTest accepts only letters, digits and underscores there, and no duplicates.
INSTANTIATE_TEST_SUITE_P(Rhino3dm, FixtureRead, ::testing::ValuesIn(AllFixtures()),
                         [](const auto& info) { return info.param; });

// Reading and auditing are separate: the file with the dangling member still reads successfully,
// and only `IsValid` turns it down. The scene of the same version is the control.
TEST(FixtureAudit, DanglingBlockMemberMakesTheModelInvalidAndOthersAreValid)
{
    for (int version = 3; version <= 8; ++version)
    {
        ONX_Model bad;
        ASSERT_TRUE(bad.Read(DataPath("badref_v" + std::to_string(version) + ".3dm").c_str()));
        EXPECT_FALSE(bad.IsValid()) << version;
        ONX_Model scene;
        ASSERT_TRUE(scene.Read(DataPath("scene_v" + std::to_string(version) + ".3dm").c_str()));
        EXPECT_TRUE(scene.IsValid()) << version;
    }
}

TEST(FixtureRenderMaterial, ObjectsResolveTheirMaterialsAndColours)
{
    ONX_Model model;
    ASSERT_TRUE(model.Read(DataPath("scene_v5.3dm").c_str()));
    // One variable is reused for both lookups. The second call has to replace RedMat's values
    // completely, or the checks for the default material would see leftovers.
    ON_Material material;
    // From the object, index 0: RedMat with its UUID.
    EXPECT_EQ(model.GetRenderMaterial(model.m_object_table[0].m_attributes, material), 0);
    EXPECT_EQ(material.Name(), L"RedMat");
    EXPECT_EQ(material.m_material_id, model.m_material_table[0].m_material_id);
    // From the layer, whose material is none: the default material, nil UUID.
    EXPECT_EQ(model.GetRenderMaterial(model.m_object_table[1].m_attributes, material), -1);
    // The nil UUID together with the result -1 tells the default material from one that stands in
    // the table.
    EXPECT_TRUE(material.m_material_id.IsNil());
    EXPECT_EQ(material.m_diffuse, ON_Color(128, 128, 128));
    EXPECT_EQ(material.m_specular, ON_Color(255, 255, 255));
    // The hidden grid's own colour; the triangle's from its (hidden) layer.
    EXPECT_EQ(model.WireframeColor(model.m_object_table[1].m_attributes), ON_Color(11, 22, 33));
    EXPECT_EQ(model.WireframeColor(model.m_object_table[2].m_attributes), ON_Color(200, 0, 0));
    // Blocks: members found by UUID.
    const ON_InstanceDefinition& outer = model.m_idef_table[1];
    // Asserted because element 1 is read next.
    ASSERT_EQ(outer.m_object_uuid.size(), 2u);
    // The result is a position in the object table, here the seventh object; the nil UUID names no
    // object and gives -1.
    EXPECT_EQ(model.ObjectIndex(outer.m_object_uuid[1]), 6);
    EXPECT_EQ(model.ObjectIndex(ON_nil_uuid), -1);
}

TEST(FixtureMesh, FullPrecisionVerticesAreReadWhereTheFileCarriesThem)
{
    for (const char* name : {"scene_v5.3dm", "scene_v8.3dm"})
    {
        ONX_Model model;
        ASSERT_TRUE(model.Read(DataPath(name).c_str()));
        auto* mesh = dynamic_cast<const ON_Mesh*>(model.m_object_table[0].m_object.get());
        ASSERT_TRUE(mesh);
        // The double-precision vertices are a second array beside the float one, so their presence
        // is asserted before `m_dV` is indexed.
        ASSERT_TRUE(mesh->HasDoublePrecisionVertices()) << name;
        // 2.0, 0.5 and 0.25 are exact in binary, so they can be compared without a tolerance.
        EXPECT_EQ(mesh->m_dV[4].x, 2.0);
        EXPECT_EQ(mesh->m_dV[4].y, 0.5);
        EXPECT_EQ(mesh->m_dV[4].z, 0.25);
    }
}

} // namespace
