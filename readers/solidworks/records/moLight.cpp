/*
 * Reads the lights of a model, with the common record first and the fields of each kind after it.
 * From version 1064 a kind's own Serialize reads its fields once the common part, user properties
 * included, is done. In older files the common reader collects one shared geometry block and hands
 * it to the kind through a virtual call, so the kinds must then read nothing more themselves. Each
 * override therefore has to call the common reader first.
 */
#include "readers/solidworks/records/moLight.h"

#include "readers/solidworks/archive/suArchiveContext.h"

using mfc::CObject;

MFC_IMPLEMENT_SERIAL(moLight_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(moAmbientLight_c, moLight_c, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(moDirectionLight_c, moLight_c, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(moPointLight_c, moLight_c, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(moSpotLight_c, moLight_c, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(moEyeLight_c, moLight_c, mfc::VERSIONABLE_SCHEMA | 1)

namespace
{
constexpr std::uint32_t kNameVersion = 381;
constexpr std::uint32_t kNoSecondStringFrom = 1031;
constexpr std::uint32_t kCurrentGeometryVersion = 1064;
constexpr std::uint32_t kSpotValueSBVersion = 1087;
constexpr std::uint32_t kValueLLVersion = 1106;
constexpr std::uint32_t kSecondStringAgainVersion = 1108;
constexpr std::uint32_t kValueLMVersion = 3265;
constexpr std::uint32_t kValueLNVersion = 3330;

suVector3 Times(double f, const suVector3& v)
{
    return {f * v.x, f * v.y, f * v.z};
}
} // namespace

void moLight_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    m_valueLA = suReadDouble(ar);
    if (v >= kCurrentGeometryVersion)
    {
        m_valueLD = suReadDouble(ar);
        m_valueLE = suReadDouble(ar);
        m_colour = suReadInt32(ar);
        m_valueLI = suReadInt32(ar);
        m_valueLJ = suReadInt32(ar);
        // Read and dropped to keep the stream in step.
        suReadInt32(ar);
        m_valueLK = 0;
        // Files from 1064 to 1105 do not store this value and get 1, as the legacy branch does.
        m_valueLL = v >= kValueLLVersion ? suReadInt32(ar) : 1;
    }
    else
    {
        LegacyGeometry geometry;
        geometry.a = suReadDouble(ar);
        m_valueLD = suReadDouble(ar);
        m_valueLE = suReadDouble(ar);
        geometry.b = suReadDouble(ar);
        geometry.c = suReadDouble(ar);
        geometry.g1 = suReadVector(ar);
        geometry.g2 = suReadVector(ar);
        geometry.g3 = suReadVector(ar);
        // Runs in the middle of the common record: colour, name and user properties have not been
        // read yet, so an override must not depend on them.
        ApplyLegacyGeometry(geometry);
        m_colour = suReadInt32(ar);
        m_valueLI = suReadInt32(ar);
        m_valueLJ = 0;
        m_valueLK = 0;
        m_valueLL = 1;
    }
    if (v >= kNameVersion)
    {
        m_name = suReadString(ar);
        // Files from 1031 to 1107 have no second string; in the others it is read and dropped.
        if (v < kNoSecondStringFrom || v >= kSecondStringAgainVersion)
            suReadString(ar);
    }
    if (v >= kValueLMVersion)
        m_valueLM = suReadInt32(ar);
    if (v >= kValueLNVersion)
        m_valueLN = suReadInt32(ar);
    ReadUserProperties(ar);
}

// Ambient and point lights do not override this, so for them the legacy block is consumed and
// nothing of it is kept.
void moLight_c::ApplyLegacyGeometry(const LegacyGeometry&) {}

void moDirectionLight_c::Serialize(mfc::CArchive& ar)
{
    moLight_c::Serialize(ar);
    if (suArchiveContext::FileVersionOf(ar) >= kCurrentGeometryVersion)
        m_direction = suReadVector(ar);
}

void moDirectionLight_c::ApplyLegacyGeometry(const LegacyGeometry& geometry)
{
    m_direction = geometry.g1;
}

void moPointLight_c::Serialize(mfc::CArchive& ar)
{
    moLight_c::Serialize(ar);
    if (suArchiveContext::FileVersionOf(ar) >= kCurrentGeometryVersion)
        m_position = suReadPoint(ar);
}

void moSpotLight_c::Serialize(mfc::CArchive& ar)
{
    moLight_c::Serialize(ar);
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    // The legacy block has already filled these fields during the common read, and nothing of the
    // kind follows in the stream.
    if (v < kCurrentGeometryVersion)
        return;
    m_position = suReadPoint(ar);
    m_aimPoint = suReadPoint(ar);
    m_valueSA = suReadDouble(ar);
    // Files from 1064 to 1086 lack this value, and the field stays as it was.
    if (v >= kSpotValueSBVersion)
        m_valueSB = suReadDouble(ar);
    m_vectorLV = suReadVector(ar);
    m_multiplierLC = suReadDouble(ar);
}

void moSpotLight_c::ApplyLegacyGeometry(const LegacyGeometry& g)
{
    m_multiplierLC = g.a;
    m_valueSA = g.b;
    m_valueSB = g.c;
    m_vectorLV = g.g3;
    // Both vectors are scaled by a, and the second is an offset from the position, which must
    // therefore be set first. With a = 2, g1 = (1, 0, 0) and g2 = (0, 0, -1), the position is (2,
    // 0, 0) and the aim point (2, 0, -2).
    m_position = Times(g.a, g.g1);
    const suVector3 aim = Times(g.a, g.g2);
    m_aimPoint = {aim.x + m_position.x, aim.y + m_position.y, aim.z + m_position.z};
}

// The only place that fills these fields: this kind has no Serialize of its own, so files from
// 1064 on leave them at their defaults.
void moEyeLight_c::ApplyLegacyGeometry(const LegacyGeometry& g)
{
    m_pointE1 = g.g1;
    m_pointE2 = g.g2;
    m_valueEA = g.a;
    m_valueEB = g.b;
    m_valueEC = g.c;
}
