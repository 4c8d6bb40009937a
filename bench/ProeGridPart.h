#pragma once
// The 1000 x 1000 textured grid of the writer benchmarks (about two million triangles) as a
// part of the Pro/ENGINEER toolkit stand-in: 100 surfaces, each a strip of grid rows in an OBJ
// file, under one textured appearance.
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/ProToolkit.h"
#include "proe/common/SurfaceWriter.h"
#include "support/NumberText.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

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

// The grid part's description, written once per program.
inline const std::string& GridPartPath()
{
    static support::TempFolder folder("quorin-proe-bench-models-");
    static const std::string path = WriteGridPart(folder);
    return path;
}

// The grid part in the in-process session (loaded again after a reset of the session).
inline ProMdl LoadedGridPart()
{
    static ProMdl part = nullptr;
    if (!part || protoolkit::CurrentSession().LoadedCount() == 0)
    {
        const std::string& path = GridPartPath();
        if (ProMdlLoad(std::wstring(path.begin(), path.end()).c_str(), -1, 0, &part) !=
            PRO_TK_NO_ERROR)
            part = nullptr;
    }
    return part;
}

// The surface writer on every surface of the grid part, once per iteration.
inline void WriteGridWithSurfaceWriter(benchmark::State& state)
{
    const ProMdl part = LoadedGridPart();
    if (!part)
    {
        state.SkipWithError("cannot load the grid part");
        return;
    }
    ProSurfaceTessellationData* surfaces = nullptr;
    ProPartTessellate(part, 0.1, 0.2, 1, &surfaces);
    int count = 0;
    ProArraySizeGet(surfaces, &count);
    support::TempFolder folder("quorin-proe-bench-");
    for (auto _ : state)
    {
        proe::ImportState export_;
        export_.StartExport();
        export_.model = part;
        export_.chordHeight = 0.01;
        export_.angleControl = 0.5;
        export_.outputFolder = folder.path() + "/";
        export_.obj.open(folder.pathOf("grid.obj"));
        export_.mtl.open(folder.pathOf("grid.mtl"));
        for (int i = 0; i < count; ++i)
            proe::WriteSurface(export_, proe::ProeBuild::Quillon4, surfaces[i].surface, nullptr);
        if (!export_.obj.commit() || !export_.mtl.commit())
            state.SkipWithError("write failed");
    }
    void* array = surfaces;
    ProArrayFree(&array);
}

} // namespace proe_grid_bench
