#pragma once
// The reader document of one import: the scene document it fills and the sketch pictures
// met while reading. The part reader turns a part's display lists into transform nodes
// (one per body) and 3D objects (one per face).
#include "readers/solidworks/records/mgTransformData.h"

#include <array>
#include <cstdint>
#include <list>

class CQuorinDocument;
class CQuorinMaterial;
class CQuorinTransformNode;
class moSketchBitmap_c;
class moVisualProperties_c;
class uoTempBodyTessData_c;
class uoTempFaceTessData_c;
class uoTempPartTessData_c;

namespace mfc
{
class CArchive;
}

class CPonderaDoc
{
public:
    CPonderaDoc() = default;
    CPonderaDoc(const CPonderaDoc&) = delete;
    CPonderaDoc& operator=(const CPonderaDoc&) = delete;
    virtual ~CPonderaDoc();

    // The 90-degree turn about the X axis from the stream's axes to the scene's:
    // (x, y, z) becomes (x, -z, y).
    static mgTransformData PartAxisChange();

    // Reads a part's display lists from an archive registered at the file version and
    // fills the result document. Archive exceptions of the header end the reading (the
    // caller handles them); those inside the part record keep what was read before them;
    // those after it are ignored.
    void ReadPart(mfc::CArchive& ar);
    // Reads an assembly's display lists: one component node per shaded record, holding a
    // body node per body and a placed 3D object per face. Errors of the header end the
    // reading; those inside the shaded records keep the components read before them.
    void ReadAssembly(mfc::CArchive& ar);
    // Reads a drawing's display lists through to stay in step; adds nothing to the
    // document. Archive exceptions reach the caller.
    void ReadDrawing(mfc::CArchive& ar);

    CQuorinDocument* GetResultDocument() const { return m_document; }
    void SetResultDocument(CQuorinDocument* document) { m_document = document; }
    const std::list<moSketchBitmap_c*>& GetSketchBitmaps() const { return m_sketchBitmaps; }

private:
    // What sets an assembly component apart from a part when its faces are converted.
    struct Component
    {
        CQuorinTransformNode* node = nullptr;
        const moVisualProperties_c* properties = nullptr;
        CQuorinMaterial* material = nullptr;
        // Row-major 4x4 placement of every face: the component's transform, then the
        // axis change.
        std::array<std::array<double, 4>, 4> placement{};
    };

    // Items before the tessellation (parts) or the shaded records (assemblies); false when
    // the stream says nothing more follows.
    bool ReadDisplayListHeader(mfc::CArchive& ar, std::uint32_t version, bool assembly);
    void ConvertPart(const uoTempPartTessData_c& part, Component* component);
    void ConvertBody(const uoTempBodyTessData_c& body, const moVisualProperties_c* partProperties,
                     CQuorinMaterial* partMaterial, const Component* component);
    void ConvertFace(const uoTempFaceTessData_c& face, CQuorinTransformNode* parent,
                     CQuorinMaterial* material, bool textured, const Component* component);
    void ReadDrawingEntry(mfc::CArchive& ar, std::uint32_t version);

    CQuorinDocument* m_document = nullptr;
    // Sketch pictures the reader owns; the import leaves the list empty.
    std::list<moSketchBitmap_c*> m_sketchBitmaps;
    mgTransformData m_globalTransform;
};
