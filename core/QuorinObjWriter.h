#pragma once
// Writes a scene document as a Wavefront OBJ file and its MTL material library, in the form
// the renderer imports: CR LF line ends, "%g" numbers with three-digit exponents, names one
// byte per character.
#include "core/QuorinString.h"
#include "core/QuorinWriter.h"
#include "support/BufferedOutputFile.h"
#include "support/ReplacingFile.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CQuorinCollectedTables;
class CQuorinMaterial;

namespace quorin
{
class ObjBodyLines;
}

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
    // Reference names; "map_kd" with the texture's file name as stored, not completed by
    // its base folder; '/' separators like the others.
    Rhino,
};

class CQuorinObjWriter : public CQuorinWriter
{
public:
    explicit CQuorinObjWriter(
        EQuorinObjWriterSetting setting = EQuorinObjWriterSetting::SolidWorks);
    ~CQuorinObjWriter() override;

    // Fills in missing normals, then writes path (".obj" added when it has no extension) and
    // the MTL file beside it. Both are written under private temporary names and renamed into
    // place only when both are complete, so a caller finds a whole output or none, and an
    // older output of that name stays as it was when writing fails. False for no document,
    // an empty path, a file that cannot be opened or a failed write (logged in
    // "error_log.txt"). No infinity or NaN is written: an object whose positions or texture
    // coordinates hold one is left out, a normal that is one is written as the zero normal,
    // and a material's is written as a fresh material's; what is left out or replaced is said
    // on standard error and in the log.
    bool Write(CQuorinDocument* document, CQuorinString path,
               const CQuorinTransform* root) override;

    EQuorinObjWriterSetting GetSetting() const { return m_setting; }
    // The threads that work on the OBJ file's lines: the calling thread, which writes them,
    // and count - 1 that format them. 0 (the default) means one per processor this process may
    // run on. The output is the same for every count.
    void SetThreadCount(int count) { m_threadCount = count; }
    int GetThreadCount() const { return m_threadCount; }
    // The path given to the last Write, as given.
    const CQuorinString& GetOutputPath() const { return m_outputPath; }

    // Takes the writer's error texts in place of "error_log.txt": a converter that reports
    // every failure of a conversion in one form sets it. Empty: the log as described below.
    using ErrorReporter = std::function<void(const std::string& text)>;
    void SetErrorReporter(ErrorReporter reporter) { m_errorReporter = std::move(reporter); }
    // Takes the texts on an output that differs from its document (an object or a colour left
    // out) in place of standard error and "error_log.txt": a converter that writes its log only
    // once the run is over (it may take back the folder the log would be in) sets it. Empty:
    // standard error, and the log as for errors.
    void SetWarningReporter(ErrorReporter reporter) { m_warningReporter = std::move(reporter); }

    // Files made for the next Write under temporary names (texture copies that its MTL lines
    // name), put in place together with the OBJ and MTL files, after them, or removed with them
    // when the Write fails. Write takes them over, whatever it gives.
    void SetCompanionFiles(std::vector<support::Placement> files)
    {
        m_companions = std::move(files);
    }

    // The unique name made for the material, else its reference name; empty for none.
    CQuorinString GetMaterialName(const CQuorinMaterial* material) const;

private:
    // Works out the OBJ and MTL paths of an output path, once per Write.
    void SetOutputPaths(const CQuorinString& path);
    // Opens both temporaries and writes the OBJ header; on failure the reason goes to the log.
    bool OpenFiles();
    // Material numbers no MTL line can hold are written as a fresh material's, and said.
    void WriteMaterials(const CQuorinCollectedTables& tables);
    // Marks the objects whose positions or texture coordinates hold a number no OBJ line can
    // (an infinity or a NaN, after placement); they are left out, and each is said.
    void LeaveOutUnwritableObjects(const CQuorinCollectedTables& tables,
                                   const quorin::ObjBodyLines& body);
    // The OBJ lines in file order: positions, normals and texture coordinates of every
    // object, then each object's faces after its "usemtl" line.
    void WriteVertices(const CQuorinCollectedTables& tables, quorin::ObjBodyLines& body) const;
    void WriteNormals(const CQuorinCollectedTables& tables, quorin::ObjBodyLines& body) const;
    void WriteTextureCoordinates(const CQuorinCollectedTables& tables,
                                 quorin::ObjBodyLines& body) const;
    void WriteFaces(const CQuorinCollectedTables& tables, quorin::ObjBodyLines& body) const;
    // Closes both temporaries and renames them into place; false (logged) on any failure.
    bool FinishFiles();
    // Closes both temporaries unfinished and removes them.
    void DiscardFiles();
    // The error text goes to the reporter when there is one, else as a line appended to
    // "error_log.txt" beside the output, else in the working folder.
    void LogError(const std::string& text) const;
    // A written output that differs from its document: standard error, and a line appended to
    // "error_log.txt" as for errors.
    void Warn(const std::string& text) const;
    // The text, then the path and the system's reason, on one line.
    void LogError(const std::string& text, const CQuorinString& path, const char* reason) const;

    EQuorinObjWriterSetting m_setting;
    ErrorReporter m_errorReporter;
    ErrorReporter m_warningReporter;
    int m_threadCount = 0;
    CQuorinString m_outputPath;
    CQuorinString m_objPath;
    CQuorinString m_mtlPath;
    std::string m_objTemporary;
    std::string m_mtlTemporary;
    support::BufferedOutputFile m_obj;
    support::BufferedOutputFile m_mtl;
    std::vector<support::Placement> m_companions;
    // Per collected object of the current Write: left out of the OBJ file.
    std::vector<bool> m_leftOut;
};
