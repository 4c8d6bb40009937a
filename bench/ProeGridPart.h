#pragma once
// The 1000 x 1000 textured grid of the writer benchmarks (about two million triangles) as a
// part of the Pro/ENGINEER toolkit stand-in: 100 surfaces, each a strip of grid rows in an OBJ
// file, under one textured appearance.
#include "support/NumberText.h"
#include "support/TempFolder.h"

#include <fstream>
#include <string>

namespace proe_grid_bench
{

constexpr int kSide = 1000; // as the writer benchmarks' grid (WriterGrid.h)

constexpr int kSurfaces = 100;

// One strip of grid rows [first, last] as an OBJ file with texture coordinates and normals.
inline void WriteStrip(const std::string& path, int first, int last)
{
    std::string text = "vn 0 0 1\n";
    for (int row = first; row <= last; ++row)
        for (int column = 0; column < kSide; ++column)
        {
            text += "v ";
            support::append_g(text, column * 0.013, 9);
            text += ' ';
            support::append_g(text, row * 0.017, 9);
            text += ' ';
            support::append_g(text, (row * column % 97) * 0.001, 9);
            text += "\nvt ";
            support::append_g(text, column / double(kSide - 1), 9);
            text += ' ';
            support::append_g(text, row / double(kSide - 1), 9);
            text += '\n';
        }
    auto at = [&](int row, int column)
    { return std::to_string((row - first) * kSide + column + 1); };
    auto corner = [&](int row, int column)
    {
        const std::string i = at(row, column);
        return i + "/" + i + "/1";
    };
    for (int row = first; row < last; ++row)
        for (int column = 0; column + 1 < kSide; ++column)
        {
            text += "f " + corner(row, column) + " " + corner(row, column + 1) + " " +
                    corner(row + 1, column + 1) + "\n";
            text += "f " + corner(row, column) + " " + corner(row + 1, column + 1) + " " +
                    corner(row + 1, column) + "\n";
        }
    std::ofstream(path) << text;
}

// Writes the strips and "grid.prt" into the folder; returns the part's path.
inline std::string WriteGridPart(const support::TempFolder& folder)
{
    std::string description =
        R"({"type": "part", "appearance": {"ambient": 0.2, "diffuse": 0.8, "specular": 0.1,
            "color": [1, 1, 1], "textures": {"color": {"name": "grid.png"}}}, "surfaces": [)";
    for (int k = 0; k < kSurfaces; ++k)
    {
        const int first = k * (kSide - 1) / kSurfaces, last = (k + 1) * (kSide - 1) / kSurfaces;
        const std::string name = "strip" + std::to_string(k) + ".obj";
        WriteStrip(folder.pathOf(name), first, last);
        description += (k ? ", " : "") + std::string("{\"id\": ") + std::to_string(k + 1) +
                       ", \"obj\": \"" + folder.pathOf(name) + "\"}";
    }
    std::ofstream(folder.pathOf("grid.prt")) << description << "]}";
    return folder.pathOf("grid.prt");
}

} // namespace proe_grid_bench
