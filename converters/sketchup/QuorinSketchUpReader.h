#pragma once
// The SketchUp reader: opens a model through SketchUp's reader library and builds a scene
// document of its camera, faces, groups, component instances and materials; the library
// writes the textures into the texture folder.
#include "core/QuorinReader.h"

#include <memory>

class CQuorinDocument;
class CQuorinSketchUpReaderState;

class CQuorinSketchUpReader : public CQuorinReader
{
public:
    CQuorinSketchUpReader();
    CQuorinSketchUpReader(const CQuorinSketchUpReader&) = delete;
    CQuorinSketchUpReader& operator=(const CQuorinSketchUpReader&) = delete;
    ~CQuorinSketchUpReader();

    // The folder the textures go to and texture file names are built with; set before Import.
    void SetTextureFolder(const CQuorinString& folder);
    // Whether a failed import appends its line to "error_log.txt" in the working folder (on
    // by default); a converter that writes the same line to that very log turns it off.
    void SetLogsFailures(bool logs);
    // The document, or null on failure, with the reason in GetFailureReason and as a line
    // appended to "error_log.txt" in the working folder; null as well without a state. A
    // failed import leaves no texture copy that it made new.
    CQuorinDocument* Import(CQuorinString path) override;
    // Whether the last import failed after it had read the model: at the texture copies, one
    // that could not be written or one that would replace the model itself. Such a failure
    // is one to convert, not to read.
    bool FailedAfterReading() const;
    // Removes the texture copies that the last import made new (files that were not there
    // before it); files that were there stay, even where a copy replaced them. For a caller
    // whose conversion fails after the import.
    void DiscardTextureCopies();

private:
    std::unique_ptr<CQuorinSketchUpReaderState> m_state;
};

namespace quorin::sketchup
{
// The texture folder of an output path: its folder (with '/' separators) followed by the
// output's base name and "_Textures/".
CQuorinString TextureFolderFor(const CQuorinString& outputPath);
// The name under which the library writes a texture into the texture folder, given the file
// name it reports for it, and so the name the MTL line gives it: the text after the last '\'
// or '/', every control character made '_' (no MTL line holds one), a "tga" extension made
// "png".
CQuorinString TextureCopyName(const CQuorinString& libraryFileName);
} // namespace quorin::sketchup
