#pragma once

#include "converters/collada/rt/CrtDriver.h"
#include "converters/collada/rt/CrtScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every test starts from a fresh process state and collects the layer's messages.
class CrtTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Whether a message with exactly this text was printed.
    bool Said(const std::string& text) const;
    // The messages in order, joined.
    std::string AllMessages() const;

    std::vector<std::string> m_messages;
};

// A COLLADA 1.4.1 document around library and scene text.
std::string CrtDocument(const std::string& body, const std::string& asset = "");
// A document with one geometry "g" whose mesh holds the given text.
std::string CrtMeshDocument(const std::string& meshBody);
// A float source with an accessor of the given stride.
std::string CrtFloatSource(const std::string& id, const std::vector<float>& values, int stride);

// A geometry of one triangle with positions only.
std::string CrtTriangleGeometry(const std::string& id, const std::vector<float>& positions);
// An animation of one channel: key times, output values, the key and value counts.
std::string CrtAnimationElement(const std::string& id, const std::string& target,
                                const std::string& times, const std::string& values, int keys,
                                int valueCount);
// A visual scene "vs" named "Scene" around the nodes, and the scene element placing it.
std::string CrtVisualScene(const std::string& nodes);

// Loads a document from memory into a scene of its own (not the driver's).
std::unique_ptr<CrtScene> CrtLoadText(const std::string& text,
                                      const std::string& name = "case.dae");
// Every geometry element of the loaded document, read.
std::vector<CrtGeometry*> CrtReadAllGeometries(CrtScene& scene);
// The groups of one kind of a geometry.
template <class Group> std::vector<Group*> CrtGroupsOf(const CrtGeometry& geometry)
{
    std::vector<Group*> groups;
    for (const auto& group : geometry.m_groups)
    {
        if (auto* typed = dynamic_cast<Group*>(group.get()))
            groups.push_back(typed);
    }
    return groups;
}

std::string CrtReadFile(const std::string& path);
