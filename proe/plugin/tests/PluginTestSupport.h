#pragma once
// What the plug-in's tests share: files, a stand-in renderer that records how it was started,
// and a small part whose export is worked out by hand.
#include "platform/protoolkit/tests/TestFiles.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace plugin::testing
{

using protoolkit::testing::ReadFile;
using protoolkit::testing::WriteFile;

// A renderer that writes the path it was started by and its arguments, a line each, to the
// file named by VELMORANT_RECORD (whole, by a rename).
inline void WriteRecordingRenderer(const std::string& path)
{
    WriteFile(path,
              "#!/bin/sh\n"
              "{ printf '%s\\n' \"$0\"; printf '%s\\n' \"$@\"; } > \"$VELMORANT_RECORD.part\"\n"
              "mv \"$VELMORANT_RECORD.part\" \"$VELMORANT_RECORD\"\n");
    ::chmod(path.c_str(), 0755);
}

// The record's lines once the detached renderer has written it; empty after half a minute
// without it (only a renderer that was never started waits that long).
inline std::vector<std::string> AwaitRecord(const std::string& path)
{
    for (int i = 0; i < 3000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A plate in the plane z = 2 from (1, 0) to (3, 1), with its own appearance, and a hidden
// triangle that the plug-in leaves out.
inline const char* const kPlate = R"({"type": "part",
  "appearance": {"ambient": 0.5, "diffuse": 0.8, "specular": 0.25, "color": [1, 0.5, 0.25]},
  "surfaces": [
    {"id": 1, "mesh": {"points": [[1,0,2],[3,0,2],[3,1,2],[1,1,2]],
                       "normals": [[0,0,1],[0,0,1],[0,0,1],[0,0,1]],
                       "triangles": [[0,1,2],[0,2,3]]}},
    {"id": 2, "hidden": true,
     "mesh": {"points": [[5,5,5],[6,5,5],[5,6,5]], "normals": [[0,0,1],[0,0,1],[0,0,1]],
              "triangles": [[0,1,2]]}}]})";

// The plate's surface with up axis +Z (written as it is) and +X (written -z, y, x).
inline const char* const kPlateUpZ = "v 1 0 2\nv 3 0 2\nv 3 1 2\nv 1 1 2\n"
                                     "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                                     "\nusemtl MTL_1\nf 1//1 2//2 3//3\nf 1//1 3//3 4//4\n\n";
inline const char* const kPlateUpX = "v -2 0 1\nv -2 0 3\nv -2 1 3\nv -2 1 1\n"
                                     "vn -1 0 0\nvn -1 0 0\nvn -1 0 0\nvn -1 0 0\n"
                                     "\nusemtl MTL_1\nf 1//1 2//2 3//3\nf 1//1 3//3 4//4\n\n";
// Ka, Kd and Ks are the factors times the colour (1, 0.5, 0.25).
inline const char* const kPlateMtl =
    "newmtl MTL_1\nKa 0.5 0.25 0.125\nKd 0.8 0.4 0.2\nKs 0.25 0.125 0.0625\n\n\n";

// The text with its material MTL_1 named MTL_<number>, as a later command names it.
inline std::string WithMaterial(std::string text, int number)
{
    const size_t at = text.find("MTL_1");
    if (at != std::string::npos)
        text.replace(at, 5, "MTL_" + std::to_string(number));
    return text;
}

} // namespace plugin::testing
