#pragma once
// Surface materials and textures of our FBX layer: the material kind from its shading model,
// its colours and factors with template and default values, and the textures connected to
// its properties.
#include "platform/fbxsdk/FbxDocument.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

class KFbxScene;

using KFbxDouble3 = std::array<double, 3>;

// A named object of the file.
class KFbxObject
{
public:
    KFbxObject(const KFbxScene* scene, const fbxsdk::Object* object);
    virtual ~KFbxObject() = default;
    KFbxObject(const KFbxObject&) = delete;
    KFbxObject& operator=(const KFbxObject&) = delete;

    const char* GetName() const { return m_name.c_str(); }
    const fbxsdk::Object* GetObject() const { return m_object; }

protected:
    const KFbxScene* m_scene;
    const fbxsdk::Object* m_object;
    std::string m_name;
};

class KFbxTexture : public KFbxObject
{
public:
    using KFbxObject::KFbxObject;
    // The texture's file: the stored absolute name ("FileName") when that file exists, else
    // the relative name ("RelativeFilename") completed against the FBX file's folder when that
    // file exists, else the stored absolute name. Names with '/' separators; a relative one
    // is always completed against the FBX file's folder. Empty when the file names none.
    const char* GetFileName() const;

private:
    mutable std::string m_fileName;
    mutable bool m_read = false;
};

// Textures stacked in layers; its layers are the textures connected to it, in order.
class KFbxLayeredTexture : public KFbxObject
{
public:
    using KFbxObject::KFbxObject;
    std::vector<KFbxTexture*> layers;
};

// A property of a material as far as textures hang from it.
class KFbxProperty
{
public:
    KFbxProperty() = default;
    explicit KFbxProperty(const std::vector<KFbxObject*>* sources) : m_sources(sources) {}
    // The index-th source object of that class connected to the property, in connection order.
    template <class T> T* GetSrcObject(int index = 0) const
    {
        if (!m_sources)
            return nullptr;
        for (KFbxObject* source : *m_sources)
            if (T* typed = dynamic_cast<T*>(source))
                if (index-- == 0)
                    return typed;
        return nullptr;
    }

private:
    const std::vector<KFbxObject*>* m_sources = nullptr;
};

class KFbxSurfaceMaterial : public KFbxObject
{
public:
    using KFbxObject::KFbxObject;
    // "ShadingModel" of the record, else of the properties; "Lambert" by default.
    std::string GetShadingModel() const;
    KFbxProperty FindProperty(const char* name) const;
    // Connects a texture to the property after those the file connects.
    void ConnectSource(const std::string& property, KFbxObject* source);

protected:
    KFbxDouble3 GetColor(const char* name, const KFbxDouble3& fallback) const;
    double GetFactor(const char* name, double fallback) const;

private:
    std::unordered_map<std::string, std::vector<KFbxObject*>> m_sources;
};

// The colours and the transparency that Lambert and Phong materials both read.
class KFbxSurfaceShading : public KFbxSurfaceMaterial
{
public:
    using KFbxSurfaceMaterial::KFbxSurfaceMaterial;
    KFbxDouble3 GetAmbientColor() const { return GetColor("AmbientColor", {0.2, 0.2, 0.2}); }
    KFbxDouble3 GetDiffuseColor() const { return GetColor("DiffuseColor", {0.8, 0.8, 0.8}); }
    KFbxDouble3 GetEmissiveColor() const { return GetColor("EmissiveColor", {0, 0, 0}); }
    double GetTransparencyFactor() const { return GetFactor("TransparencyFactor", 0.0); }
};

// The SDK registers Phong and Lambert as kinds of surface material but not Phong as a kind of
// Lambert.
class KFbxSurfaceLambert : public KFbxSurfaceShading
{
public:
    using KFbxSurfaceShading::KFbxSurfaceShading;
};

class KFbxSurfacePhong : public KFbxSurfaceShading
{
public:
    using KFbxSurfaceShading::KFbxSurfaceShading;
    KFbxDouble3 GetSpecularColor() const { return GetColor("SpecularColor", {0.2, 0.2, 0.2}); }
};
