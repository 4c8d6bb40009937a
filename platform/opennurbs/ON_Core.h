#pragma once
// The small value types every part of the 3DM layer shares: UUIDs, colours, points, vectors,
// intervals and 4x4 transforms, with the names the converter calls them by.
#include <cstdint>
#include <string>

namespace ON
{
// Starts the library. Nothing here needs setting up; kept so callers start it as they always have.
void Begin();

enum object_type : unsigned int
{
    unknown_object_type = 0,
    point_object = 1,
    pointset_object = 2,
    curve_object = 4,
    surface_object = 8,
    brep_object = 0x10,
    mesh_object = 0x20,
    annotation_object = 0x200,
    instance_definition = 0x800,
    instance_reference = 0x1000,
    extrusion_object = 0x40000000,
};

enum class mesh_type : int
{
    default_mesh = 0,
    render_mesh = 1,
    analysis_mesh = 2,
    preview_mesh = 3,
    any_mesh = 4,
};

enum view_projection : int
{
    unknown_view = 0,
    parallel_view = 1,
    perspective_view = 2,
};

enum object_mode : int
{
    normal_object = 0,
    hidden_object = 1,
    locked_object = 2,
    idef_object = 3,
};

enum object_material_source : int
{
    material_from_layer = 0,
    material_from_object = 1,
    material_from_parent = 3,
};

enum object_color_source : int
{
    color_from_layer = 0,
    color_from_object = 1,
    color_from_material = 2,
    color_from_parent = 3,
};
} // namespace ON

inline constexpr double ON_UNSET_VALUE = -1.23432101234321e+308;
inline constexpr double ON_EPSILON = 2.2204460492503131e-16;
inline constexpr double ON_SQRT_EPSILON = 1.490116119385000000e-8;
inline constexpr double ON_ZERO_TOLERANCE = 2.3283064365386962890625e-10;

// True for a finite number that is not the "unset" marker.
bool ON_IsValid(double x);

struct ON_UUID
{
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    bool IsNil() const;
    friend bool operator==(const ON_UUID& a, const ON_UUID& b);
    friend bool operator<(const ON_UUID& a, const ON_UUID& b);
};

inline constexpr ON_UUID ON_nil_uuid{};

// Upper-case hexadecimal with dashes, 8-4-4-4-12 digits.
std::string ON_UuidToString(const ON_UUID& uuid);
// The inverse of ON_UuidToString (either case); nil when the text is not a UUID.
ON_UUID ON_UuidFromString(const std::string& text);
// A fresh random UUID.
ON_UUID ON_CreateUuid();

// A colour as stored: byte 0 red, 1 green, 2 blue, 3 the fourth byte (0 = opaque).
class ON_Color
{
public:
    static constexpr std::uint32_t UnsetColor = 0xFFFFFFFFu;

    ON_Color() = default;
    explicit ON_Color(std::uint32_t value) : m_value(value) {}
    ON_Color(int red, int green, int blue, int fourth = 0);

    int Red() const { return static_cast<int>(m_value & 0xFF); }
    int Green() const { return static_cast<int>((m_value >> 8) & 0xFF); }
    int Blue() const { return static_cast<int>((m_value >> 16) & 0xFF); }
    int Alpha() const { return static_cast<int>(m_value >> 24); }
    double FractionRed() const { return Red() / 255.0; }
    double FractionGreen() const { return Green() / 255.0; }
    double FractionBlue() const { return Blue() / 255.0; }
    double FractionAlpha() const { return Alpha() / 255.0; }
    std::uint32_t Value() const { return m_value; }
    friend bool operator==(ON_Color a, ON_Color b) { return a.m_value == b.m_value; }

private:
    std::uint32_t m_value = 0;
};

struct ON_3dPoint
{
    double x = 0, y = 0, z = 0;
};
using ON_3dVector = ON_3dPoint;

struct ON_3fPoint
{
    float x = 0, y = 0, z = 0;
};
using ON_3fVector = ON_3fPoint;

struct ON_2fPoint
{
    float x = 0, y = 0;
};

struct ON_2dPoint
{
    double x = 0, y = 0;
};

struct ON_Interval
{
    double m_t[2] = {ON_UNSET_VALUE, ON_UNSET_VALUE};
};

// Length of a vector computed so that neither large nor tiny components overflow or underflow.
double ON_Length3d(double x, double y, double z);
// x / |x| with that length; a zero (or unmeasurable) vector stays zero and gives false.
bool ON_Unitize(ON_3dVector& v);
ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b);

class ON_Xform
{
public:
    // Row-major: the translation of an affine transform is m_xform[0..2][3].
    double m_xform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    // Every element within `tolerance` of the identity's.
    bool IsIdentity(double tolerance = 0.0) const;
    friend ON_Xform operator*(const ON_Xform& a, const ON_Xform& b);
};
