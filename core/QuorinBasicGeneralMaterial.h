#pragma once
// The general material: ambient, diffuse, specular and emission colours, an alpha and one
// texture. A fresh one is light grey; a reset one is black.
#include "core/QuorinBasicMaterial.h"
#include "core/QuorinColor.h"
#include "core/QuorinTexture.h"

class CQuorinBasicGeneralMaterial : public CQuorinBasicMaterial
{
public:
    CQuorinBasicGeneralMaterial() = default;
    CQuorinBasicGeneralMaterial(const CQuorinBasicGeneralMaterial&) = default;
    CQuorinBasicGeneralMaterial& operator=(const CQuorinBasicGeneralMaterial&) = default;

    // "Ambient Color", "Diffuse Color", "Specular Color", "Emission Color", "Alpha", then the
    // texture's members from index 5 on.
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                        bool apply) override;

    // "CQuorinGeneralMaterial".
    CQuorinString GetClassName() const override;
    void Reset() override;
    std::unique_ptr<CQuorinBasicMaterial> Clone() const override;
    // Ambient, diffuse, specular, emission, alpha, the texture count (1), the texture.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;
    std::unique_ptr<CQuorinBasicGeneralMaterial>
    Interpolate(const CQuorinBasicMaterial& other, double t, bool keepTexture) const override;
    void CopyFrom(const CQuorinBasicMaterial& other) override;
    std::unique_ptr<CQuorinBasicGeneralMaterial> CloneGeneral() const override;
    void GetTextures(std::vector<CQuorinTexture*>& textures, bool includeEmpty) override;

    void SetAmbientColor(double r, double g, double b, double a) { m_ambient.Set(r, g, b, a); }
    void SetDiffuseColor(double r, double g, double b, double a) { m_diffuse.Set(r, g, b, a); }
    void SetSpecularColor(double r, double g, double b, double a) { m_specular.Set(r, g, b, a); }
    // Emission has no setter of its own among the colours: it is set through its member.
    CQuorinColor& GetEmissionColor() { return m_emission; }
    const CQuorinColor& GetAmbientColor() const { return m_ambient; }
    const CQuorinColor& GetDiffuseColor() const { return m_diffuse; }
    const CQuorinColor& GetSpecularColor() const { return m_specular; }
    const CQuorinColor& GetEmissionColor() const { return m_emission; }
    double GetAlpha() const { return m_alpha; }
    void SetAlpha(double alpha) { m_alpha = alpha; }

    // Index 0 is the material's own texture; any other index gives a shared texture of
    // default values that belongs to no material.
    CQuorinTexture& GetTexture(int index);
    const CQuorinTexture& GetTexture(int index) const;
    // SetFilename(name, false) on the own texture for index 0; other indices do nothing.
    void SetTextureFilename(const CQuorinString& name, int index);

private:
    CQuorinColor m_ambient{0.0, 0.0, 0.0, 1.0};
    CQuorinColor m_diffuse{0.7, 0.7, 0.7, 1.0};
    CQuorinColor m_specular{0.0, 0.0, 0.0, 1.0};
    CQuorinColor m_emission{0.0, 0.0, 0.0, 1.0};
    double m_alpha = 1.0;
    CQuorinTexture m_texture;
};
