/*
 * Turns the display lists of parts and assemblies into scene nodes, and walks through a drawing's
 * stream without keeping its contents. ReadPart and ReadAssembly set m_globalTransform, read a
 * common header and then the records; ConvertPart, ConvertBody and ConvertFace go down from part
 * to face and build nodes, materials and tables. The file version from the archive's context
 * decides which fields are present, so even discarded values must be read in stream order.
 * Exceptions while the part or assembly records are read are caught and what arrived is converted;
 * those from the header or a drawing reach the caller.
 */
#include "readers/solidworks/import/CPonderaDoc.h"

#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/archive/suArchiveRead.h"
#include "readers/solidworks/import/suMaterials.h"
#include "readers/solidworks/records/gcBucket.h"
#include "readers/solidworks/records/moLineStyle.h"
#include "readers/solidworks/records/moSketchBitmap.h"
#include "readers/solidworks/records/moVisualProperties.h"
#include "readers/solidworks/records/uiLayerMgr.h"
#include "readers/solidworks/records/uiLineFontMgr.h"
#include "readers/solidworks/records/uiUserModelEnv.h"
#include "readers/solidworks/records/uiViewBucket.h"
#include "readers/solidworks/records/uoTempAssemblyData.h"
#include "readers/solidworks/records/uoTempTessData.h"

#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"

#include "platform/mfc/Archive.h"
#include "platform/mfc/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// File versions from which the part's header holds more.
constexpr std::uint32_t kHeaderDoubleVersion = 4043;
// Tested in both directions: below 773 one list stands in the header, from 773 on each header
// entry carries its own.
constexpr std::uint32_t kLeadingDisplayListBeforeVersion = 773; // also the entries' list
// Used for the drawing's stream as well as for the part and assembly header.
constexpr std::uint32_t kLineFontManagerVersion = 767;
constexpr std::uint32_t kHeaderTransformVersion = 3229;
constexpr std::uint32_t kEntryStringVersion = 2999;
constexpr std::uint32_t kEntryThirdIntVersion = 2375;
constexpr std::uint32_t kTrailingIntVersion = 1900;

void SkipDisplayList(mfc::CArchive& ar)
{
    uoDisplayList list(gcBucket_c::kD1BlockBytes);
    list.Serialize(ar);
}

bool HasTexturePath(const moVisualProperties_c* properties)
{
    const uoMaterialTextureProperties* texture =
        properties != nullptr ? properties->GetTexture() : nullptr;
    return texture != nullptr && !texture->m_textureFilePath.empty();
}

// The strips of a face that its arrays hold whole: a negative length ends the face, a
// strip count beyond the length array uses the lengths present, and a strip that runs past
// the positions or normals ends the face there.
std::vector<std::int32_t> WholeStrips(const uoFaceMeshData& mesh)
{
    // Three floats make a vertex, and a vertex needs both position and normal: 12 position floats
    // and 9 normal floats allow 3 vertices.
    const std::size_t vertexLimit = std::min(mesh.m_positions.size(), mesh.m_normals.size()) / 3;
    const std::size_t stripLimit = std::min(
        static_cast<std::size_t>(std::max(mesh.m_stripCount, 0)), mesh.m_stripLengths.size());
    std::vector<std::int32_t> strips;
    std::size_t vertices = 0;
    for (std::size_t i = 0; i < stripLimit; ++i)
    {
        const std::int32_t n = mesh.m_stripLengths[i];
        // Compared by subtraction, which cannot wrap because vertices never exceeds vertexLimit.
        // With a limit of 7 and lengths 4, 5, 2 the strip of 4 is kept, 5 exceeds the remaining 3
        // and ends the face; the 2 is not tried, since its vertices would start behind the strip
        // that failed.
        if (n < 0 || static_cast<std::size_t>(n) > vertexLimit - vertices)
            break;
        strips.push_back(n);
        vertices += static_cast<std::size_t>(n);
    }
    return strips;
}

// The record an element of a part or body stands for: an empty element stands for the
// record before it (none while none was met); an element of another class is skipped and
// leaves the record before it as it was.
template <typename T> const T* EntryOrPrevious(const mfc::CObject* element, const T*& previous)
{
    // For the elements A, null, other class, null the results are A, A, null, A. Callers keep
    // previous outside their loop and skip null results.
    if (element == nullptr)
        return previous;
    if (!element->IsKindOf(T::GetThisClass()))
        return nullptr;
    previous = static_cast<const T*>(element);
    return previous;
}

void ReadTrailingInt(mfc::CArchive& ar, std::uint32_t v)
{
    if (v < kTrailingIntVersion)
        return;
    // The value is not used, so a stream that ends here, or that already broke off in the records,
    // must not undo the conversion done before this call.
    try
    {
        suReadInt32(ar);
    }
    catch (const mfc::CException&)
    {
    }
}

// File versions of the drawing's stream.
constexpr std::uint32_t kDrawingTransformsVersion = 777;
constexpr std::uint32_t kDrawingLineStylesVersion = 2608;
constexpr std::uint32_t kDrawingLayersVersion = 3160;
constexpr std::uint32_t kDrawingIntListVersion = 808;
constexpr std::uint32_t kViewDoublesVersion = 767;
constexpr std::uint32_t kViewStringVersion = 1331;
constexpr std::uint32_t kViewFirstIntVersion = 3259;
constexpr std::uint32_t kViewSecondIntVersion = 3288;
constexpr std::uint32_t kViewTransformVersion = 3983;
constexpr std::uint32_t kFlaggedViewBucketVersion = 3946;
constexpr std::uint32_t kSheetMoreDoublesVersion = 2754;
constexpr std::uint32_t kSheetThreeIntsVersion = 767;
constexpr std::uint32_t kModelsVersion = 1861; // also the sheet's two ints
constexpr std::uint32_t kSheetArrayFromVersion = 777;
// From 2606 up to but not including 2758 the sheet has no object array.
constexpr std::uint32_t kSheetArrayGapFrom = 2606;
constexpr std::uint32_t kSheetArrayGapTo = 2758;
constexpr std::uint32_t kSheetBoxVersion = 1337;
constexpr std::uint32_t kSheetPointVersion = 1882;
constexpr std::uint32_t kSheetPointsVersion = 2283;
constexpr std::uint32_t kSheetPointListsVersion = 2366;
constexpr std::uint32_t kSheetTailVersion = 2607;
constexpr std::uint32_t kSheetIntAVersion = 2755;
constexpr std::uint32_t kSheetIntBVersion = 3292;
constexpr std::uint32_t kSheetIntCVersion = 3668;
constexpr std::uint32_t kSheetRawTransformVersion = 3954;
constexpr std::uint32_t kModelsSecondIntsVersion = 1891;
constexpr std::uint32_t kModelsStringsVersion = 2068;
constexpr std::uint32_t kModelsSecondStringsVersion = 2438;
constexpr std::uint32_t kModelShortVersion = 2346;
constexpr std::uint32_t kModelLateShortFrom = 2336;
constexpr std::uint32_t kModelsIntListsVersion = 2319;
constexpr std::uint32_t kModelsSecondIntListsVersion = 2470;

constexpr std::size_t kPointBytes = 24;

// A count of the drawing's stream, refused as the end of the data when its entries of at
// least minBytes each cannot fit in what is left; a negative count reads nothing.
std::int32_t ReadCount(mfc::CArchive& ar, std::size_t minBytes)
{
    const std::int32_t n = suReadInt32(ar);
    // Multiplied in 64 bits, so a count of 0x7FFFFFFF with 24-byte entries gives about 51.5
    // billion instead of wrapping to a small number that would pass.
    if (n > 0 && static_cast<std::uint64_t>(n) * minBytes > ar.GetBytesLeft())
        mfc::ThrowArchiveException(mfc::CArchiveException::endOfFile);
    return n;
}

// Reads in int32 steps, so bytes has to be a multiple of 4: a point of 24 bytes takes six reads,
// while 6 would take 8 bytes. A negative count skips nothing, which lets callers pass on the
// result of ReadCount unchecked.
void SkipValues(mfc::CArchive& ar, std::int64_t count, std::size_t bytes)
{
    for (std::int64_t i = 0; i < count; ++i)
        for (std::size_t b = 0; b < bytes; b += 4)
            suReadInt32(ar);
}

void SkipCountedInts(mfc::CArchive& ar)
{
    SkipValues(ar, ReadCount(ar, 4), 4);
}
void SkipCountedPoints(mfc::CArchive& ar)
{
    SkipValues(ar, ReadCount(ar, kPointBytes), kPointBytes);
}
void SkipCountedStrings(mfc::CArchive& ar)
{
    // An empty string still takes its length byte, so 1 is the lowest size that does not refuse a
    // valid list.
    const std::int32_t n = ReadCount(ar, 1);
    for (std::int32_t i = 0; i < n; ++i)
        suReadString(ar);
}

void SkipTransform(mfc::CArchive& ar)
{
    // Read into a temporary, for the sake of moving the archive past it.
    mgTransformData().Read(ar);
}

} // namespace

CPonderaDoc::~CPonderaDoc() = default;

// Takes ownership; a null bitmap is dropped, so the list holds no null entries.
void CPonderaDoc::AddSketchBitmap(std::unique_ptr<moSketchBitmap_c> bitmap)
{
    if (bitmap)
        m_sketchBitmaps.push_back(std::move(bitmap));
}

// A quarter turn about the x axis, from the axes of the stream to those of the scene.
mgTransformData CPonderaDoc::PartAxisChange()
{
    return mgTransformData::AxisRotation(suVector3{1, 0, 0}, 90.0 * std::numbers::pi / 180.0);
}

void CPonderaDoc::ReadPart(mfc::CArchive& ar)
{
    // Must be set before ConvertPart, because ConvertFace applies it to each position and normal
    // of a part.
    m_globalTransform = PartAxisChange();
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    if (!ReadDisplayListHeader(ar, v, false))
        return;

    // Read in place; what it held before an exception is still converted.
    uoTempPartTessData_c part;
    try
    {
        part.Serialize(ar);
    }
    catch (const mfc::CException&)
    {
    }
    // The null component marks a part on its own: its vertices are turned here, its faces get no
    // transform, and textures are judged by their path.
    ConvertPart(part, nullptr);
    ReadTrailingInt(ar, v);
}

void CPonderaDoc::ReadAssembly(mfc::CArchive& ar)
{
    m_globalTransform = PartAxisChange();
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    if (!ReadDisplayListHeader(ar, v, true))
        return;

    // Declared outside the try block, so the records read before an exception are still there for
    // the loop below.
    uoTempAssemblySHDDataArray_c records;
    try
    {
        records.Serialize(ar);
    }
    catch (const mfc::CException&)
    {
    }

    suReaderState& state = suCurrentReaderState();
    const uoTempAssemblySHDData_c* previous = nullptr;
    for (std::size_t i = 0; i < records.GetSize(); ++i)
    {
        // An empty element repeats the record before it, which makes a further component node with
        // the same part and placement.
        const uoTempAssemblySHDData_c* record = EntryOrPrevious(records.GetAt(i), previous);
        if (record == nullptr)
            continue;
        Component component;
        component.node = CQuorinTransformNode::Create(m_document);
        const moViewerComponentData_c& data = record->m_componentData;
        // The axis change is composed into the placement because ConvertFace leaves a component's
        // vertices as read; turning them there too would apply it twice.
        component.placement =
            mgTransformData::Composed(data.m_transform, m_globalTransform).To4x4();
        const uoTempPartTessData_c* part = record->m_partRecord;
        // The node made above stays in the document without children, and the component counter
        // does not advance.
        if (part == nullptr)
            continue;
        ++state.componentCounter;
        state.currentKey = part;
        // May be null; the part's, body's and face's own properties then decide the material.
        component.properties = data.GetVisualProperties();
        // The part's material is made before the component's.
        ConvertPart(*part, &component);
        // A hidden component is converted in full, and then its node is marked deleted.
        if (data.m_visible == 0)
            component.node->SetDeleted(true);
    }
    ReadTrailingInt(ar, v);
}

// Returns false when no records are to be read: the leading int32 is 0, or an assembly's component
// value is 0. That value is tested before the assembly flag, because a part has to read it too;
// with the operands swapped, a part's stream would be four bytes off from there on. Exceptions are
// not caught here.
bool CPonderaDoc::ReadDisplayListHeader(mfc::CArchive& ar, std::uint32_t v, bool assembly)
{
    if (suReadInt32(ar) == 0)
        return false;
    const std::int32_t entries = suReadInt32(ar);
    uoBoxData box;
    box.Read(ar);
    // The two kinds of stream hold the double and the leading list in opposite order.
    if (!assembly && v >= kHeaderDoubleVersion)
        suReadDouble(ar);
    if (v < kLeadingDisplayListBeforeVersion)
        SkipDisplayList(ar);
    if (assembly && v >= kHeaderDoubleVersion)
        suReadDouble(ar);
    mfc::ReadObjectOf<uiUserModelEnv_c>(ar);
    if (v >= kLineFontManagerVersion)
        mfc::ReadObjectOf<uiLineFontMgr_c>(ar);
    if (v >= kHeaderTransformVersion)
        mgTransformData().Read(ar);
    // An entry count of 0 or less runs no pass. Each pass reads from the archive, so a count
    // larger than the data ends in the archive's exception and not in an endless loop.
    for (std::int32_t i = 0; i < entries; ++i)
    {
        suReadInt32(ar);
        mgTransformData().Read(ar);
        mgTransformData().Read(ar);
        if (v >= kEntryStringVersion)
            suReadString(ar);
        suReadInt32(ar);
        suReadInt32(ar);
        if (v >= kEntryThirdIntVersion)
            suReadInt32(ar);
        ar.ReadObject();
        if (v >= kLeadingDisplayListBeforeVersion)
            SkipDisplayList(ar);
    }
    // A part only reads this value; an assembly without components ends here.
    if (suReadInt32(ar) == 0 && assembly)
        return false;
    suReadOptionalObArray(ar);
    // The materials come from the records that follow; these properties are only read.
    mfc::ReadObjectOf<moVisualProperties_c>(ar);
    return true;
}

// Converts a part, alone or as a component. A null component means a part of its own; otherwise
// the component's material is filled in here, before ConvertBody reads it from the then const
// component.
void CPonderaDoc::ConvertPart(const uoTempPartTessData_c& part, Component* component)
{
    const moVisualProperties_c* partProperties = part.m_visualProperties;
    // The part's material is made before any other.
    CQuorinMaterial* partMaterial =
        partProperties != nullptr ? suGetMaterial(*partProperties) : nullptr;
    if (component != nullptr && component->properties != nullptr)
        component->material = suGetMaterial(*component->properties);

    // Starts as null for each part, so empty elements ahead of the first body are skipped and
    // never pick up a body of another part.
    const uoTempBodyTessData_c* previous = nullptr;
    for (std::size_t i = 0; i < part.GetSize(); ++i)
        if (const uoTempBodyTessData_c* body = EntryOrPrevious(part.GetAt(i), previous))
            ConvertBody(*body, partProperties, partMaterial, component);
}

// Chooses material and properties for each face of a body: those of the component win over all,
// then come the face's, the body's and the part's. Material and properties are changed together,
// because the properties decide whether the face gets texture coordinates.
void CPonderaDoc::ConvertBody(const uoTempBodyTessData_c& body,
                              const moVisualProperties_c* partProperties,
                              CQuorinMaterial* partMaterial, const Component* component)
{
    CQuorinMaterial* current = partMaterial;
    const moVisualProperties_c* currentProperties = partProperties;
    CQuorinTransformNode* node = CQuorinTransformNode::Create(m_document);
    if (component != nullptr)
        CQuorinSceneNode::SetParent(node, component->node);

    CQuorinMaterial* bodyMaterial = nullptr;
    if (body.m_visualProperties != nullptr)
    {
        // Requested even when the component's material replaces it below.
        bodyMaterial = suGetMaterial(*body.m_visualProperties);
        current = bodyMaterial;
        currentProperties = body.m_visualProperties;
    }
    // Component properties outrank everything the part says.
    const bool componentWins = component != nullptr && component->properties != nullptr;
    if (componentWins)
    {
        current = component->material;
        currentProperties = component->properties;
    }

    const uoTempFaceTessData_c* previousFace = nullptr;
    // Tells whether current still holds a face's own material, which must not carry over to a
    // later face that has none.
    bool previousHadOwn = false;
    for (std::size_t i = 0; i < body.GetSize(); ++i)
    {
        // An empty element converts the face before it once more, own properties included. A
        // skipped element leaves current and previousHadOwn as they were.
        const uoTempFaceTessData_c* face = EntryOrPrevious(body.GetAt(i), previousFace);
        if (face == nullptr)
            continue;

        if (componentWins)
        {
            // The face's own properties are not looked at.
        }
        else if (face->m_visualProperties != nullptr)
        {
            current = suGetMaterial(*face->m_visualProperties);
            currentProperties = face->m_visualProperties;
            previousHadOwn = true;
        }
        else if (previousHadOwn)
        {
            // Falls back to the body's material, or the part's if the body has none. For faces
            // with own, none, none the materials are the face's, the body's, the body's; the third
            // face finds current already right.
            current = bodyMaterial != nullptr ? bodyMaterial : partMaterial;
            currentProperties =
                body.m_visualProperties != nullptr ? body.m_visualProperties : partProperties;
            previousHadOwn = false;
        }
        // Assemblies count texture properties by their presence, parts by a path.
        const auto hasTexture = [&](const moVisualProperties_c* properties)
        {
            if (component == nullptr)
                return HasTexturePath(properties);
            return properties != nullptr && properties->GetTexture() != nullptr;
        };
        // The part's texture counts even when body or face properties replace its material. The
        // comparison saves asking the same properties twice.
        const bool textured = hasTexture(currentProperties) ||
                              (partProperties != currentProperties && hasTexture(partProperties));
        ConvertFace(*face, node, current, textured, component);
    }
}

// Builds one scene object under the body's node. A face without whole strips still gets its object
// and geometry, with empty tables.
void CPonderaDoc::ConvertFace(const uoTempFaceTessData_c& face, CQuorinTransformNode* parent,
                              CQuorinMaterial* material, bool textured, const Component* component)
{
    const uoFaceMeshData& mesh = face.m_mesh;
    CQuorin3DObject* object = CQuorin3DObject::Create(m_document);
    CQuorinSceneNode::SetParent(object, parent);
    if (material != nullptr)
        object->SetMaterial(material);
    if (component != nullptr)
    {
        // The scene takes the values column by column, so the row-major form handed over
        // row by row arrives transposed: the form that places column points.
        CQuorinTransform* transform = CQuorinTransform::Create(m_document);
        CQuorinSceneNode::SetTransform(transform, object);
        std::array<double, 16> values{};
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c)
                values[4 * r + c] = component->placement[r][c];
        transform->SetMatrix(values.data());
    }

    CQuorinGeometry* geometry = CQuorinGeometry::Create(m_document);
    object->SetGeometry(geometry);
    CQuorinVerticiesTable* vertices = CQuorinVerticiesTable::Create(m_document);
    geometry->SetVerticiesTable(vertices);

    // Every index below rests on this check: the strips together stay within both positions and
    // normals, so 3 * k + 2 is in range for each k below vertexCount.
    const std::vector<std::int32_t> strips = WholeStrips(mesh);
    std::size_t vertexCount = 0;
    for (std::int32_t n : strips)
        vertexCount += static_cast<std::size_t>(n);

    // A part's values are turned into the scene's axes; a component's stay as read and
    // its placement carries them.
    const auto mapped = [&](const std::vector<float>& values, std::size_t k)
    {
        const suPoint3 p{static_cast<double>(values[3 * k]), static_cast<double>(values[3 * k + 1]),
                         static_cast<double>(values[3 * k + 2])};
        return component != nullptr ? p : m_globalTransform.Applied(p);
    };
    for (std::size_t k = 0; k < vertexCount; ++k)
    {
        const suPoint3 p = mapped(mesh.m_positions, k);
        vertices->AddVectorXYZ(p.x, p.y, p.z);
    }
    CQuorinVerticiesNormalsTable* normals = CQuorinVerticiesNormalsTable::Create(m_document);
    geometry->SetVerticiesNormalsTable(normals);
    for (std::size_t k = 0; k < vertexCount; ++k)
    {
        // Normals can take the same path as points because m_globalTransform is a rotation about
        // an axis through the origin; a shift in it would distort them.
        const suPoint3 n = mapped(mesh.m_normals, k);
        normals->AddVectorXYZ(n.x, n.y, n.z);
    }

    // A coordinate array shorter than the vertices gives no table rather than a partial one.
    const std::vector<float>& uv = mesh.m_textureCoordinates;
    // Ten vertices need 20 floats; 19 make 9 whole pairs, and no table is made.
    if (textured && !uv.empty() && uv.size() / 2 >= vertexCount)
    {
        CQuorinTextureCoordinatesTable* coordinates =
            CQuorinTextureCoordinatesTable::Create(m_document);
        object->SetTextureCoordinatesTable(coordinates);
        for (std::size_t k = 0; k < vertexCount; ++k)
            coordinates->AddCoordinate(static_cast<double>(uv[2 * k]),
                                       static_cast<double>(uv[2 * k + 1]));
    }

    CQuorinPolygonsTable* polygons = CQuorinPolygonsTable::Create(m_document);
    geometry->SetPolygonsTable(polygons);
    // Index of the strip's first vertex. The strips lie one after another in the vertex table, so
    // base grows by the full length even for a strip too short to give a triangle.
    int base = 0;
    for (std::int32_t n : strips)
    {
        // A strip of n vertices gives n - 2 triangles; lengths 0, 1 and 2 give none.
        for (int k = 0; k + 3 <= n; ++k)
        {
            const int i = base + 2 + k;
            // Odd triangles swap their last two corners, since the winding alternates along a
            // strip. Five vertices from base 0 give (0, 1, 2), (1, 3, 2) and (2, 3, 4), all facing
            // the same way.
            if (k % 2 == 0)
                polygons->AddTriangle(i - 2, i - 1, i, 0, 0, 0);
            else
                polygons->AddTriangle(i - 2, i, i - 1, 0, 0, 0);
        }
        base += n;
    }
}

// Reads a drawing to check and pass over its layout: header, views, sheets, then the models shown.
// Nothing is stored in the document, and an exception ends the walk and reaches the caller.
void CPonderaDoc::ReadDrawing(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    if (suReadInt32(ar) == 0)
        return;
    if (v >= kDrawingTransformsVersion)
    {
        SkipTransform(ar);
        SkipTransform(ar);
    }
    if (v >= kDrawingLineStylesVersion)
    {
        // Even a null object takes its two-byte tag, hence at least 2 bytes for each style.
        const std::int32_t styles = ReadCount(ar, 2);
        for (std::int32_t i = 0; i < styles; ++i)
            mfc::ReadObjectOf<moLineStyle_c>(ar);
    }
    if (v >= kLineFontManagerVersion)
        mfc::ReadObjectOf<uiLineFontMgr_c>(ar);
    if (v >= kDrawingLayersVersion)
        mfc::ReadObjectOf<uiLayerMgr_c>(ar);
    if (v >= kDrawingIntListVersion)
        SkipCountedInts(ar);

    const std::int32_t views = ReadCount(ar, 1);
    for (std::int32_t i = 0; i < views; ++i)
    {
        // A view lies here in place, without the class tag that ReadObjectOf expects, so it is
        // serialized directly.
        uiViewBucket_c view;
        view.Serialize(ar);
        if (v >= kViewDoublesVersion)
            SkipValues(ar, 2, 8);
        if (v >= kViewStringVersion)
            suReadString(ar);
        if (v >= kViewFirstIntVersion)
            suReadInt32(ar);
        if (v >= kViewSecondIntVersion)
            suReadInt32(ar);
        if (v >= kViewTransformVersion)
            SkipTransform(ar);
    }

    const std::int32_t sheets = ReadCount(ar, 1);
    for (std::int32_t i = 0; i < sheets; ++i)
        ReadDrawingEntry(ar, v);

    // Below version 1861 the flag is not in the stream; the version is tested first so that it is
    // not read there.
    if (v < kModelsVersion || suReadInt32(ar) == 0)
        return;
    // The model block holds one value or list per sheet, so the sheet count is needed again; a
    // negative one, which ran no sheets above, counts as 0.
    const std::int64_t w = std::max(sheets, 0);
    SkipValues(ar, w, 4);
    if (v >= kModelsSecondIntsVersion)
        SkipValues(ar, w, 4);
    if (v >= kModelsStringsVersion)
        for (std::int64_t i = 0; i < w; ++i)
            SkipCountedStrings(ar);
    if (v >= kModelsSecondStringsVersion)
        for (std::int64_t i = 0; i < w; ++i)
            SkipCountedStrings(ar);
    // At least 5 bytes for each model: the int32 kind and the length byte of its name.
    const std::int32_t models = ReadCount(ar, 5);
    for (std::int32_t i = 0; i < models; ++i)
    {
        const std::int32_t kind = suReadInt32(ar);
        suReadString(ar);
        // The short changed its place: from 2346 on it follows the string, in 2336 to 2345 it
        // follows the visual properties, and before that it is absent. No version reads it twice.
        if (v >= kModelShortVersion)
            suReadInt16(ar);
        suReadOptionalObArray(ar);
        mfc::ReadObjectOf<moVisualProperties_c>(ar);
        if (v >= kModelLateShortFrom && v < kModelShortVersion)
            suReadInt16(ar);
        if (kind != 0)
        {
            // A nonzero kind is followed by a part record, 0 by an array of assembly records. Both
            // are read in place into locals that are dropped.
            uoTempPartTessData_c part;
            part.Serialize(ar);
        }
        else
        {
            uoTempAssemblySHDDataArray_c records;
            records.Serialize(ar);
        }
    }
    if (v >= kModelsIntListsVersion)
        for (std::int64_t i = 0; i < w; ++i)
            SkipCountedInts(ar);
    if (v >= kModelsSecondIntListsVersion)
        for (std::int64_t i = 0; i < w; ++i)
            SkipCountedInts(ar);
}

// Passes over one sheet. The caller passes the version down, and the tests below stand in stream
// order, not in the order of their version numbers.
void CPonderaDoc::ReadDrawingEntry(mfc::CArchive& ar, std::uint32_t v)
{
    // Before 3946 the view is a tagged object, which may be null; from there on an int32 flag says
    // whether an untagged view follows.
    if (v < kFlaggedViewBucketVersion)
        mfc::ReadObjectOf<uiViewBucket_c>(ar);
    else if (suReadInt32(ar) != 0)
    {
        uiViewBucket_c view;
        view.Serialize(ar);
    }
    SkipTransform(ar);
    SkipTransform(ar);
    suReadInt32(ar);
    SkipValues(ar, 4, 8);
    if (v >= kSheetMoreDoublesVersion)
        SkipValues(ar, 4, 8);
    suReadInt32(ar);
    if (v >= kSheetThreeIntsVersion)
        SkipValues(ar, 3, 4);
    if (v >= kModelsVersion)
        SkipValues(ar, 2, 4);
    // Version 2605 has the array, 2606 to 2757 do not, 2758 has it again.
    if ((v >= kSheetArrayFromVersion && v < kSheetArrayGapFrom) || v >= kSheetArrayGapTo)
    {
        suObArray objects;
        objects.Serialize(ar);
    }
    if (v >= kSheetBoxVersion)
    {
        suReadDouble(ar);
        uoBoxData().Read(ar);
    }
    // The flag is read from version 1882 on, and the 24 bytes of the point follow only when it is
    // not 0.
    if (v >= kSheetPointVersion && suReadInt32(ar) != 0)
        SkipValues(ar, 1, kPointBytes);
    if (v >= kSheetPointsVersion)
        SkipCountedPoints(ar);
    if (v >= kSheetPointListsVersion)
    {
        // Each inner list begins with its own int32 count, so an empty one still takes 4 bytes.
        const std::int32_t lists = ReadCount(ar, 4);
        for (std::int32_t i = 0; i < lists; ++i)
            SkipCountedPoints(ar);
        SkipCountedPoints(ar); // vectors take the room of points
    }
    if (v >= kSheetTailVersion)
    {
        // The tail is 37 bytes: four doubles, one byte and an int32.
        SkipValues(ar, 4, 8);
        suReadByte(ar);
        suReadInt32(ar);
    }
    if (v >= kSheetIntAVersion)
        suReadInt32(ar);
    if (v >= kSheetIntBVersion)
        suReadInt32(ar);
    if (v >= kSheetIntCVersion)
        suReadInt32(ar);
    if (v >= kSheetRawTransformVersion)
        mgTransformData().ReadRaw(ar);
}
