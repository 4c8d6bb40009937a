/*
 * Creates lights from their stored class names and gives them a common part of box, colour and
 * power, which the spot light extends with blend and cone angle. Each spot light method for
 * members, streaming and blending hands the common part to the base and handles its two extra
 * values itself. The base part comes first both in the member indices and in the stream, so the
 * two classes must agree on that order.
 */
#include "core/QuorinBasicLight.h"

#include "core/QuorinArchive.h"

CQuorinBasicLight::CQuorinBasicLight()
{
    // A valid box of a single point at the origin.
    m_box.Extend({0.0, 0.0, 0.0});
    m_box.UpdateCorners();
    m_box.SetValid(true);
}

std::unique_ptr<CQuorinBasicLight>
CQuorinBasicLight::CreateByClassName(const CQuorinString& className)
{
    if (className == CQuorinString(CQuorinBasicPointLight::kClassName))
        return std::make_unique<CQuorinBasicPointLight>();
    if (className == CQuorinString(CQuorinBasicSpotLight::kClassName))
        return std::make_unique<CQuorinBasicSpotLight>();
    if (className == CQuorinString(CQuorinBasicDirectionalLight::kClassName))
        return std::make_unique<CQuorinBasicDirectionalLight>();
    if (className == CQuorinString(CQuorinBasicAreaLight::kClassName))
        return std::make_unique<CQuorinBasicAreaLight>();
    // An unknown class name gives null, so the caller has to test the result.
    return nullptr;
}

std::unique_ptr<CQuorinDataMembersManager> CQuorinBasicLight::CloneData() const
{
    // The copy is made by the virtual Clone, so it has the light's actual type although it is
    // returned as the manager base.
    return Clone();
}

void* CQuorinBasicLight::GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                                       bool apply)
{
    if (index == kCountQuery)
    {
        CQuorinDataMembersManager::GetDataMember(index, kind, name, apply);
        // Assigned rather than added, which gives derived classes a fresh starting value on each
        // count query.
        m_dataMembersCount = kBaseMembers;
        return nullptr;
    }
    if (index == 0)
    {
        kind = EQuorinDataMemberKind::Color;
        name = CQuorinString(L"Color");
        return &m_color;
    }
    if (index == 1)
    {
        kind = EQuorinDataMemberKind::Double;
        name = CQuorinString(L"Power");
        return &m_power;
    }
    // Derived classes take their own indices before calling here, so what arrives beyond 1 is
    // unknown and gets null.
    return nullptr;
}

bool CQuorinBasicLight::Write(CQuorinArchive& archive) const
{
    return m_box.Write(archive) && m_color.Write(archive) && archive.WriteDouble(m_power);
}

bool CQuorinBasicLight::Read(CQuorinArchive& archive)
{
    return m_box.Read(archive) && m_color.Read(archive) && archive.ReadDouble(m_power);
}

void CQuorinBasicLight::InterpolateInto(CQuorinBasicLight& result, const CQuorinBasicLight& other,
                                        double t) const
{
    // The box is not blended: the result has the other light's box for any t, even 0.
    result.m_box = other.m_box;
    result.m_color = m_color.Interpolate(other.m_color, t);
    result.m_power = m_power + (other.m_power - m_power) * t;
}

void* CQuorinBasicSpotLight::GetDataMember(int index, EQuorinDataMemberKind& kind,
                                           CQuorinString& name, bool apply)
{
    if (index == kCountQuery)
    {
        CQuorinBasicLight::GetDataMember(index, kind, name, apply);
        // The base call must come first, because it sets the count that this adds to. Repeated
        // queries therefore do not pile up.
        m_dataMembersCount += 2;
        return nullptr;
    }
    if (index == kBaseMembers)
    {
        kind = EQuorinDataMemberKind::Double;
        name = CQuorinString(L"Blend");
        return &m_blend;
    }
    if (index == kBaseMembers + 1)
    {
        kind = EQuorinDataMemberKind::Double;
        name = CQuorinString(L"ConeAngle");
        return &m_coneAngle;
    }
    return CQuorinBasicLight::GetDataMember(index, kind, name, apply);
}

void CQuorinBasicSpotLight::Reset()
{
    // Colour, power, blend and cone angle get their reset values here; the box is not assigned.
    SetColor({1.0, 1.0, 1.0, 1.0});
    SetPower(1.0);
    m_blend = 0.5;
    m_coneAngle = 30.0;
}

std::unique_ptr<CQuorinBasicLight> CQuorinBasicSpotLight::Clone() const
{
    return std::make_unique<CQuorinBasicSpotLight>(*this);
}

bool CQuorinBasicSpotLight::Write(CQuorinArchive& archive) const
{
    // The base part goes first, and Read has to follow the same order.
    return CQuorinBasicLight::Write(archive) && archive.WriteDouble(m_blend) &&
           archive.WriteDouble(m_coneAngle);
}

bool CQuorinBasicSpotLight::Read(CQuorinArchive& archive)
{
    return CQuorinBasicLight::Read(archive) && archive.ReadDouble(m_blend) &&
           archive.ReadDouble(m_coneAngle);
}

std::unique_ptr<CQuorinBasicLight>
CQuorinBasicSpotLight::Interpolate(const CQuorinBasicLight& other, double t) const
{
    const auto* spot = dynamic_cast<const CQuorinBasicSpotLight*>(&other);
    // A light of another kind has no blend or cone angle to move towards, so the result is null.
    if (!spot)
        return nullptr;
    // Starting from a copy of this light carries over whatever is not blended; the base fields and
    // the two spot values are then overwritten.
    auto result = std::make_unique<CQuorinBasicSpotLight>(*this);
    InterpolateInto(*result, other, t);
    result->m_blend = m_blend + (spot->m_blend - m_blend) * t;
    // A cone angle of 30 towards 50 at t = 0.25 gives 35. Nothing clamps t here, so t = 2 would
    // give 70.
    result->m_coneAngle = m_coneAngle + (spot->m_coneAngle - m_coneAngle) * t;
    return result;
}
