#pragma once
// What the OBJ reader gathers before it hands a mesh over: growing arrays for the
// elements, the corner index lists, materials by index and the object records.
#include "meshlib/GrowArray.h"
#include "meshlib/ObjRecords.h"
#include "platform/kyvrender/kyvVector.h"

#include <climits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct kyvScene;
struct kyvObj_parm;

namespace kyvgeo
{

// A corner without texture coordinates or without a normal carries these marks.
constexpr int kNoTextureIndex = INT_MIN;
constexpr int kNoNormalIndex = -1;
constexpr int kMaxFaceCorners = 1024;
constexpr int kMaxMaterials = 65536; // triangle materials are 16-bit

// A definition as the MTL reader gathers it: the list node's values, with its texts held
// here until the node is made.
struct MtlDefinition
{
    std::string name;
    obj_material values; // its texts and link stay null
    std::optional<std::string> map_ka;
    std::optional<std::string> map_kd;
};

struct ObjRecord
{
    std::string name = "default";
    int first_triangle = 0;
    int end_triangle = 0;
    bool has_normal_indices = false;
    bool has_texture_indices = false;
};

struct ObjBuild
{
    GrowArray<kyvVectorf> positions;
    GrowArray<kyvVectorf> colors; // filled once a vertex line carries a colour
    GrowArray<kyvVectorf> normals;
    GrowArray<float> uvs; // pairs
    GrowArray<int> triangles;
    GrowArray<unsigned short> materials;
    GrowArray<int> uv_idx;     // filled once a face gives a texture index
    GrowArray<int> normal_idx; // filled once a face gives a normal index
    bool has_colors = false;
    bool has_uv_idx = false;
    bool has_normal_idx = false;
    bool partly_textured = false; // some corner of uv_idx carries the mark

    // Material names by index; an index used without a name has an empty slot.
    std::vector<std::optional<std::string>> material_names;
    std::unordered_map<std::string, int> material_index;
    int current_material = 0;
    int max_material = 0;
    std::vector<MtlDefinition> definitions; // in the order the libraries gave them

    std::vector<ObjRecord> records; // closed records, in file order
    ObjRecord open_record;

    bool out_of_memory = false;

    int triangle_count() const { return static_cast<int>(triangles.size() / 3); }
};

// The steps after the last line, in order.
void close_open_record(ObjBuild& build);
void fill_missing_normals(ObjBuild& build);
void place_object(ObjBuild& build, kyvObj_parm& parm);
void generate_texture_coordinates(ObjBuild& build);

// The MTL library in `file` (named `path` in messages) appended to `out`.
void read_mtl(std::FILE* file, const char* path, std::vector<MtlDefinition>& out);

} // namespace kyvgeo
