#pragma once
// The record that the Pro/ENGINEER importer and the plug-in keep for one export: paths, the
// three output streams, flags, tessellation settings, up axis, the running index bases and
// the writer's material caches. The importer has one process-wide instance; the plug-in keeps
// its own. The writer and the assembly walk take the instance and the build as values.
#include "platform/protoolkit/ProToolkit.h"
#include "support/ReplacingFile.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace proe
{

// The programs built from the shared source; they differ in details of the walk and the writer.
enum class ProeBuild
{
    Quillon4,
    Quillon3,
    Quillon2,
    Plugin,
};

// Texture slots of a material: colour texture, decal, bump map; kNoTextureSlot writes no
// texture line.
constexpr int kColorSlot = 0;
constexpr int kDecalSlot = 1;
constexpr int kBumpSlot = 2;
constexpr int kNoTextureSlot = 3;

// An appearance as the material cache keeps it: the six numbers and the three texture names.
struct CachedAppearance
{
    double ambient = 0, diffuse = 0, specular = 0;
    double rgb[3] = {0, 0, 0};
    std::string textures[3];
    std::string material; // "MTL_%d"
};

struct ImportState
{
    std::string programPath;
    std::string modelPath;
    std::wstring modelPathWide;
    std::string outputPath;
    std::string outputFolder; // converted textures go here; ends with its separator or is empty
    std::string mtlFileName;
    std::string installFolder;
    std::string startCommand;

    // The OBJ, MTL and log streams, each written under a private temporary name beside its
    // file and renamed into place only when the export ends well (the importer's log at every
    // end), so that a failed or cancelled export leaves an older output as it was. The writer
    // and the cancel step hold streamLock while they write or close them.
    support::ReplacingFile obj, mtl, log;
    // The TIFF copies of converted textures, whole under their temporary names: they belong to
    // the export as much as the OBJ and MTL files that name them, and take their places only
    // together with those (PutOutputsInPlace), so that a failed or cancelled export leaves an
    // older copy of the user's as it was.
    std::vector<std::unique_ptr<support::ReplacingFile>> textureCopies;
    std::mutex streamLock;

    bool logOn = true;
    std::atomic<bool> connected{false};
    std::atomic<bool> cancelled{false};

    double chordFactor = 0.1;
    double angleControl = 0.1;
    // The chord height handed to the tessellation, derived from the model's outline.
    double chordHeight = 0;
    int upAxis = 3; // 1..6: +X, -X, +Y, -Y, +Z, -Z
    int textureSlot = kNoTextureSlot;
    int vertexBase = 1;
    int textureBase = 1;
    int partNumber = 0;
    int partCounter = 0;
    int materialCounter = 1;

    // The model whose surfaces the writer is given.
    ProMdl model = nullptr;

    // Part numbers of the models met so far, the appearances written per part number and the
    // part numbers whose default material is written.
    std::map<ProMdl, int> partNumbers;
    std::map<int, std::vector<CachedAppearance>> materialCache;
    std::set<int> defaultMaterials;

    // The start of an export: caches cleared, index bases 1, part number 0, texture copies of
    // an earlier export discarded. The material and part counters go on counting.
    void StartExport();

    // Puts the OBJ file, the MTL file and the texture copies in place, all of them or none.
    // Null when all are in place; otherwise the file that failed (its error() says why), every
    // older file as it was and nothing of this export left. Where another thread may reach the
    // streams (the importer's cancel step), the caller holds streamLock.
    support::ReplacingFile* PutOutputsInPlace();
    // Drops the OBJ file, the MTL file and the texture copies that are not in place; older files
    // stay as they were. The caller holds streamLock as for PutOutputsInPlace.
    void DiscardOutputs();
};

// The importer's one instance.
ImportState& ImporterState();

// The chord height for a model's outline (two corners): the smallest extent x 0.005 x factor.
// A flat extent (0) does not count, since a chord height of 0 fails the tessellation; an
// outline flat in all three axes gives 0.
double ChordHeightFromOutline(const double outline[2][3], double factor);

} // namespace proe
