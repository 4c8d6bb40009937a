#pragma once
// Writes a scene document as a Wavefront OBJ file and its MTL material library, in the form
// the renderer imports: CR LF line ends, "%g" numbers with three-digit exponents, names one
// byte per character.
#include "core/QuorinBufferedOutputFile.h"
#include "core/QuorinString.h"
#include "core/QuorinWriter.h"

#include <string>

class CQuorinCollectedTables;
class CQuorinMaterial;
class CQuorinPolygon;

// The converters differ in how the writer names materials and writes texture lines; each
// converter fixes its setting.
enum class EQuorinObjWriterSetting
{
    // Unique material names; "map_Kd" with the completed path, '/' separators.
    SolidWorks,
    // Reference names; "map_Kd" with the completed path, '/' separators.
    SketchUp,
    // Reference names; "map_Kd" with the completed path. These converters wrote '\' on
    // Windows; '/' is what every platform accepts, so they write '/' as well.
    FbxCollada,
    // Reference names; "map_kd" with the texture's file name exactly as stored.
    Rhino,
};

class CQuorinObjWriter : public CQuorinWriter
{
public:
    explicit CQuorinObjWriter(
        EQuorinObjWriterSetting setting = EQuorinObjWriterSetting::SolidWorks);
    ~CQuorinObjWriter() override;

    // Fills in missing normals, then writes path (".obj" added when it has no extension) and
    // the MTL file beside it. False for no document, an empty path, a file that cannot be
    // opened (logged in "error_log.txt") or a failed write.
    bool Write(CQuorinDocument* document, CQuorinString path,
               const CQuorinTransform* root) override;

    EQuorinObjWriterSetting GetSetting() const { return m_setting; }
    bool GetCompleteTexturePaths() const { return m_completeTexturePaths; }
    // The path given to the last Write, as given.
    const CQuorinString& GetOutputPath() const { return m_outputPath; }

    // The unique name made for the material, else its reference name; empty for none.
    CQuorinString GetMaterialName(const CQuorinMaterial* material) const;

    // Opens both files and writes the OBJ header; on failure the reason goes to the log.
    bool OpenFiles(const CQuorinString& path);

private:
    void WriteMaterials(const CQuorinCollectedTables& tables);
    void WriteVertices(const CQuorinCollectedTables& tables);
    void WriteNormals(const CQuorinCollectedTables& tables);
    void WriteTextureCoordinates(const CQuorinCollectedTables& tables);
    void WriteFaces(const CQuorinCollectedTables& tables);
    // How one object's corners become file-wide indices; defined with the writer's source.
    struct FaceNumbering;
    // One "f" line; the corners in reverse order when the polygon does not face its normals.
    void WriteFace(const CQuorinPolygon& polygon, bool facing, const FaceNumbering& numbering);
    bool CloseFiles();
    // The error text goes to "error_log.txt" beside the output, else in the working folder.
    void LogError(const std::string& text) const;

    EQuorinObjWriterSetting m_setting;
    bool m_completeTexturePaths = true;
    CQuorinString m_outputPath;
    CQuorinString m_objPath;
    quorin::BufferedOutputFile m_obj;
    quorin::BufferedOutputFile m_mtl;
};
