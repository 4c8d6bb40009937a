/*
 * Gives the COLLADA tests a fixture that resets the process state on both sides of a test and
 * gathers printed messages, and builders that produce document text. The builders nest by plain
 * concatenation: float sources go into a geometry, geometries and scenes into the document
 * wrapper, and the result into CrtLoadText, whose scene CrtReadAllGeometries then reads. Text is
 * pasted in unescaped, so callers must pass valid XML and keep ids unique within a document.
 */
#include "CrtTestSupport.h"

#include "converters/collada/rt/CrtDom.h"

#include <fstream>
#include <sstream>

void CrtTest::SetUp()
{
    CrtDriver::ResetProcessState();
    // The view is copied into a string because it need not outlive the call. The sink holds this
    // fixture's address, so it must not run once the fixture is gone.
    CrtSetMessageSink([this](std::string_view text) { m_messages.emplace_back(text); });
}

void CrtTest::TearDown()
{
    CrtDriver::ResetProcessState();
}

bool CrtTest::Said(const std::string& text) const
{
    for (const std::string& message : m_messages)
    {
        // Whole messages are compared, so a trailing newline counts.
        if (message == text)
            return true;
    }
    return false;
}

std::string CrtTest::AllMessages() const
{
    std::string all;
    for (const std::string& message : m_messages)
        all += message;
    return all;
}

std::string CrtDocument(const std::string& body, const std::string& asset)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "<asset>" +
           asset + "</asset>\n" + body + "</COLLADA>\n";
}

std::string CrtMeshDocument(const std::string& meshBody)
{
    return CrtDocument("<library_geometries><geometry id=\"g\"><mesh>" + meshBody +
                       "</mesh></geometry></library_geometries>\n");
}

std::string CrtFloatSource(const std::string& id, const std::vector<float>& values, int stride)
{
    std::ostringstream text;
    text << "<source id=\"" << id << "\"><float_array id=\"" << id << "-array\" count=\""
         << values.size() << "\">";
    for (float value : values)
        text << value << ' ';
    // The count is whole tuples: 12 values at stride 3 give 4, and a remainder is dropped. A
    // stride of 0 gives 0 instead of dividing by zero.
    text << "</float_array><technique_common><accessor source=\"#" << id << "-array\" count=\""
         << (stride > 0 ? values.size() / stride : 0) << "\" stride=\"" << stride << "\">";
    for (int i = 0; i < stride; ++i)
        text << "<param type=\"float\"/>";
    text << "</accessor></technique_common></source>\n";
    return text.str();
}

std::unique_ptr<CrtScene> CrtLoadText(const std::string& text, const std::string& name)
{
    auto scene = std::make_unique<CrtScene>();
    if (!scene->LoadFromMemory(name, text))
        return nullptr;
    return scene;
}

std::vector<CrtGeometry*> CrtReadAllGeometries(CrtScene& scene)
{
    std::vector<CrtGeometry*> result;
    using ColladaDOM141::domGeometry;
    for (domGeometry* element : scene.GetDom()->getDatabase()->typeLookup<domGeometry>())
    {
        // An element that reads as null is skipped, so the result can be shorter than the element
        // list.
        if (CrtGeometry* geometry = scene.ReadGeometry(element))
            result.push_back(geometry);
    }
    return result;
}

std::string CrtReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string CrtTriangleGeometry(const std::string& id, const std::vector<float>& positions)
{
    // Needs nine floats, three per corner, for the indices 0 1 2.
    return "<geometry id=\"" + id + "\"><mesh>" + CrtFloatSource(id + "-p", positions, 3) +
           "<vertices id=\"" + id + "-v\"><input semantic=\"POSITION\" source=\"#" + id +
           "-p\"/></vertices><triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#" + id +
           "-v\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>";
}

std::string CrtAnimationElement(const std::string& id, const std::string& target,
                                const std::string& times, const std::string& values, int keys,
                                int valueCount)
{
    // Keys and values are counted apart because a key can carry several values: two keys on a
    // translate take six.
    return "<animation id=\"" + id + "\"><source id=\"" + id + "-in\"><float_array id=\"" + id +
           "-ina\" count=\"" + std::to_string(keys) + "\">" + times +
           "</float_array></source><source id=\"" + id + "-out\"><float_array id=\"" + id +
           "-outa\" count=\"" + std::to_string(valueCount) + "\">" + values +
           "</float_array></source><sampler id=\"" + id +
           "-s\"><input semantic=\"INPUT\" source=\"#" + id +
           "-in\"/><input semantic=\"OUTPUT\" source=\"#" + id +
           "-out\"/></sampler><channel source=\"#" + id + "-s\" target=\"" + target +
           "\"/></animation>";
}

std::string CrtVisualScene(const std::string& nodes)
{
    return "<library_visual_scenes><visual_scene id=\"vs\" name=\"Scene\">" + nodes +
           "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#vs\"/>"
           "</scene>";
}
