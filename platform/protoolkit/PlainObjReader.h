#pragma once
// OBJ surface files read in one pass over their text. Tessellations are handed to us as plain
// triangle files (v, vn, vt and three-corner f lines); those are read here directly, to the bit
// as tinyobjloader reads them: its own decimal arithmetic (not a correctly rounded conversion),
// its single precision, its relative indices. Anything else (polygons, lines, numbers it would
// read only in part) is left to tinyobjloader itself, so that a model reads the same either way.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protoolkit
{

// One triangle corner: indices from 0 into the lists below, -1 where the corner gives none.
// Indices are as the file gives them and may lie outside the lists.
struct ObjCorner
{
    int position = -1;
    int normal = -1;
    int uv = -1;
};

struct ObjTriangles
{
    std::vector<float> positions;   // three per "v" line
    std::vector<float> normals;     // three per "vn" line
    std::vector<float> uv;          // two per "vt" line
    std::vector<ObjCorner> corners; // three per triangle, in file order
};

// The text's triangles when it holds nothing but blank and comment lines, "v", "vn", "vt",
// three-corner "f" lines and the names and settings that do not change them ("g", "o", "s",
// "usemtl", "mtllib"); nothing otherwise.
std::optional<ObjTriangles> ReadPlainObj(std::string_view text);

// The file's triangles, read directly when it is plain and by tinyobjloader otherwise; false
// with tinyobjloader's reason (empty when it gives none) when the file cannot be read.
bool ReadObjTriangles(const std::string& path, ObjTriangles& triangles, std::string& error);

} // namespace protoolkit
