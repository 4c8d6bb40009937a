#pragma once
// What one SketchUp import works with: the library objects of the model, the document being
// built and the material caches of the two walks.
#include "converters/sketchup/QuorinSketchUpBinding.h"
#include "core/QuorinString.h"
#include "support/ReplacingFile.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class CQuorin3DObject;
class CQuorinDocument;
class CQuorinMaterial;
class CQuorinSceneNode;

class CQuorinSketchUpReaderState
{
public:
    void SetTextureFolder(const CQuorinString& folder) { m_textureFolder = folder; }
    const CQuorinString& GetTextureFolder() const { return m_textureFolder; }
    // Whether a failed import appends its line to the log in the working folder (on by
    // default); a caller that writes the same line to that very log turns it off.
    void SetLogsFailures(bool logs) { m_logsFailures = logs; }
    // Off (the default): an import puts its texture copies in place itself. On: they wait under
    // temporary names for the caller, who takes them (TakeTextureCopies) and puts them in place
    // with its own output, then ends with KeepTextureCopies or DiscardTextureCopies.
    void SetHandsOverTextureCopies(bool handsOver) { m_handsOverCopies = handsOver; }
    // The document, or null with the reason (GetFailureReason), which is also appended to
    // "error_log.txt" in the working folder. A failed import discards its texture copies.
    CQuorinDocument* Import(const CQuorinString& path);
    // Whether the last import failed after the model was read (at the texture copies).
    bool FailedAfterReading() const { return m_failedAfterReading; }
    // The copies of the last import, complete under temporary names, with their targets.
    std::vector<support::Placement> TakeTextureCopies();
    // After a failed conversion: removes the copies still under their temporary names, the
    // private folders they were written in and the folders this run made, once empty.
    void DiscardTextureCopies();
    // After a successful one: removes the private folders (empty by then); the folders made
    // stay.
    void KeepTextureCopies();
    // Why the last Import gave no document, in plain words without the file's name: the
    // error's text (a library error keeps its code) and what the import was doing.
    const std::string& GetFailureReason() const { return m_failureReason; }

private:
    template <class T> using Ref = quorin::sketchup::CQuorinSkpRef<T>;

    // The element a texture was first loaded for, so that another texture writer can load it
    // again: a face's side, a group or a component instance.
    struct TextureSource
    {
        Ref<skp::SketchUpFace> face;
        int side = 0;
        Ref<skp::SketchUpGroup> group;
        Ref<skp::SketchUpComponentInstance> instance;
    };

    CQuorinDocument* ImportModel(const CQuorinString& path);
    // Appends the failure line to the log in the working folder, unless that log is the input.
    void LogFailure(const CQuorinString& path) const;
    void ConvertCamera();
    void Walk(skp::SketchUpEntities* entities, CQuorinSceneNode* parent,
              skp::SketchUpMaterial* material, int handle);
    void WalkFaces(skp::SketchUpEntities* entities, CQuorinSceneNode* parent,
                   skp::SketchUpMaterial* material, int handle);
    // Groups (instance false) or component instances (true).
    void WalkElements(skp::SketchUpEntities* entities, CQuorinSceneNode* parent,
                      skp::SketchUpMaterial* material, int handle, bool instances);
    void ConvertFace(skp::SketchUpFace* face, skp::SketchUpMaterial* material, int handle,
                     CQuorin3DObject* object);
    CQuorin3DObject* CreateFaceGroupObject(CQuorinMaterial* material, CQuorinSceneNode* parent);
    CQuorinMaterial* ConvertMaterial(skp::SketchUpMaterial* material, int handle);
    // The name the library gives the texture's copy, asked of the library once.
    const std::wstring& CopyNameOf(int handle);
    // Before anything is written: names every copy (textures whose copy names agree get
    // their own), and refuses a copy that would replace the model, an image the run reads or
    // something that is no file.
    void PlanTextureCopies(const CQuorinString& path);
    // Makes the texture folder and its missing parents, and the private folders the library
    // writes the copies into; raises when there are copies and it cannot.
    void MakeTextureFolder();
    // Has the library write every copy under a private name (m_copies).
    void WriteTextureCopies();
    void NameTextures();
    // Removes the private folders with whatever is left in them.
    void RemoveStagingFolders();
    void Clear();

    Ref<skp::SketchUpModel> m_model;
    Ref<skp::SketchUpApplication> m_application;
    Ref<skp::SketchUpTextureWriterEx> m_textureWriter;
    Ref<skp::SketchUpTextureWriterAux> m_textureWriterAux;
    CQuorinString m_textureFolder;
    CQuorinDocument* m_document = nullptr;
    std::map<CQuorinMaterial*, int> m_materialTextures;
    // Every texture the writer loaded (all of them are copied), with the library's name for
    // its copy, the name it gets in the texture folder and where it was loaded.
    std::set<int> m_loadedTextures;
    std::map<int, std::wstring> m_copyNames;
    std::map<int, std::wstring> m_targetNames;
    std::map<int, TextureSource> m_textureSources;
    // The image file each texture is read from, where the library names one.
    std::map<int, std::string> m_imagePaths;
    // The textures each texture writer copies: the import's own writer those whose names are
    // unique; one more writer per texture of a name that several share.
    std::vector<std::vector<int>> m_rounds;
    // The copies under their private names, the private folders (one per writer) and the
    // folders this import made (deepest first).
    std::vector<support::Placement> m_copies;
    std::vector<std::string> m_stagingFolders;
    std::vector<std::string> m_madeFolders;
    bool m_failedAfterReading = false;
    bool m_handsOverCopies = false;
    std::map<std::wstring, std::map<int, CQuorinMaterial*>> m_materialCache;
    bool m_firstPass = false;
    // Polygons left out of the meshes: of fewer than three corners, or with a corner that
    // names no point of its face.
    int m_shortPolygons = 0;
    int m_strayPolygons = 0;
    // What the import is doing, for the reason of a library error.
    std::string m_step;
    bool m_logsFailures = true;
    std::string m_failureReason;
};
