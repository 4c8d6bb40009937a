/*
 * Answers what a texture or material says about itself from its record in the file or from the
 * document's properties, falling back to a default when the scene, object or value is missing.
 * Textures reach a material through ConnectSource, which files them under a property name;
 * FindProperty then hands out a view of that list.
 */
#include "platform/fbxsdk/KFbxMaterial.h"

#include "platform/fbxsdk/FbxFile.h"
#include "platform/fbxsdk/KFbxScene.h"
#include "support/StoredPath.h"

#include <cstdint>

using fbxsdk::Record;

// The object is kept as a plain pointer and must outlive this one; the name is copied, and is
// empty without an object.
KFbxObject::KFbxObject(const KFbxScene* scene, const fbxsdk::Object* object)
    : m_scene(scene), m_object(object), m_name(object ? object->name : std::string())
{
}

const char* KFbxTexture::GetFileName() const
{
    // The disk is asked once. A flag records this because an empty name is a valid answer too, and
    // the returned pointer holds since m_fileName is not assigned again.
    if (!m_read)
    {
        m_read = true;
        const Record* record = m_object ? m_object->record : nullptr;
        const auto stored = [record](const char* name)
        {
            const Record* child = record ? record->Find(name) : nullptr;
            return child ? child->GetString() : std::string();
        };
        // Most files come from another machine: the absolute name was true where the file
        // was written, the relative one still holds beside the file.
        const std::string folder = m_scene ? m_scene->GetFolder() : std::string();
        const std::string absolute = support::complete_stored_name(folder, stored("FileName"));
        const std::string relative =
            support::complete_stored_name(folder, stored("RelativeFilename"));
        std::uint64_t size = 0;
        if (!absolute.empty() && fbxsdk::GetRegularFileSize(absolute, size))
            m_fileName = absolute;
        else if (!relative.empty() && fbxsdk::GetRegularFileSize(relative, size))
            m_fileName = relative;
        else
            m_fileName = absolute;
    }
    return m_fileName.c_str();
}

std::string KFbxSurfaceMaterial::GetShadingModel() const
{
    if (m_object && m_object->record)
        if (const Record* model = m_object->record->Find("ShadingModel"))
            return model->GetString();
    // Reached only when the record has no ShadingModel child; one that is present wins even if its
    // text is empty.
    const fbxsdk::Document* document = m_scene ? m_scene->GetDocument() : nullptr;
    if (document && m_object)
        if (const fbxsdk::PropertyRef property = document->FindProperty(*m_object, "ShadingModel"))
            return property.GetString("Lambert");
    return "Lambert";
}

KFbxProperty KFbxSurfaceMaterial::FindProperty(const char* name) const
{
    // The property points at the list inside m_sources. An unordered_map keeps its elements in
    // place when it grows, so connecting sources to other properties later does not disturb it.
    const auto found = m_sources.find(name);
    return found == m_sources.end() ? KFbxProperty() : KFbxProperty(&found->second);
}

void KFbxSurfaceMaterial::ConnectSource(const std::string& property, KFbxObject* source)
{
    m_sources[property].push_back(source);
}

KFbxDouble3 KFbxSurfaceMaterial::GetColor(const char* name, const KFbxDouble3& fallback) const
{
    const fbxsdk::Document* document = m_scene ? m_scene->GetDocument() : nullptr;
    if (!document || !m_object)
        return fallback;
    return document->GetVector(*m_object, name, fallback);
}

double KFbxSurfaceMaterial::GetFactor(const char* name, double fallback) const
{
    const fbxsdk::Document* document = m_scene ? m_scene->GetDocument() : nullptr;
    if (!document || !m_object)
        return fallback;
    return document->GetDouble(*m_object, name, fallback);
}
