// Every reader that takes a path reads a pipe or a device once, to its end, within the
// expansion budget: /dev/zero is refused with the reason instead of read without end, and a
// good file through a pipe reads as it does from disk.
#include "MeshTestSupport.h"
#include "support/TempFolder.h"
#include "support/tests/support/FedPipe.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

using namespace meshtest;

namespace
{

using support::test::FedPipe;

class InputStreams : public LeakCheckedTest
{
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = folder.pathOf(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    support::TempFolder folder{"meshinput-"};
};

const std::string kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

} // namespace

TEST_F(InputStreams, DevZeroIsRefusedAndAPipeReadsLikeAFile)
{
    std::string meshFile;
    {
        kyvTrimesh mesh;
        make_octahedron(mesh);
        const std::string path = folder.pathOf("octahedron.kyv");
        mesh.save_kyv(const_cast<char*>(path.c_str()));
        std::ifstream in(path, std::ios::binary);
        meshFile.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case
    {
        const char* reader;
        std::string goodFile;
        // Loads path; true when the good file's content came through.
        std::function<bool(const std::string& path)> reads;
        const char* named = nullptr; // how the messages name the input, when not by its path
    };
    const Case cases[] = {
        {"obj", kTriangleObj,
         [](const std::string& path)
         {
             kyvTrimesh mesh;
             return mesh.load_obj(const_cast<char*>(path.c_str()), nullptr, false, nullptr) == 1 &&
                    mesh.number_of_triangles == 1;
         }},
        {"obj from standard input", kTriangleObj,
         [](const std::string& path)
         {
             kyvTrimesh mesh;
             char dash[] = "-";
             const bool read = std::freopen(path.c_str(), "rb", stdin) &&
                               mesh.load_obj(dash, nullptr, false, nullptr) == 1 &&
                               mesh.number_of_triangles == 1;
             std::freopen("/dev/null", "rb", stdin);
             return read;
         },
         "-"},
        {"mtl", "newmtl red\nkd 1 0 0\n",
         [this](const std::string& path)
         {
             // The library's name is absolute, so it is the one candidate tried.
             std::string obj = write("m.obj", "mtllib " + path + "\nusemtl red\n" + kTriangleObj);
             kyvTrimesh mesh;
             return mesh.load_obj(obj.data(), nullptr, false, nullptr) == 1 && mesh.obj_materials &&
                    mesh.obj_materials->kd[0] == 1;
         }},
        {"ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
         "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         [](const std::string& path)
         {
             kyvTrimesh mesh;
             return mesh.load_ply(const_cast<char*>(path.c_str())) == 1 &&
                    mesh.number_of_triangles == 1;
         }},
        {"mesh file", meshFile,
         [](const std::string& path)
         {
             kyvTrimesh mesh;
             return mesh.load_kyv(const_cast<char*>(path.c_str())) == 1 &&
                    mesh.number_of_triangles == 8;
         }},
    };
    const std::string zero = folder.pathOf("zero");
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reader);
        {
            // Read to the budget and no further: the refusal is the proof that it ended.
            MessageLog log;
            EXPECT_FALSE(c.reads(zero));
            EXPECT_TRUE(log.contains("cannot read \"" + (c.named ? std::string(c.named) : zero) +
                                     "\": not a regular file, and longer than 2 GiB"));
        }
        FedPipe pipe(c.goodFile);
        EXPECT_TRUE(c.reads(pipe.path()));
    }
}
