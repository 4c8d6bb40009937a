#pragma once
// Descriptions and writers of the view, layer and line-font records (view buckets,
// component data, window layouts, layers, line-font configurations and managers) and of
// the tessellation records (face meshes, faces, bodies, part records, assembly records).
// Writers of registered classes write the fields only; callers put the class tag in front
// with NewObject. Object slots are written by a function, a null reference when empty.
#include "readers/solidworks/tests/support/SwAppearanceWriters.h"
#include "readers/solidworks/tests/support/SwDisplayListWriters.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace swtest
{

using ObjectWriter = std::function<void(StreamBuilder&)>;
void WriteObjectSlot(StreamBuilder& s, const ObjectWriter& object);
// A new moVisualProperties_c object.
ObjectWriter VisualPropertiesObject(VisualPropertiesDesc d, std::uint32_t version);

struct ViewBucketDesc
{
    BucketDesc bucket;
    std::optional<TransformDesc> placement;
    std::optional<TransformDesc> secondPlacement; // from 1290
    std::int32_t valueWA = 0;
    std::array<std::int32_t, 5> valuesWBToWF{0, 0, 2, 0, 0};
    std::int32_t flags = 1;
    std::vector<ObjectWriter> children;
    std::vector<std::array<std::int32_t, 3>> triples; // 2627 to 2649
    ObjectWriter visualProperties;                    // from 3217
};
void WriteViewBucket(StreamBuilder& s, const ViewBucketDesc& d, std::uint32_t version);

struct ComponentDataDesc
{
    std::u16string name;
    TransformDesc transform;
    BoxDesc box;
    ObjectWriter visualProperties;
    std::u16string valueCS1;
    std::int32_t flagCF = 0;
    std::int32_t valueCV = 101;
    std::int64_t time = 0;
    std::u16string valueCS2;
    std::u16string valueCS3;
    std::int32_t valueCW = 0;         // from 1897
    std::vector<std::int32_t> values; // from 2149
    std::int32_t kindCK = 6;          // from 2725
    std::int32_t valueCX = 0;         // when CK is not 6
    std::int32_t valueCY = 1;
    double valueCD = 0;                     // from 2971
    std::int32_t visible = 1;               // from 3531
    std::array<std::int32_t, 5> valuesCZ{}; // 3551, 3555, 3602
};
void WriteComponentData(StreamBuilder& s, const ComponentDataDesc& d, std::uint32_t version);
// What files before 931 store in its place: name, transform, box, visual properties.
void WriteLegacyComponentHeader(StreamBuilder& s, const ComponentDataDesc& d);

struct PaneDesc
{
    TransformDesc placementA;
    TransformDesc placementB;
    std::int16_t valuePA = -1;
    std::uint16_t valuePB = 0xFFFF; // from 1117
    double valuePC = -1.0;          // from 438
    std::u16string valuePD;         // from 3035
};
struct SplitterDesc
{
    std::uint16_t rows = 1;
    std::uint16_t columns = 1;
    std::array<std::uint16_t, 6> headerValues{};
    std::vector<PaneDesc> panes; // written as given, rows x columns of them in a sound stream
};
void WriteSplitter(StreamBuilder& s, const SplitterDesc& d, std::uint32_t version);

struct UserModelEnvDesc
{
    std::u16string valueUE;
    SplitterDesc layout1;
    std::int32_t valueUA = -1; // from 904, with UB
    std::int32_t valueUB = -1;
    SplitterDesc layout2;     // from 1301
    std::int32_t valueUC = 0; // from 2278, with UD
    std::int32_t valueUD = 0;
    std::int32_t valueUF = 0; // from 3926
};
void WriteUserModelEnv(StreamBuilder& s, const UserModelEnvDesc& d, std::uint32_t version);

struct LayerMgrDesc
{
    std::vector<std::pair<std::int32_t, std::u16string>> names;
    std::vector<std::pair<std::int32_t, std::int32_t>> values;
};
void WriteLayerMgr(StreamBuilder& s, const LayerMgrDesc& d);

struct LineFontConfigDesc
{
    std::u16string lineFontName = u"Visible";
    std::int16_t width = 0;     // before 4100
    std::int16_t widthCode = 0; // from 4100, with widthValue
    float widthValue = 0;
    std::int16_t valueLW = 0; // from 3231
};
void WriteLineFontConfig(StreamBuilder& s, const LineFontConfigDesc& d, std::uint32_t version);

// A category name and its configuration: a new uiLFConfig_c object, or null when empty.
struct LineFontPairDesc
{
    std::u16string category;
    std::optional<LineFontConfigDesc> configuration;
};
void WriteLineFontMgr(StreamBuilder& s, const std::vector<LineFontPairDesc>& pairs,
                      std::uint32_t version);

struct FaceEdgeDesc
{
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::vector<std::int32_t> array1, array2;
    std::int32_t value3 = 0;
    std::vector<std::int32_t> array3, array4, array5;
    std::optional<std::array<Vec3, 3>> frame; // from 2418
};

// The face mesh. Arrays of points are written with one element per vertex (12 or 8
// bytes), the others with one element per value; an empty vector writes no array.
struct FaceMeshDesc
{
    std::int32_t valueV = 0;
    std::optional<std::int32_t> stripCount; // defaults to the strip lengths' count
    std::vector<std::int32_t> stripLengths;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<std::int32_t> stripCodes; // from 990
    std::vector<std::int32_t> codeCounts; // from 990
    std::vector<std::uint8_t> codeExtras; // from 1332
    std::vector<std::int32_t> extraListX; // 1254 to 2672
    std::vector<std::int32_t> extraListY;
    std::vector<float> parameters; // a dropped array before 731, then stored
    bool hasParameters = false;    // from 817
    std::int32_t valueW = 0;
    std::int32_t valueZ = 0;
    BoxDesc box;
    double valueDA = 0;
    std::int32_t ignoredInt = 0;            // 1182 to 2011
    std::int32_t hasExtras2 = 0;            // from 1254
    std::vector<std::int32_t> droppedArray; // 1276 to 3181
    std::int32_t valueAA = 0;               // from 1674
    std::int32_t valueAB = 0;               // from 2090
    std::int32_t valueAC = 0;               // from 2107, with AD and F1 to F4
    std::int32_t valueAD = 1;
    std::array<float, 4> floatsF{};
    std::vector<std::array<float, 2>> textureCoordinates; // from 2305
    std::vector<std::int32_t> secondSetA, secondSetB;     // from 2305
    std::optional<FaceEdgeDesc> edgeData;                 // from 2407
    ObjectWriter droppedObject;                           // 2597 to 3195
};
void WriteFaceMesh(StreamBuilder& s, const FaceMeshDesc& d, std::uint32_t version);

struct FaceDesc
{
    FaceMeshDesc mesh;
    ObjectWriter visualProperties;
    std::int32_t valueU = 0; // from 4056
};
void WriteFace(StreamBuilder& s, const FaceDesc& d, std::uint32_t version);
// A new uoTempFaceTessData_c object.
ObjectWriter FaceObject(FaceDesc d, std::uint32_t version);

struct BodyDesc
{
    std::vector<ObjectWriter> faces;
    std::int32_t valueR = 0;                 // from 1287
    std::int32_t valueS = -1;                // from 2091
    std::int32_t valueT = 0;                 // from 2131
    ObjectWriter visualProperties;           // from 2891
    std::vector<AppearanceDesc> appearances; // from 4056
};
void WriteBody(StreamBuilder& s, const BodyDesc& d, std::uint32_t version);
ObjectWriter BodyObject(BodyDesc d, std::uint32_t version);

struct PartRecordDesc
{
    std::vector<ObjectWriter> bodies;
    ObjectWriter visualProperties;           // from 998
    std::int64_t timeStamp = 0;              // from 1271
    std::vector<std::int32_t> listP, listQ;  // from 2131, of equal length
    std::vector<AppearanceDesc> appearances; // from 4056
};
void WritePartRecord(StreamBuilder& s, const PartRecordDesc& d, std::uint32_t version);

// One entry of a part's or assembly's display-list header, with null objects and empty
// lists: int, two transforms, the entry's name, its ints, an object, a display list.
void WriteDisplayListHeaderEntry(StreamBuilder& s, std::int32_t index, std::uint32_t version);

struct ShdDesc
{
    ComponentDataDesc componentData; // the legacy header before 931
    ObjectWriter partRecord;
    std::int32_t valueAE = -1;          // from 3183
    std::vector<ObjectWriter> children; // from 3551, with the child record
    ObjectWriter childRecord;
    std::int32_t valueAF = 0;                // from 3959
    std::vector<AppearanceDesc> appearances; // from 4056
};
void WriteShd(StreamBuilder& s, const ShdDesc& d, std::uint32_t version);

struct WfrDesc
{
    ComponentDataDesc componentData; // the legacy header before 931
    ObjectWriter viewBucket;
    std::vector<PolylineDesc> polylines;
    std::int32_t valueAG = 0;
};
void WriteWfr(StreamBuilder& s, const WfrDesc& d, std::uint32_t version);

// MFC's object-array form: a count and each element as an object.
void WriteObjectArray(StreamBuilder& s, const std::vector<ObjectWriter>& elements);

} // namespace swtest
