#pragma once
// The models our toolkit stand-in answers for, loaded from description files (JSON) named like
// model files: "bracket.prt", "drive.asm", with an optional version suffix ("bracket.prt.3").
//
//   part:     {"type": "part", "appearance": A, "texture_path": ["dir", ...],
//              "surfaces": [{"id": 1, "hidden": false, "appearance": A, "delay_ms": 0,
//                            "mesh": {"points": [[x, y, z]...], "normals": [...],
//                                     "uv": [[u, v]...], "triangles": [[a, b, c]...]}
//                            | "obj": "file.obj"
//                            | "cylinder": {"radius": r, "height": h}}]}
//   assembly: {"type": "assembly", "models": {"name": "path"},
//              "features": [{"id": 3, "type": 1000, "model": "name",
//                            "matrix": [[...4], [...4], [...4], [...4]],
//                            "visible": true, "hidden": false, "in_simprep": true}]}
//   drawing:  {"type": "drawing"} in a ".drw" file: nothing to tessellate or walk.
//   appearance A: {"ambient": a, "diffuse": d, "specular": s, "color": [r, g, b],
//                  "textures": {"color" | "decal" | "bump":
//                               {"name": "wood.TX3", "offset": [u, v], "angle": deg,
//                                "scale": [u, v], "flip": [fu, fv]}}}
//
// Matrices are the toolkit's: four rows, the translation in the fourth. A model name resolves
// in the file's "models" table, else to "<name>.prt" or "<name>.asm" beside the file; one model
// file is one model however often it is used.
#include "platform/protoolkit/ProToolkit.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace protoolkit
{

struct Texture
{
    std::string name;
    ProTexturePlacement placement{0, 0, 0, 1, 1, 0, 0};
};

struct Appearance
{
    double ambient = 0.3, diffuse = 0.7, specular = 0.2;
    std::array<double, 3> color{0.7, 0.7, 0.7};
    std::array<std::optional<Texture>, 3> textures; // colour, decal, bump
};

struct Mesh
{
    std::vector<double> points, normals; // three per vertex
    std::vector<float> uv;               // two per vertex, or none
    std::vector<int> triangles;          // three per triangle
};

struct Model;

struct Surface
{
    int id = 0;
    bool hidden = false;
    int delayMs = 0;
    std::optional<Appearance> appearance;
    bool cylinder = false;
    double radius = 0, height = 0;
    Mesh mesh;
    Model* owner = nullptr;
};

struct Feature
{
    int id = 0;
    int type = PRO_FEAT_COMPONENT;
    Model* model = nullptr; // null for features that place no model
    double matrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    bool visible = true;
    bool hidden = false;
    bool inSimprep = true;
};

struct Model
{
    std::string path;   // as loaded
    std::string folder; // where its file lies
    std::string name;   // the file name without extension or version
    int type = PRO_MDL_PART;
    std::optional<Appearance> appearance;
    std::vector<std::unique_ptr<Surface>> surfaces;
    std::vector<Feature> features;
    std::vector<std::string> texturePaths;
};

// The smallest n >= 3 with r (1 - cos(pi / n)) <= chord and 2 pi / n <= angle x pi, at most
// kMaxCylinderSegments; nothing when chord or angle is not a positive number.
constexpr int kMaxCylinderSegments = 4096;
std::optional<int> CylinderSegments(double radius, double chordHeight, double angleControl);
// The cylinder's mesh: 2 (n + 1) vertices (the seam doubled, uv (j / n, 0 or 1)), 2n triangles.
Mesh CylinderMesh(double radius, double height, int segments);

// The in-process session: every loaded model, the current one, and the folders searched for
// textures. The toolkit calls answer from the process-wide session.
class Session
{
public:
    // Loads a description and everything it places; the same file gives the same model. On a
    // fault nothing stays loaded, a line naming the file and the problem goes to standard error,
    // and the result is null.
    Model* Load(const std::string& path);
    void SetCurrent(Model* model) { m_current = model; }
    Model* Current() const { return m_current; }
    // Whether the handle is one of this session's models (or surfaces).
    bool Owns(const Model* model) const;
    bool Owns(const Surface* surface) const;
    std::string FindTexture(const std::string& name) const;
    size_t LoadedCount() const { return m_loadOrder.size(); }
    void Clear();

    // Buffers of the latest surface tessellation, valid until the next.
    Mesh lastTessellation;

private:
    std::map<std::string, std::unique_ptr<Model>> m_models;
    std::vector<Model*> m_loadOrder;
    Model* m_current = nullptr;
};

Session& CurrentSession();
// Resets the process-wide session (tests).
void ResetSession();

// Where ProTKPrintf writes (standard output by default) and what ProEngineerAbort does
// (abort the process by default); tests replace both. An empty function restores the default.
void SetConsole(std::function<void(const std::string&)> console);
void SetAbortHandler(std::function<void()> handler);

} // namespace protoolkit
