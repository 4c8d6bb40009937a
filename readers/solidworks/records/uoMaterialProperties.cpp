/*
 * Reads a material from an archive: names and factors first, then the blocks that newer file
 * versions added, and the user properties last. The texture and the extra block each follow a flag
 * int and are allocated only when it is non-zero, so a null pointer means the file had none.
 * Fields the version lacks keep the defaults from their declarations.
 */
#include "readers/solidworks/records/uoMaterialProperties.h"

#include "readers/solidworks/archive/suArchiveContext.h"

namespace
{
constexpr std::uint32_t kTextureVersion = 2360;
constexpr std::uint32_t kMaterialIntsVersion = 2389;
constexpr std::uint32_t kThirdStringVersion = 2566;
constexpr std::uint32_t kSixthIntVersion = 3508;
constexpr std::uint32_t kExtraDataVersion = 3870;
} // namespace

void uoMaterialTextureProperties::Read(mfc::CArchive& ar)
{
    for (double& value : m_values)
        value = suReadDouble(ar);
    m_textureFilePath = suReadString(ar);
    m_valueTI = suReadInt16(ar);
    m_valueTJ = suReadInt32(ar);
    // Version 3870 also brings the extra block of the material, so both tests use the same
    // constant.
    if (suArchiveContext::FileVersionOf(ar) >= kExtraDataVersion)
    {
        m_valueT16 = suReadDouble(ar);
        m_valueT17 = suReadDouble(ar);
    }
}

void uoMaterialExtraData::Read(mfc::CArchive& ar)
{
    m_value1 = suReadInt32(ar);
    m_value2 = suReadInt32(ar);
    m_text = suReadString(ar);
    m_byte = suReadByte(ar);
    m_value3 = suReadInt32(ar);
    for (float& value : m_floats)
        value = suReadFloat(ar);
}

uoMaterialProperties uoMaterialProperties::MakeCopy() const
{
    // The unique_ptr members rule out an implicit copy, so the kept members are assigned one by
    // one; a new member stays at its default in copies unless it is added here.
    uoMaterialProperties copy;
    copy.m_name = m_name;
    copy.m_valueMS2 = m_valueMS2;
    copy.m_factorF0 = m_factorF0;
    copy.m_diffuseFactor = m_diffuseFactor;
    copy.m_specularFactor = m_specularFactor;
    copy.m_factorF3 = m_factorF3;
    copy.m_factorF4 = m_factorF4;
    copy.m_factorF5 = m_factorF5;
    copy.m_userProperties = m_userProperties;
    return copy;
}

void uoMaterialProperties::Read(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    m_name = suReadString(ar);
    m_valueMS2 = suReadString(ar);
    m_factorF0 = suReadDouble(ar);
    m_diffuseFactor = suReadDouble(ar);
    m_specularFactor = suReadDouble(ar);
    m_factorF3 = suReadDouble(ar);
    m_factorF4 = suReadDouble(ar);
    m_factorF5 = suReadDouble(ar);
    // The flag int exists only from version 2360, hence the version test before the read.
    if (v >= kTextureVersion && suReadInt32(ar) != 0)
    {
        m_texture = std::make_unique<uoMaterialTextureProperties>();
        m_texture->Read(ar);
    }
    if (v >= kMaterialIntsVersion)
        for (std::int32_t& value : m_valuesMI)
            value = suReadInt32(ar);
    if (v >= kThirdStringVersion)
        m_valueMS3 = suReadString(ar);
    if (v >= kSixthIntVersion)
        m_valueMI6 = suReadInt32(ar);
    if (v >= kExtraDataVersion && suReadInt32(ar) != 0)
    {
        m_extraData = std::make_unique<uoMaterialExtraData>();
        m_extraData->Read(ar);
    }
    // Comes after all the versioned blocks in the stream, whatever the file version.
    ReadUserProperties(ar);
}
