// Reading the libraries, the visual scene, its nodes and what they place.

#include "CrtDom.h"
#include "CrtDriver.h"
#include "CrtMatrix.h"
#include "CrtScene.h"

#include <algorithm>

using namespace quorin::collada;

namespace
{

// Maps a null pointer to an empty string, because building a std::string from null is undefined.
// The DOM getters used below can hand back null for a name or id that is not there.
std::string Text(const char* text)
{
    return text ? text : "";
}

CrtColor ColorOf(const domFx_color_common& value)
{
    // A short list is completed and a long one cut at four: a missing red, green or blue reads 0
    // and a missing alpha reads 1, so the two values 0.5 0.2 give (0.5, 0.2, 0, 1).
    CrtColor color;
    float* parts[4] = {&color.r, &color.g, &color.b, &color.a};
    for (std::size_t i = 0; i < 4; ++i)
        *parts[i] = i < value.getCount() ? static_cast<float>(value[i]) : (i == 3 ? 1.0f : 0.0f);
    return color;
}

using Newparams = std::map<std::string, domCommon_newparam_type*>;

// Shader elements: a colour or texture, a float or parameter. Absent ones leave the field.
void ReadColorInto(const domCommon_color_or_texture_type_complexType* element, CrtColor& field)
{
    if (element)
        field = CrtReadColor(element);
}

void ReadFloatInto(const domCommon_float_or_param_type* element, float& field)
{
    if (element)
        field = CrtReadFloat(element);
}

// The three shader readers nest: constant uses this one alone, lambert adds ambient and diffuse,
// phong and blinn add specular and shininess on top. They are templates because each DOM shader
// class has its own type; a class only has to offer getters of these names.
template <class Shader> void ReadCommonShader(const Shader* shader, CrtEffect* effect)
{
    ReadColorInto(shader->getEmission(), effect->m_emission);
    ReadColorInto(shader->getReflective(), effect->m_reflective);
    ReadFloatInto(shader->getReflectivity(), effect->m_reflectivity);
    ReadColorInto(shader->getTransparent(), effect->m_transparent);
    ReadFloatInto(shader->getTransparency(), effect->m_transparency);
    ReadFloatInto(shader->getIndex_of_refraction(), effect->m_indexOfRefraction);
}

// Must not be used for a constant shader, which has no ambient or diffuse getter and would not
// compile here.
template <class Shader> void ReadShadedShader(const Shader* shader, CrtEffect* effect)
{
    ReadCommonShader(shader, effect);
    ReadColorInto(shader->getAmbient(), effect->m_ambient);
    ReadColorInto(shader->getDiffuse(), effect->m_diffuse);
}

template <class Shader> void ReadSpecularShader(const Shader* shader, CrtEffect* effect)
{
    ReadShadedShader(shader, effect);
    ReadColorInto(shader->getSpecular(), effect->m_specular);
    ReadFloatInto(shader->getShininess(), effect->m_shininess);
}

} // namespace

// The element must not be null; ReadColorInto checks that. A literal colour wins over a texture. A
// texture reads as opaque white, since the image itself is found apart by ReadTextureImage, and an
// element holding neither reads as opaque black.
CrtColor CrtReadColor(const domCommon_color_or_texture_type_complexType* element)
{
    if (element->getColor())
        return ColorOf(element->getColor()->getValue());
    if (element->getTexture())
        return CrtColor{1.0f, 1.0f, 1.0f, 1.0f};
    return CrtColor{0.0f, 0.0f, 0.0f, 1.0f};
}

// The element must not be null. One that holds a parameter reference and no literal gives 0, which
// then overwrites the field through ReadFloatInto, while an absent element leaves the field at its
// default.
float CrtReadFloat(const domCommon_float_or_param_type* element)
{
    if (element->getFloat())
        return static_cast<float>(element->getFloat()->getValue());
    return 0.0f;
}

// --- images, effects, materials ------------------------------------------------------------

void CrtScene::ReadImageLibrary(domLibrary_images* library)
{
    CrtPrint(" CrtScene::Reading Image Library \n");
    for (std::size_t i = 0; i < library->getImage_array().getCount(); ++i)
        ReadImage(library->getImage_array()[i]);
}

CrtImage* CrtScene::ReadImage(domImage* element)
{
    // The key pairs the id with the URI of the element's document, so equal ids in two documents
    // stay two images. The other Read methods below use it in the same way.
    const std::optional<CrtElementKey> key = CrtElementKey::Of(element);
    if (!key)
        return nullptr;
    // An image can be reached from the library, from inside an effect and through a texture; the
    // lookup makes all of them share one CrtImage.
    if (CrtImage* known = FindImage(key->m_id, key->m_documentUri))
        return known;
    const std::string& id = key->m_id;
    CrtPrint("Add new image %s \n", id.c_str());
    auto image = std::make_unique<CrtImage>();
    key->ApplyTo(*image);
    if (element->getInit_from())
    {
        // The URI as resolved against the document; other schemes give no file. The text as
        // written is known whole for the images of the loaded document; for those of documents
        // it refers to, as far as the DOM could read it.
        const daeURI& reference = element->getInit_from()->getValue();
        // m_imageSources is looked up by id alone, so it may be asked only for elements of the
        // loaded document. Without this test an image of a referenced document with the same id
        // would take the loaded document's text.
        const bool loaded =
            m_documentRoot && element->getDocument() == m_documentRoot->getDocument();
        const auto written = loaded ? m_imageSources.find(id) : m_imageSources.end();
        image->m_fileName = ImageFilePath(
            written != m_imageSources.end() ? written->second : WrittenReference(reference),
            reference, key->m_documentUri);
    }
    // The scene owns the image. The raw pointer handed back stays valid while m_images grows,
    // since it points at the object and not at a slot of the list.
    m_images.push_back(std::move(image));
    return m_images.back().get();
}

void CrtScene::ReadEffectLibrary(domLibrary_effects* library)
{
    CrtPrint(" CrtScene::Reading Effect Library \n");
    for (std::size_t i = 0; i < library->getEffect_array().getCount(); ++i)
        ReadEffect(library->getEffect_array()[i]);
}

// Returns null when there is no common profile or it has no technique. Such an effect is not
// stored, so a later call for it walks the element again, but the images met on the way stay in
// the scene.
CrtEffect* CrtScene::ReadEffect(domEffect* element)
{
    const std::optional<CrtElementKey> key = CrtElementKey::Of(element);
    if (!key)
        return nullptr;
    if (CrtEffect* known = FindEffect(key->m_id, key->m_documentUri))
        return known;
    const std::string& id = key->m_id;
    CrtPrint("Add new Effect %s \n", id.c_str());
    // Images may be declared in the effect, in its profile or in its technique. All three places
    // are read, so an image gets into the scene even when no texture names it.
    for (std::size_t i = 0; i < element->getImage_array().getCount(); ++i)
        ReadImage(element->getImage_array()[i]);
    auto effect = std::make_unique<CrtEffect>();
    key->ApplyTo(*effect);

    const domFx_profile_abstract_Array& profiles = element->getFx_profile_abstract_array();
    for (std::size_t i = 0; i < profiles.getCount(); ++i)
    {
        const std::string name = Text(profiles[i]->getElementName());
        // The type is tested as well as the name because the static_cast below relies on it.
        // Profiles of other kinds are reported and passed over, and the search goes on with the
        // next one.
        if (name != "profile_COMMON" || profiles[i]->typeID() != domProfile_COMMON::ID())
        {
            CrtPrint("%s is not supported\n", name.c_str());
            continue;
        }
        auto* profile = static_cast<domProfile_COMMON*>(profiles[i].cast());
        for (std::size_t j = 0; j < profile->getImage_array().getCount(); ++j)
            ReadImage(profile->getImage_array()[j]);
        domProfile_COMMON::domTechnique* technique = profile->getTechnique();
        // Ends the whole effect: a later profile is not tried, and the half-filled CrtEffect is
        // freed with its unique_ptr.
        if (!technique)
            return nullptr;
        for (std::size_t j = 0; j < technique->getImage_array().getCount(); ++j)
            ReadImage(technique->getImage_array()[j]);
        // The shader blocks below are not exclusive. If a technique held several, each later one
        // would overwrite the fields it has and the last would decide the diffuse. A constant
        // shader leaves this null, so its effect gets no texture image.
        const domCommon_color_or_texture_type* diffuse = nullptr;
        if (auto* constant = technique->getConstant().cast())
            ReadCommonShader(constant, effect.get());
        if (auto* lambert = technique->getLambert().cast())
        {
            ReadShadedShader(lambert, effect.get());
            diffuse = lambert->getDiffuse();
        }
        if (auto* phong = technique->getPhong().cast())
        {
            ReadSpecularShader(phong, effect.get());
            if (phong->getTransparent() &&
                phong->getTransparent()->getOpaque() == FX_OPAQUE_ENUM_RGB_ZERO)
                effect->m_opaqueMode = "RGB_ZERO";
            diffuse = phong->getDiffuse();
        }
        if (auto* blinn = technique->getBlinn().cast())
        {
            ReadSpecularShader(blinn, effect.get());
            diffuse = blinn->getDiffuse();
        }
        // Parameters by sid, for the texture lookup. One without a sid cannot be named and is
        // skipped; of two with the same sid the later one wins.
        Newparams newparams;
        for (std::size_t j = 0; j < profile->getNewparam_array().getCount(); ++j)
        {
            domCommon_newparam_type* newparam = profile->getNewparam_array()[j];
            if (newparam->getSid())
                newparams[newparam->getSid()] = newparam;
        }
        if (CrtImage* image = ReadTextureImage(diffuse, newparams))
            effect->m_textureImages.push_back(image);
        m_effects.push_back(std::move(effect));
        // The first common profile with a technique settles the effect, so profiles after it are
        // not looked at.
        return m_effects.back().get();
    }
    return nullptr;
}

// Follows the chain from a texture to its image: texture "wood-sampler" names a sampler parameter,
// whose source "wood-surface" names a surface parameter, whose init_from names the image
// "wood-png". Any broken link gives null, and the effect is then kept without a texture image.
CrtImage* CrtScene::ReadTextureImage(const domCommon_color_or_texture_type* element,
                                     const Newparams& newparams)
{
    if (!element || !element->getTexture() || !element->getTexture()->getTexture())
        return nullptr;
    const std::string texture = element->getTexture()->getTexture();
    const auto sampler = newparams.find(texture);
    if (sampler == newparams.end())
    {
        // No sampler by that name: the attribute names an image.
        daeIDRef ref(texture.c_str());
        // A reference built from a bare string belongs to no element. The container ties it to the
        // document in which the id is to be looked up. The cast is needed because the DOM takes a
        // non-const pointer, while this method has a const one.
        ref.setContainer(const_cast<domCommon_color_or_texture_type*>(element));
        return ReadImage(ResolveIdRefAs<domImage>(ref));
    }
    const domFx_sampler2D_common* sampler2D = sampler->second->getSampler2D();
    if (!sampler2D || !sampler2D->getSource() || !sampler2D->getSource()->getValue())
        return nullptr;
    const auto surface = newparams.find(sampler2D->getSource()->getValue());
    if (surface == newparams.end() || !surface->second->getSurface())
        return nullptr;
    const domFx_surface_init_commonRef init =
        surface->second->getSurface()->getFx_surface_init_common();
    if (!init || init->getInit_from_array().getCount() == 0)
        return nullptr;
    // A surface can list several init_from entries; the first alone is used.
    return ReadImage(ResolveIdRefAs<domImage>(init->getInit_from_array()[0]->getValue()));
}

void CrtScene::ReadMaterialLibrary(domLibrary_materials* library)
{
    CrtPrint(" CrtScene::Reading Material Library \n");
    for (std::size_t i = 0; i < library->getMaterial_array().getCount(); ++i)
        ReadMaterial(library->getMaterial_array()[i]);
}

// A material is stored only once its effect has been found and read, so one in m_materials starts
// out with a non-null m_effect. Every failure before that returns null and adds nothing.
CrtMaterial* CrtScene::ReadMaterial(domMaterial* element)
{
    const std::optional<CrtElementKey> key = CrtElementKey::Of(element);
    if (!key)
        return nullptr;
    if (CrtMaterial* known = FindMaterial(key->m_id, key->m_documentUri))
        return known;
    const std::string& id = key->m_id;
    CrtPrint("Add new Material %s \n", id.c_str());
    if (!element->getInstance_effect())
        return nullptr;
    domEffect* effectElement = ResolveElementAs<domEffect>(element->getInstance_effect()->getUrl());
    if (!effectElement)
        return nullptr;
    // Gives back the effect already read if there is one, so materials naming the same effect
    // share one CrtEffect, which m_effects owns.
    CrtEffect* effect = ReadEffect(effectElement);
    if (!effect)
    {
        CrtPrint("*** No effect %s for old-style matrial %s (no problem if there is a cfx version "
                 "of this material)\n",
                 Text(effectElement->getId()).c_str(), id.c_str());
        return nullptr;
    }
    auto material = std::make_unique<CrtMaterial>();
    key->ApplyTo(*material);
    material->m_effect = effect;
    CrtPrint("Attaching effect %s to Material %s \n", effect->m_id.c_str(), id.c_str());
    m_materials.push_back(std::move(material));
    return m_materials.back().get();
}

// --- lights and cameras ----------------------------------------------------------------------

CrtLight* CrtScene::ReadLight(domLight* element)
{
    const std::optional<CrtElementKey> key = CrtElementKey::Of(element);
    if (!key)
        return nullptr;
    if (CrtLight* known = FindLight(key->m_id, key->m_documentUri))
        return known;
    const std::string& id = key->m_id;
    CrtPrint("Add new light %s \n", id.c_str());
    domLight::domTechnique_common* common = element->getTechnique_common();
    if (!common)
        return nullptr;
    auto light = std::make_unique<CrtLight>();
    key->ApplyTo(*light);
    // An absent colour keeps the light's default, but one that is present replaces all of it: the
    // two values 1 0.5 give (1, 0.5, 0, 1).
    auto color = [&light](const domTargetableFloat3* value)
    {
        if (!value)
            return;
        const domFloat3& c = value->getValue();
        light->m_color = CrtColor{c.getCount() > 0 ? static_cast<float>(c[0]) : 0.0f,
                                  c.getCount() > 1 ? static_cast<float>(c[1]) : 0.0f,
                                  c.getCount() > 2 ? static_cast<float>(c[2]) : 0.0f, 1.0f};
    };
    auto value = [](const domTargetableFloat* element, float& field)
    {
        if (element)
            field = static_cast<float>(element->getValue());
    };
    // Exactly one kind is taken, the first present in this order. With none of the four the light
    // is still stored, with the kind and values that CrtLight starts with.
    if (common->getAmbient())
    {
        light->m_kind = CrtLight::kAmbient;
        color(common->getAmbient()->getColor());
    }
    else if (common->getDirectional())
    {
        light->m_kind = CrtLight::kDirectional;
        color(common->getDirectional()->getColor());
    }
    else if (auto* point = common->getPoint().cast())
    {
        light->m_kind = CrtLight::kPoint;
        color(point->getColor());
        value(point->getConstant_attenuation(), light->m_constantAttenuation);
        value(point->getLinear_attenuation(), light->m_linearAttenuation);
        value(point->getQuadratic_attenuation(), light->m_quadraticAttenuation);
    }
    else if (auto* spot = common->getSpot().cast())
    {
        light->m_kind = CrtLight::kSpot;
        color(spot->getColor());
        value(spot->getConstant_attenuation(), light->m_constantAttenuation);
        value(spot->getLinear_attenuation(), light->m_linearAttenuation);
        value(spot->getQuadratic_attenuation(), light->m_quadraticAttenuation);
        value(spot->getFalloff_angle(), light->m_falloffAngle);
        value(spot->getFalloff_exponent(), light->m_falloffExponent);
    }
    m_lights.push_back(std::move(light));
    return m_lights.back().get();
}

CrtCamera* CrtScene::ReadCamera(domCamera* element)
{
    const std::optional<CrtElementKey> key = CrtElementKey::Of(element);
    if (!key)
        return nullptr;
    if (CrtCamera* known = FindCamera(key->m_id, key->m_documentUri))
        return known;
    const std::string& id = key->m_id;
    CrtPrint("Add new Camera %s \n", id.c_str());
    auto camera = std::make_unique<CrtCamera>();
    key->ApplyTo(*camera);
    auto value = [](const domTargetableFloat* element, float& field)
    {
        if (element)
            field = static_cast<float>(element->getValue());
    };
    domCamera::domOptics* optics = element->getOptics();
    // Optics and its common technique may each be absent. The camera is then still stored with its
    // defaults, unlike a light without a common technique, which is dropped.
    domCamera::domOptics::domTechnique_common* common =
        optics ? optics->getTechnique_common().cast() : nullptr;
    if (common && common->getPerspective())
    {
        auto* perspective = common->getPerspective().cast();
        value(perspective->getXfov(), camera->m_xFov);
        value(perspective->getYfov(), camera->m_yFov);
        value(perspective->getAspect_ratio(), camera->m_aspect);
        value(perspective->getZnear(), camera->m_zNear);
        value(perspective->getZfar(), camera->m_zFar);
    }
    else if (common && common->getOrthographic())
    {
        CrtPrint("Support for orthograph cameras incomplete, this camera will probably look "
                 "odd\n");
        auto* orthographic = common->getOrthographic().cast();
        value(orthographic->getXmag(), camera->m_xMag);
        value(orthographic->getYmag(), camera->m_yMag);
        value(orthographic->getAspect_ratio(), camera->m_aspect);
        value(orthographic->getZnear(), camera->m_zNear);
        value(orthographic->getZfar(), camera->m_zFar);
    }
    // Comes after both branches, so it also covers a default left untouched: a near plane of 0.1
    // becomes 1, one of 5 stays.
    if (camera->m_zNear < 1.0f)
        camera->m_zNear = 1.0f;
    m_cameras.push_back(std::move(camera));
    return m_cameras.back().get();
}
