#pragma once
// Descriptions and writers of the appearance records (visual properties, materials,
// textures, extra data, appearances, user properties), lights, line styles and the
// analytic surfaces and edges, with the defaults a new record has. Writers of registered
// classes write the fields only; callers put the class tag in front with NewObject.
#include "readers/solidworks/tests/support/SwDisplayListWriters.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swtest
{

struct UserPropertyDesc
{
    std::int32_t kind = 1; // 0 float, 1 int, 2 string, others nothing
    float floatValue = 0;
    std::int32_t intValue = 0;
    std::u16string text;
};
void WriteUserProperties(StreamBuilder& s, const std::vector<UserPropertyDesc>& properties);

struct TextureDesc
{
    std::array<double, 13> values{1.0, 1.0}; // T1, T2 scales; T13 angle in degrees
    std::u16string path;
    std::int16_t valueTI = 0;
    std::int32_t valueTJ = 1;
    double valueT16 = 0; // from 3870
    double valueT17 = 0;
};
void WriteTexture(StreamBuilder& s, const TextureDesc& t, std::uint32_t version);

struct ExtraDataDesc
{
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::u16string text;
    std::uint8_t byte = 2;
    std::int32_t value3 = 255;
    std::array<float, 10> floats{1, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
void WriteExtraData(StreamBuilder& s, const ExtraDataDesc& e);

struct MaterialDesc
{
    std::u16string name;
    std::u16string valueMS2;
    std::array<double, 6> factors{1.0, 1.0, 1.0, 0.3125, 0, 0}; // F0, diffuse, specular, F3-F5
    std::optional<TextureDesc> texture;                         // from 2360
    std::array<std::int32_t, 5> valuesMI{1, 0, 1, 1, 1};        // from 2389
    std::u16string valueMS3;                                    // from 2566
    std::int32_t valueMI6 = 0;                                  // from 3508
    std::optional<ExtraDataDesc> extraData;                     // from 3870
    std::vector<UserPropertyDesc> userProperties;
};
void WriteMaterial(StreamBuilder& s, const MaterialDesc& m, std::uint32_t version);

struct VisualPropertiesDesc
{
    std::int32_t colour = 0xC0C0C0;       // from 145
    std::int32_t valueVA = 0;             // from 212
    std::int32_t secondColour = 0xC0C0C0; // from 173
    MaterialDesc material;
    std::u16string valueVS1; // from 2860, with VD
    std::int32_t valueVD = 0;
    std::int32_t valueVE = 0; // from 2900
    std::u16string valueVS2;  // from 2902
    std::int32_t valueVF = 0; // from 3506
    std::int32_t valueVG = 0; // from 3669
};
void WriteVisualProperties(StreamBuilder& s, const VisualPropertiesDesc& d, std::uint32_t version);

struct AppearanceDesc
{
    std::uint8_t kind = 2;
    std::array<float, 10> floats{1, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::u16string name;
    std::uint8_t byte = 0;
    std::int32_t value = 0;
    std::vector<std::int32_t> ints;
    TextureDesc texture;
    MaterialDesc material;
    std::vector<std::array<std::int32_t, 4>> entries;
};
void WriteAppearance(StreamBuilder& s, const AppearanceDesc& a, std::uint32_t version);

enum class LightKind
{
    Base,
    Ambient,
    Direction,
    Point,
    Spot,
    Eye
};
const char* LightClassName(LightKind kind);

struct LightDesc
{
    LightKind kind = LightKind::Base;
    double valueLA = 0;
    double valueLD = 0;
    double valueLE = 0;
    std::int32_t colour = 0xFFFFFF;
    std::int32_t valueLI = 0;
    std::int32_t valueLJ = 0;
    std::int32_t valueLK = 0;
    std::int32_t valueLL = 0;              // from 1106
    std::u16string name = u"UnNamed";      // from 381
    std::u16string droppedName = u"spare"; // before 1031 and from 1108
    std::int32_t valueLM = 0;              // from 3265
    std::int32_t valueLN = 0;              // from 3330
    std::vector<UserPropertyDesc> userProperties;
    // The legacy layout (before 1064).
    double a = 0, b = 0, c = 0;
    Vec3 g1, g2, g3;
    // What the kinds read after the common record (from 1064).
    Vec3 direction;
    Vec3 position;
    Vec3 aimPoint;
    double valueSA = 0;
    double valueSB = 0; // from 1087
    Vec3 vectorLV{1, 0, 0};
    double multiplierLC = 0;
};
void WriteLight(StreamBuilder& s, const LightDesc& d, std::uint32_t version);

struct LineStyleRecordDesc
{
    std::u16string name;
    std::u16string description;
    std::vector<double> dashes;
    std::uint8_t flag = 0;
};
void WriteLineStyleRecord(StreamBuilder& s, const LineStyleRecordDesc& d);

enum class EdgeKind
{
    Plain,
    Line,
    Circle,
    Ellipse
};

struct EdgeDesc
{
    EdgeKind kind = EdgeKind::Plain;
    Vec3 point1, point2;
    std::int32_t valueEA = 0;
    BoxDesc box;
    std::int32_t valueEB = 0;
    Vec3 origin, direction; // line
    Vec3 centre;            // circle, ellipse
    double radius = 0;      // circle; ellipse radius 1
    Vec3 axis;              // circle
    double radius2 = 0;     // ellipse
    Vec3 vector1, vector2;  // ellipse
};
// The edge as a new object: class tag, then its fields.
void WriteEdgeObject(StreamBuilder& s, const EdgeDesc& d);

enum class SurfaceKind
{
    Plain,
    Plane,
    Cylinder,
    Cone,
    Sphere,
    Torus
};

struct SurfaceDesc
{
    SurfaceKind kind = SurfaceKind::Plane;
    std::vector<EdgeDesc> edges;
    Vec3 point;           // origin, axis origin or centre
    Vec3 vector{0, 0, 1}; // normal or axis direction
    double value1 = 0;    // radius, KA or sphere radius
    double value2 = 0;    // CA or KB
    Vec3 torusAxis;
    double torusRadius2 = 0;
};
void WriteSurfaceObject(StreamBuilder& s, const SurfaceDesc& d);

} // namespace swtest
