#pragma once
// What a renderer does with the texture lines of a converter's MTL file: it takes the path of
// each "map_Kd" (or "map_kd") line and opens it from the MTL file's folder. Tests of the
// converter programs share it, with the folders of a run made the way a user runs a converter
// from a shell.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorin::test
{

// The paths of the MTL file's texture lines, in file order.
inline std::vector<std::string> TexturePathsOf(const std::string& mtlPath)
{
    std::ifstream in(mtlPath, std::ios::binary);
    std::vector<std::string> paths;
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("map_Kd ", 0) == 0 || line.rfind("map_kd ", 0) == 0)
            paths.push_back(line.substr(7));
    }
    return paths;
}

// Every texture line of the MTL file names, from the MTL file's folder, one of the files, and
// holds no '\'. The number of texture lines.
inline std::size_t ExpectTextureLinesResolve(const std::string& mtlPath,
                                             const std::vector<std::filesystem::path>& files)
{
    const std::vector<std::string> paths = TexturePathsOf(mtlPath);
    for (const std::string& text : paths)
    {
        EXPECT_EQ(text.find('\\'), std::string::npos) << text;
        std::filesystem::path path(text);
        if (path.is_relative())
            path = std::filesystem::path(mtlPath).parent_path() / path;
        bool found = false;
        std::error_code error;
        for (const std::filesystem::path& file : files)
            found = found || std::filesystem::equivalent(path, file, error);
        EXPECT_TRUE(found) << text << " does not name a texture from " << mtlPath;
    }
    return paths.size();
}

// A run from a working folder of its own: the input goes into "in", the program runs in
// "work", and the output goes into "out", named relative to "work" ("../out/...").
class ElsewhereFolders
{
public:
    ElsewhereFolders() : m_root("textures-")
    {
        for (const char* name : {"in", "work", "out"})
            std::filesystem::create_directory(m_root.pathOf(name));
    }
    std::string In(const std::string& name = "") const { return Sub("in", name); }
    std::string Work() const { return m_root.pathOf("work"); }
    std::string Out(const std::string& name = "") const { return Sub("out", name); }
    // The output path as the program is given it.
    static std::string OutArgument(const std::string& name) { return "../out/" + name; }
    static std::string InArgument(const std::string& name) { return "../in/" + name; }

    // Copies a file into "in" (under a sub-folder when name has one); its new path.
    std::string CopyIn(const std::string& source, const std::string& name) const
    {
        const std::filesystem::path target = In(name);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(source, target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target.string();
    }
    // Writes a small file into "in" (an image stand-in: the tests look only for its path).
    std::string MakeIn(const std::string& name, const std::string& bytes = "image") const
    {
        const std::filesystem::path target = In(name);
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << bytes;
        return target.string();
    }

private:
    std::string Sub(const char* folder, const std::string& name) const
    {
        return name.empty() ? m_root.pathOf(folder) : m_root.pathOf(folder) + "/" + name;
    }

    support::TempFolder m_root;
};

} // namespace quorin::test
