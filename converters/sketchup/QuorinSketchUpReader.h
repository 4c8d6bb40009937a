#pragma once
// The SketchUp reader: opens a model through SketchUp's reader library and builds a scene
// document of its camera, faces, groups, component instances and materials; the library
// writes the textures into the texture folder.
#include "core/QuorinReader.h"
#include "support/ReplacingFile.h"

#include <memory>
#include <vector>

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
    // failed import leaves the texture folder as it was, and no folder that it made.
    CQuorinDocument* Import(CQuorinString path) override;
    // Off (the default): an import puts its texture copies in place itself, all or none. On:
    // they wait, complete, under temporary names, for the caller to take them
    // (TakeTextureCopies) and put them in place together with its own output, then to end
    // with KeepTextureCopies or DiscardTextureCopies.
    void SetHandsOverTextureCopies(bool handsOver);
    // Whether the last import failed after it had read the model: at the texture copies, one
    // that could not be written or one that would replace the model itself. Such a failure
    // is one to convert, not to read.
    bool FailedAfterReading() const;
    // The texture copies of the last import, under their temporary names, with their targets
    // in the texture folder; they are the caller's to put in place or remove.
    std::vector<support::Placement> TakeTextureCopies();
    // For a caller whose conversion fails after the import: removes the copies not yet taken,
    // the private folders they were written in and the folders the import made (the texture
    // folder and its missing parents) once they are empty. What was in the texture folder
    // before stays as it was.
    void DiscardTextureCopies();
    // For a caller whose conversion succeeded: removes the private folders; the copies and the
    // folders made stay.
    void KeepTextureCopies();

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
