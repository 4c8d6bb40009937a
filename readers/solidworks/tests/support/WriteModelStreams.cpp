// Writes the display-list streams of the fixture models for tests/data/make_models.sh:
//   solidworks_model_streams <stream folder> <seed folder>
// Each model becomes <name>.stream; the import fuzzer's seed of it is the model kind (one
// byte), its file version (u16) and the stream.
#include "readers/solidworks/tests/support/SwFixtureModels.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace
{

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& head,
               const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()),
              static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <stream folder> <seed folder>\n", argv[0]);
        return 2;
    }
    for (const swtest::FixtureModel& model : swtest::FixtureModels())
    {
        const std::vector<std::uint8_t> seedHead = {static_cast<std::uint8_t>(model.kind),
                                                    static_cast<std::uint8_t>(model.version),
                                                    static_cast<std::uint8_t>(model.version >> 8)};
        if (!WriteFile(std::string(argv[1]) + "/" + model.name + ".stream", {}, model.stream) ||
            !WriteFile(std::string(argv[2]) + "/" + model.name, seedHead, model.stream))
        {
            std::fprintf(stderr, "cannot write the files of \"%s\"\n", model.name.c_str());
            return 1;
        }
    }
    return 0;
}
