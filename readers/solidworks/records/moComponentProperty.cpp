#include "readers/solidworks/records/moComponentProperty.h"

#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/archive/suArchiveRead.h"

using mfc::CObject;

MFC_IMPLEMENT_SERIAL(moComponentProperty, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(moComponentPropertyHolder, CObject, mfc::VERSIONABLE_SCHEMA | 1)

moComponentPropertySettings moReadComponentPropertySettings(mfc::CArchive& ar,
                                                            std::uint32_t version)
{
    moComponentPropertySettings settings;
    settings.value1 = suReadInt16(ar);
    settings.value2 = suReadInt16(ar);
    settings.value3 = suReadByte(ar);
    settings.value4 = suReadInt32(ar);
    settings.value5 = suReadInt16(ar);
    settings.value6 = suReadInt16(ar);
    if (version > 4099)
        settings.value7 = ar.ReadValue<std::uint32_t>();
    return settings;
}

int moComponentProperty::LineFontCountAt(std::uint32_t version)
{
    if (version < 709)
        return 9;
    if (version < 922)
        return 10;
    if (version < 1298)
        return 11;
    if (version < 1902)
        return 13;
    if (version < 2020)
        return 14;
    return kLineFontCount;
}

void moComponentProperty::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    const int count = LineFontCountAt(v);
    for (int i = 0; i < count; ++i)
    {
        m_lineFonts[static_cast<std::size_t>(i)].Serialize(ar);
        m_lineFontsRead = i + 1;
    }
    if (v > 1170)
    {
        m_settings = moReadComponentPropertySettings(ar, v);
        m_hasSettings = true;
    }
    if (v > 1302)
        suReadByte(ar);
}

void moComponentPropertyHolder::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    if (v < 2606)
    {
        m_name = suReadString(ar);
    }
    else
    {
        m_reference = ar.ReadObject();
        if (v > 2710)
            m_name = suReadString(ar);
    }
    m_property = mfc::ReadObjectOf<moComponentProperty>(ar);
    if (v > 2138)
    {
        m_values.Serialize(ar);
    }
    else
    {
        const std::int32_t value = suReadInt32(ar);
        if (value >= 0)
            m_values.Add(static_cast<std::uint32_t>(value));
    }
}
