#pragma once
// Lights of a model: the common record and its five kinds. Files before version 1064 store
// the geometry in one legacy layout that each kind maps onto its own fields.
#include "readers/solidworks/records/moUserProperty.h"

#include <cstdint>
#include <string>

// Registered with base CObject although its C++ base is moUserProperty_c: kind tests follow
// the registered base.
class moLight_c : public moUserProperty_c
{
    MFC_DECLARE_SERIAL(moLight_c)
public:
    // The legacy layout's values: three vectors and three doubles.
    struct LegacyGeometry
    {
        suVector3 g1;
        double a = 0;
        suVector3 g2;
        double b = 0;
        double c = 0;
        suVector3 g3;
    };

    void Serialize(mfc::CArchive& ar) override;

    // Maps the legacy layout onto the kind's fields; the common record keeps nothing of it.
    virtual void ApplyLegacyGeometry(const LegacyGeometry& geometry);

    double m_valueLA = 0;
    double m_valueLD = 0;
    double m_valueLE = 0;
    std::int32_t m_colour = 0xFFFFFF;
    std::int32_t m_valueLI = 0;
    std::int32_t m_valueLJ = 0;
    std::int32_t m_valueLK = 0; // always 0 after a read
    std::int32_t m_valueLL = 0;
    std::int32_t m_valueLM = 0;
    std::int32_t m_valueLN = 0;
    std::wstring m_name = L"UnNamed";
    // Read only by spot lights.
    double m_multiplierLC = 0;
    suVector3 m_vectorLV{1, 0, 0};
};

class moAmbientLight_c : public moLight_c
{
    MFC_DECLARE_SERIAL(moAmbientLight_c)
};

class moDirectionLight_c : public moLight_c
{
    MFC_DECLARE_SERIAL(moDirectionLight_c)
public:
    void Serialize(mfc::CArchive& ar) override;
    void ApplyLegacyGeometry(const LegacyGeometry& geometry) override;

    suVector3 m_direction;
};

class moPointLight_c : public moLight_c
{
    MFC_DECLARE_SERIAL(moPointLight_c)
public:
    void Serialize(mfc::CArchive& ar) override;

    suPoint3 m_position;
};

class moSpotLight_c : public moLight_c
{
    MFC_DECLARE_SERIAL(moSpotLight_c)
public:
    void Serialize(mfc::CArchive& ar) override;
    void ApplyLegacyGeometry(const LegacyGeometry& geometry) override;

    suPoint3 m_position;
    suPoint3 m_aimPoint;
    double m_valueSA = 0;
    double m_valueSB = 0;
};

class moEyeLight_c : public moLight_c
{
    MFC_DECLARE_SERIAL(moEyeLight_c)
public:
    void ApplyLegacyGeometry(const LegacyGeometry& geometry) override;

    suPoint3 m_pointE1;
    suPoint3 m_pointE2;
    double m_valueEA = 0;
    double m_valueEB = 0;
    double m_valueEC = 0;
};
