#pragma once
// The reader document of one import: the scene document it fills and the sketch pictures
// met while reading. OpenDisplayLists runs one file from the compound file to the filled
// document; the part reader turns a part's display lists into transform nodes (one per body)
// and 3D objects (one per face).
#include "readers/solidworks/records/mgTransformData.h"
#include "readers/solidworks/records/moSketchBitmap.h"

#include "platform/mfc/Collections.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CQuorinDocument;
class CQuorinMaterial;
class CQuorinTransformNode;
class moVisualProperties_c;
class suStorageFile_c;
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

    // Which reader a file's name asks for.
    enum class ModelKind
    {
        Unknown,
        Part, // parts, part templates and library feature parts
        Assembly,
        Drawing,
    };
    // Decided by the path's last 7 and last 4 characters in ASCII lower case (a shorter path
    // compares all it has): ".sldprt", ".prtdot", ".prt", ".sldlfp", ".lfp" are parts,
    // ".sldasm", ".asmdot", ".asm" assemblies, ".slddrw", ".drwdot", ".drw" drawings.
    static ModelKind ModelKindOf(const std::wstring& path);

    // Reads one file into a new current document, made in the process's documents container
    // after the reader's per-file state is reset. 1 when a part, assembly or drawing was
    // read; 0 when the file is no compound file, fails the version rule, has no display
    // lists, has an unknown ending or an archive exception ends the reading. The result
    // document is set in every case and keeps what was read before a failure.
    int OpenDisplayLists(const std::wstring& path);
    // Why the last OpenDisplayLists gave 0, in plain words without the file's name.
    const std::string& GetFailureReason() const { return m_failureReason; }

    // Reads a model's display lists from an archive at the file version (registered for the
    // length of the reading). False when an archive exception ended the reading; the
    // document keeps what was read before it.
    bool ReadDisplayLists(mfc::CArchive& ar, std::uint32_t version, ModelKind kind);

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

    // Sketch pictures whose bytes are loaded from the file after a part is read. The reader
    // document owns the records; their data records must live until the display lists are
    // read, when the pass takes their stream names.
    void AddSketchBitmap(std::unique_ptr<moSketchBitmap_c> bitmap);
    const std::list<std::unique_ptr<moSketchBitmap_c>>& GetSketchBitmaps() const
    {
        return m_sketchBitmaps;
    }
    // The picture loaded for each record of the list, in list order; empty for a record
    // without a stream name or whose stream could not be read.
    const std::vector<mfc::CByteArray>& GetSketchPictures() const { return m_sketchPictures; }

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
    // The stream name of every sketch picture in list order (empty where none is named).
    std::vector<std::wstring> SketchPictureStreams() const;
    // Loads the picture bytes from each named stream of the file.
    void LoadSketchPictures(suStorageFile_c& storage, const std::vector<std::wstring>& names);

    CQuorinDocument* m_document = nullptr;
    std::string m_failureReason;
    // Sketch pictures the reader owns; the import leaves the list empty.
    std::list<std::unique_ptr<moSketchBitmap_c>> m_sketchBitmaps;
    std::vector<mfc::CByteArray> m_sketchPictures;
    mgTransformData m_globalTransform;
};
