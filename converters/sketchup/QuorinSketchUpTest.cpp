// QuorinSketchUpTest: converts a SketchUp model into OBJ/MTL, writing its textures into a
// folder beside the output.
//   QuorinSketchUpTest <unused> <input.skp> <output.obj>
#include "converters/sketchup/QuorinSketchUpReader.h"
#include "core/QuorinConverterEntry.h"
#include "support/TextConversion.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 0;
    // From the absolute output path, as the converter writes it: the material names the
    // textures by this folder, and they must hold from the MTL file's folder.
    const CQuorinString folder =
        quorin::sketchup::TextureFolderFor(CQuorinString(quorin::AbsolutePath(argv[3]).c_str()));
    const std::string folderText = support::wide_to_utf8(folder.GetStdWString());
    std::fputs(folderText.c_str(), stdout);
    std::fflush(stdout);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folderText), error);

    CQuorinSketchUpReader reader;
    reader.SetTextureFolder(folder);
    quorin::ConverterOptions options;
    options.setting = EQuorinObjWriterSetting::SketchUp;
    options.exactlyThreeArguments = true;
    return quorin::RunConverter(
        argc, argv, [&reader](const CQuorinString& path) { return reader.Import(path); }, options);
}
