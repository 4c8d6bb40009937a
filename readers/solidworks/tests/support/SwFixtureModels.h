#pragma once
// The models behind the committed SolidWorks fixtures (tests/data/make_models.sh): each
// model's display-list stream as the builder writes it from the model's description. The
// tests work their expected OBJ and MTL output out from the same descriptions, by hand.
#include <cstdint>
#include <string>
#include <vector>

namespace swtest
{

enum class FixtureKind : std::uint8_t
{
    Part = 0,
    Assembly = 1,
    Drawing = 2,
};

struct FixtureModel
{
    std::string name; // the stream file that make_models.sh packs: <name>.stream
    FixtureKind kind;
    std::uint32_t version; // the file version the stream is written for
    std::vector<std::uint8_t> stream;
};

// The small part at 4100:
// - part properties "Steel": colour 0x3366CC, diffuse 1, specular 0.5;
// - body 1, properties "Green Paint": colour 0x00FF00, diffuse 0.5, specular 1;
//   - face 1a without properties: one strip of 4 at (0,0,2) (1,0,2) (0,1,2) (1,1,2), every
//     normal (0,0,-1), against the strip's winding;
//   - face 1b, properties "Wood": colour 0x336699, diffuse 1, specular 0.25, texture
//     "C:\maps\oak.png" with scales 20 and 5 (stored ten times larger) turned 30 degrees;
//     one strip of 3 at (0,0,0) (2,0,0) (0,2,0), normals (0,0,1), uv (0,0) (1,0) (0,1);
// - body 2 without properties:
//   - face 2a without properties: strips of 2 and 4 at (5,0,0) (6,0,0) | (5,0,1) (6,0,1)
//     (5,1,1) (6,1,1), every normal (0,0,0).
FixtureModel SmallPart();

// The assembly at 3600 (triangles at (0,0,0) (1,0,0) (0,1,0), normals (0,0,1)):
// - component 1: part record R (one face, properties "Red": 0x0000FF), moved by (0,0,5);
// - component 2: R again by back-reference, rows (0,1,0) (-1,0,0) (0,0,1) and moved by
//   (10,0,0), component properties "Blue": 0xFF0000 over the face's red;
// - component 3: hidden, its own part record (one face, properties "Green": 0x00FF00).
FixtureModel Assembly();

// The drawing at 4100: two line styles, a layer manager with two layers, view buckets on two
// sheets, and as models a part and an assembly of one face each.
FixtureModel Drawing();

// An old part at 1500 (its file has only the model stamp): part properties "Yellow"
// (0x00FFFF); one face, one strip of 3 at (1,0,0) (0,1,0) (0,0,1), normals (1,0,0).
FixtureModel OldPart();

std::vector<FixtureModel> FixtureModels();

} // namespace swtest
