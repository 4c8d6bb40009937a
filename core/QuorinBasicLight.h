#pragma once
// The plain data of a light: a box, a colour and a power, in one of four kinds (point, spot,
// directional, area), each known by its class-name string, which is also how archives name
// the kind.
#include "core/QuorinBoxRecord.h"
#include "core/QuorinColor.h"
#include "core/QuorinDataMembersManager.h"
#include "core/QuorinString.h"

#include <memory>

class CQuorinArchive;

class CQuorinBasicLight : public CQuorinDataMembersManager
{
public:
    // A new light of the kind whose class-name string equals the name exactly, with its
    // defaults; none for any other name.
    static std::unique_ptr<CQuorinBasicLight> CreateByClassName(const CQuorinString& className);

    // A Clone.
    std::unique_ptr<CQuorinDataMembersManager> CloneData() const override;
    // "Color", "Power".
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                        bool apply) override;

    virtual CQuorinString GetClassName() const = 0;
    virtual void Reset() = 0;
    virtual std::unique_ptr<CQuorinBasicLight> Clone() const = 0;
    // Box, colour, power; stops at the first failing call.
    virtual bool Write(CQuorinArchive& archive) const;
    virtual bool Read(CQuorinArchive& archive);
    // A new light of this kind between this one (t = 0) and other (t = 1), with other's box;
    // none when other is of another kind.
    virtual std::unique_ptr<CQuorinBasicLight> Interpolate(const CQuorinBasicLight& other,
                                                           double t) const = 0;

    CQuorinBoxRecord& GetBox() { return m_box; }
    const CQuorinBoxRecord& GetBox() const { return m_box; }
    const CQuorinColor& GetColor() const { return m_color; }
    void SetColor(const CQuorinColor& color) { m_color = color; }
    double GetPower() const { return m_power; }
    void SetPower(double power) { m_power = power; }

protected:
    CQuorinBasicLight();
    CQuorinBasicLight(const CQuorinBasicLight&) = default;
    CQuorinBasicLight& operator=(const CQuorinBasicLight&) = default;

    // Colour and power of this + (other - this) * t, and other's box, into result.
    void InterpolateInto(CQuorinBasicLight& result, const CQuorinBasicLight& other, double t) const;

    static constexpr int kBaseMembers = 2;

private:
    CQuorinBoxRecord m_box;
    CQuorinColor m_color{1.0, 1.0, 1.0, 1.0};
    double m_power = 1.0;
};

// The kinds without members of their own differ only in their class names; their Reset
// leaves everything as it is.
template <class Kind> class CQuorinBasicPlainLight : public CQuorinBasicLight
{
public:
    CQuorinString GetClassName() const override { return CQuorinString(Kind::kClassName); }
    void Reset() override {}
    std::unique_ptr<CQuorinBasicLight> Clone() const override
    {
        return std::make_unique<Kind>(static_cast<const Kind&>(*this));
    }
    std::unique_ptr<CQuorinBasicLight> Interpolate(const CQuorinBasicLight& other,
                                                   double t) const override
    {
        if (!dynamic_cast<const Kind*>(&other))
            return nullptr;
        auto result = std::make_unique<Kind>(static_cast<const Kind&>(*this));
        InterpolateInto(*result, other, t);
        return result;
    }
};

class CQuorinBasicPointLight : public CQuorinBasicPlainLight<CQuorinBasicPointLight>
{
public:
    static constexpr const wchar_t* kClassName = L"CQuorinBasicPointLight";
};

class CQuorinBasicDirectionalLight : public CQuorinBasicPlainLight<CQuorinBasicDirectionalLight>
{
public:
    static constexpr const wchar_t* kClassName = L"CQuorinBasicDirectionalLight";
};

class CQuorinBasicAreaLight : public CQuorinBasicPlainLight<CQuorinBasicAreaLight>
{
public:
    static constexpr const wchar_t* kClassName = L"CQuorinBasicAreaLight";
};

// A spot light adds the blend of its edge and the cone angle.
class CQuorinBasicSpotLight : public CQuorinBasicLight
{
public:
    CQuorinBasicSpotLight() = default;
    CQuorinBasicSpotLight(const CQuorinBasicSpotLight&) = default;

    // "Color", "Power", "Blend", "ConeAngle".
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                        bool apply) override;

    static constexpr const wchar_t* kClassName = L"CQuorinBasicSpotLight";

    CQuorinString GetClassName() const override { return CQuorinString(kClassName); }
    // Colour (1, 1, 1, 1), power 1, blend 0.5, cone angle 30.
    void Reset() override;
    std::unique_ptr<CQuorinBasicLight> Clone() const override;
    // The base fields, then blend and cone angle.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;
    std::unique_ptr<CQuorinBasicLight> Interpolate(const CQuorinBasicLight& other,
                                                   double t) const override;

    double GetBlend() const { return m_blend; }
    void SetBlend(double blend) { m_blend = blend; }
    double GetConeAngle() const { return m_coneAngle; }
    void SetConeAngle(double angle) { m_coneAngle = angle; }

private:
    double m_blend = 0.5;
    double m_coneAngle = 30.0;
};
