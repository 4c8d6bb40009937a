#pragma once
// The Rhino reader: reads a 3DM model through our 3DM layer and turns every drawable object
// on a visible layer into 3D objects of a new scene document, with one camera per view.
#include "core/QuorinReader.h"
#include "core/QuorinString.h"
#include "platform/opennurbs/ONX_Model.h"

#include <map>
#include <string>

class CQuorinDocument;
class CQuorinMaterial;
class CQuorinTransform;
class ON_Mesh;
class ON_Object;

class CQuorinRhinoReader : public CQuorinReader
{
public:
    // Instance references nested deeper than this are not followed: a deeper chain is either
    // a cycle the audit missed or nothing a model draws.
    static constexpr int kMaxInstanceDepth = 64;

    CQuorinRhinoReader() = default;
    CQuorinRhinoReader(const CQuorinRhinoReader&) = delete;
    CQuorinRhinoReader& operator=(const CQuorinRhinoReader&) = delete;
    ~CQuorinRhinoReader() = default;

    // Reads the file (diagnostics on standard output) and converts it. Null, with the reason
    // (GetFailureReason), when no object could be read from the file or the model cannot be
    // used (its audit fails); a file damaged part way converts what could be read. Relative
    // texture names are completed against the file's folder.
    CQuorinDocument* Import(CQuorinString path) override;

    // The model as read; tests fill it directly and call ConvertModel.
    ONX_Model& GetModel() { return m_model; }
    // Creates the result document and converts the model into it; the text log takes the
    // drop report. Texture names are completed against the folder of the file last read
    // (none: they stay as stored).
    CQuorinDocument* ConvertModel(ON_TextLog& log);

    CQuorinDocument* GetDocument() const { return m_document; }
    // What the last conversion could not draw.
    int GetUnmeshedFaceCount() const { return m_unmeshedFaces; }
    int GetExtrusionCount() const { return m_extrusions; }

private:
    CQuorinDocument* Convert(ON_TextLog& log);
    void ConvertObject(const ONX_Model_Object& object, CQuorinTransform* parent, int depth);
    CQuorinMaterial* ConvertMaterial(const ON_Material& material, int layerIndex);
    void ConvertGeometry(CQuorinMaterial* material, const ON_Object& geometry,
                         CQuorinTransform* parent, int depth);
    void ConvertInstance(CQuorinMaterial* material, const ON_InstanceRef& reference,
                         CQuorinTransform* parent, int depth);
    void ConvertMesh(const ON_Mesh& mesh, CQuorinMaterial* material, CQuorinTransform* parent);
    void MakeCamera(const ON_Viewport& viewport);

    ONX_Model m_model;
    CQuorinDocument* m_document = nullptr;
    // The absolute folder of the file last read; empty before any.
    std::string m_modelFolder;
    std::map<CQuorinString, CQuorinMaterial*> m_materials;
    // Definitions on the current instance path, so that a definition placing itself is not
    // entered again.
    std::vector<int> m_definitionPath;
    int m_unmeshedFaces = 0;
    int m_extrusions = 0;
};
