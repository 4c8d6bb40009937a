#pragma once
// The Rhino reader: reads a 3DM model through our 3DM layer and turns every drawable object
// on a visible layer into 3D objects of a new scene document, with one camera per view.
#include "core/QuorinReader.h"
#include "core/QuorinString.h"
#include "platform/opennurbs/ONX_Model.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CQuorinDocument;
class CQuorinGeometry;
class CQuorinMaterial;
class CQuorinTextureCoordinatesTable;
class CQuorinTransform;
class ON_BrepFace;
class ON_Mesh;
class ON_Object;
class ON_Surface;

class CQuorinRhinoReader : public CQuorinReader
{
public:
    // Instance references nested deeper than this are not followed: a deeper chain is either
    // a cycle the audit missed or nothing a model draws.
    static constexpr int kMaxInstanceDepth = 64;

    // Surfaces (and untrimmed B-rep faces) are meshed as grids, one evaluation per vertex: a
    // surface whose grid has more vertices, or weighs more control points over all its
    // vertices, than one surface may is left out, and so is one that would take the file's
    // surfaces past the totals. A high-order surface of a few hundred kilobytes would
    // otherwise mesh for minutes.
    struct GridLimits
    {
        long long surfaceVertices;
        long long surfaceWork;
        long long fileVertices;
        long long fileWork;
    };
    static constexpr GridLimits kGridLimits = {1LL << 20, 1LL << 26, 1LL << 22, 1LL << 28};
    // Objects the conversion may visit, placements through blocks included: a model that
    // needs more is refused, even when most of them draw nothing.
    static constexpr long long kMaxVisitedObjects = 1LL << 24;

    CQuorinRhinoReader() = default;
    CQuorinRhinoReader(const CQuorinRhinoReader&) = delete;
    CQuorinRhinoReader& operator=(const CQuorinRhinoReader&) = delete;
    ~CQuorinRhinoReader() = default;

    // Reads the file (diagnostics on standard output) and converts it. Null, with the reason
    // (GetFailureReason), when no object could be read from the file, the model cannot be used
    // (its audit fails) or would not fit in memory; a file damaged part way converts what
    // could be read. Relative texture names are completed against the file's folder.
    CQuorinDocument* Import(CQuorinString path) override;

    // The model as read; tests fill it directly and call ConvertModel.
    ONX_Model& GetModel() { return m_model; }
    // Creates the result document and converts the model into it; the text log takes the
    // drop report. Null when the audit fails or the conversion is refused (GetRefusal). Texture
    // names are completed against the folder of the file last read (none: they stay as stored).
    CQuorinDocument* ConvertModel(ON_TextLog& log);

    // The grid limits in force: kGridLimits unless set otherwise (tests set small ones).
    void SetGridLimits(const GridLimits& limits) { m_gridLimits = limits; }

    CQuorinDocument* GetDocument() const { return m_document; }
    // The first problem the last Import's read met when it still gave a document: the file is
    // damaged and the document holds only what could be read of it. Empty for a whole file and
    // for an import that gave no document.
    const std::string& GetReadDamage() const { return m_readDamage; }
    // What the last conversion could not draw.
    int GetUnmeshedFaceCount() const { return m_unmeshedFaces; }
    int GetExtrusionCount() const { return m_extrusions; }
    int GetOversizedSurfaceCount() const { return m_oversizedSurfaces; }
    // Why the last conversion was refused (its document would not fit in the expansion
    // budget, or it visits too many objects); empty when it was not.
    const std::string& GetRefusal() const { return m_refusal; }
    // What the document of the last conversion was estimated to hold, in bytes.
    std::uint64_t GetPlannedBytes() const { return m_plannedBytes; }

private:
    // The same walk runs twice: first to plan (count what the document will hold and decide
    // which surfaces are meshed, creating nothing), then to convert.
    enum class Pass
    {
        Plan,
        Convert
    };
    // How a surface or untrimmed face is meshed as a grid, decided when planning.
    enum class GridChoice
    {
        Meshed,
        Oversized,
    };
    // The scene data made once for one source mesh and shared by all its placements.
    struct SharedMesh
    {
        CQuorinGeometry* geometry = nullptr;
        CQuorinTextureCoordinatesTable* coordinates = nullptr;
    };

    CQuorinDocument* Convert(ON_TextLog& log);
    bool Walk(Pass pass);
    void ConvertObject(int objectIndex, CQuorinTransform* parent, int depth);
    CQuorinMaterial* ConvertMaterial(const ON_Material& material, int layerIndex);
    CQuorinMaterial* MaterialOf(int objectIndex);
    void ConvertGeometry(int objectIndex, const ON_Object& geometry, CQuorinTransform* parent,
                         int depth);
    void ConvertInstance(const ON_InstanceRef& reference, CQuorinTransform* parent, int depth);
    void ConvertFace(int objectIndex, const ON_BrepFace& face, CQuorinTransform* parent);
    // A surface (or an untrimmed face's surface) as its grid; the key names the source.
    void ConvertGrid(int objectIndex, const void* key, const ON_Surface& surface,
                     CQuorinTransform* parent, bool face);
    GridChoice ChooseGrid(const ON_Surface& surface);
    // Places the mesh: planning counts it, converting makes a 3D object that shares the
    // mesh's scene data with its other placements.
    void PlaceMesh(int objectIndex, const void* key, const ON_Mesh& mesh, CQuorinTransform* parent);
    void PlaceShared(int objectIndex, const SharedMesh& shared, CQuorinTransform* parent);
    SharedMesh ConvertMesh(const ON_Mesh& mesh);
    // Counts a visit; false (and the walk stops) past the visit limit.
    bool Visit();
    // Adds to the planned bytes; false (and the walk stops) past the expansion budget.
    bool Plan(std::uint64_t bytes);
    void MakeCamera(const ON_Viewport& viewport);

    ONX_Model m_model;
    CQuorinDocument* m_document = nullptr;
    // The absolute folder of the file last read; empty before any.
    std::string m_modelFolder;
    std::string m_readDamage;
    std::map<CQuorinString, CQuorinMaterial*> m_materials;
    // The material of each object, made at its first placement.
    std::vector<CQuorinMaterial*> m_objectMaterials;
    // The member objects of each definition, as table positions; missing members left out.
    std::vector<std::vector<int>> m_definitionMembers;
    // Definitions on the current instance path, so that a definition placing itself is not
    // entered again.
    std::vector<int> m_definitionPath;

    Pass m_pass = Pass::Plan;
    bool m_stopped = false;
    long long m_visits = 0;
    std::uint64_t m_plannedBytes = 0;
    GridLimits m_gridLimits = kGridLimits;
    long long m_gridVertices = 0;
    long long m_gridWork = 0;
    std::string m_refusal;
    // Sources whose scene data is already counted (planning) or made (converting).
    std::unordered_map<const void*, SharedMesh> m_sharedMeshes;
    std::unordered_map<const void*, GridChoice> m_gridChoices;

    int m_unmeshedFaces = 0;
    int m_extrusions = 0;
    int m_oversizedSurfaces = 0;
};
