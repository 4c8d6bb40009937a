#pragma once

#include "CrtBase.h"

#include <vector>

// An image element: only its file name; pixels are never loaded.
class CrtImage : public CrtBase
{
public:
    std::string m_fileName; // local path of the init_from file URI; empty for other schemes
};

// profile_COMMON shading of an effect.
class CrtEffect : public CrtBase
{
public:
    CrtColor m_emission;
    CrtColor m_ambient;
    CrtColor m_diffuse;
    CrtColor m_specular;
    float m_shininess = 40.0f;
    float m_transparency = 0.0f;
    CrtColor m_reflective{1.0f, 1.0f, 1.0f, 1.0f};
    CrtColor m_transparent{1.0f, 1.0f, 1.0f, 1.0f};
    float m_reflectivity = 0.0f;
    float m_indexOfRefraction = 0.0f;
    std::vector<CrtImage*> m_textureImages; // the scene's images
    std::string m_opaqueMode;               // "RGB_ZERO" when the phong shader says so
};

class CrtMaterial : public CrtBase
{
public:
    CrtEffect* m_effect = nullptr; // the scene's; a material exists only once its effect does
};

class CrtLight : public CrtBase
{
public:
    enum Kind
    {
        kAmbient = 1,
        kDirectional = 2,
        kPoint = 3,
        kSpot = 4
    };

    CrtColor m_color{0.5f, 0.5f, 0.5f, 1.0f};
    float m_falloffAngle = 180.0f;
    float m_falloffExponent = 0.0f;
    float m_constantAttenuation = 1.0f;
    float m_linearAttenuation = 0.0f;
    float m_quadraticAttenuation = 0.0f;
    int m_kind = kPoint;
};

class CrtCamera : public CrtBase
{
public:
    float m_xFov = 0.0f; // no default in the file format; 0 until read
    float m_yFov = 36.0f;
    float m_aspect = 1.7777778f;
    float m_zNear = 10.0f;
    float m_zFar = 15000.0f;
    float m_xMag = 0.0f;
    float m_yMag = 0.0f;
};
