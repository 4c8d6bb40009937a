// Reads arbitrary bytes as a 3DM file and uses everything that was read.
#include "ReadExercise.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ONX_Model model;
    model.Read(std::span<const std::uint8_t>(data, size));
    opennurbs_test::ExerciseModel(model);
    return 0;
}
