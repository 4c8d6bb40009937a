#pragma once
// What one SketchUp import works with: the library objects of the model, the document being
// built and the material caches of the two walks.
#include "converters/sketchup/QuorinSketchUpBinding.h"
#include "core/QuorinString.h"

#include <map>
#include <set>
#include <string>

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
    // The document, or null with the reason (GetFailureReason), which is also appended to
    // "error_log.txt" in the working folder. A failed import discards its texture copies.
    CQuorinDocument* Import(const CQuorinString& path);
    // Whether the last import failed after the model was read (at the texture copies).
    bool FailedAfterReading() const { return m_failedAfterReading; }
    // Removes the texture copies of the last import that were not there before it.
    void DiscardTextureCopies();
    // Why the last Import gave no document, in plain words without the file's name: the
    // error's text (a library error keeps its code) and what the import was doing.
    const std::string& GetFailureReason() const { return m_failureReason; }

private:
    template <class T> using Ref = quorin::sketchup::CQuorinSkpRef<T>;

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
    // The name of the texture's copy in the texture folder, asked of the library once.
    const std::wstring& CopyNameOf(int handle);
    // Before the library writes the copies: refuses a copy that would replace the model and
    // notes the copies that will be new.
    void PlanTextureCopies(const CQuorinString& path);
    void NameTextures();
    void Clear();

    Ref<skp::SketchUpModel> m_model;
    Ref<skp::SketchUpTextureWriterEx> m_textureWriter;
    Ref<skp::SketchUpTextureWriterAux> m_textureWriterAux;
    CQuorinString m_textureFolder;
    CQuorinDocument* m_document = nullptr;
    std::map<CQuorinMaterial*, int> m_materialTextures;
    // Every texture the writer loaded (all of them are copied), with its copy's name.
    std::set<int> m_loadedTextures;
    std::map<int, std::wstring> m_copyNames;
    // Copies of the last import whose files were not there before it.
    std::set<std::string> m_newCopies;
    bool m_failedAfterReading = false;
    std::map<std::wstring, std::map<int, CQuorinMaterial*>> m_materialCache;
    bool m_firstPass = false;
    // What the import is doing, for the reason of a library error.
    std::string m_step;
    bool m_logsFailures = true;
    std::string m_failureReason;
};
