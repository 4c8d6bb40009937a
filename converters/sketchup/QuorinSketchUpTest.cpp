// QuorinSketchUpTest: converts a SketchUp model into OBJ/MTL, writing its textures into a
// folder beside the output.
//   QuorinSketchUpTest <unused> <input.skp> <output.obj>
#include "converters/sketchup/QuorinSketchUpReader.h"
#include "core/QuorinConverterEntry.h"
#include "support/SameFile.h"
#include "support/TextConversion.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

int main(int argc, char** argv)
{
    CQuorinSketchUpReader reader;
    quorin::ConverterOptions options;
    options.setting = EQuorinObjWriterSetting::SketchUp;
    options.exactlyThreeArguments = true;
    options.usage = "<unused> <input.skp> <output.obj>";
    return quorin::RunConverter(
        argc, argv,
        [&reader, argv](const CQuorinString& path)
        {
            // Made only once the paths are accepted, so a refused run leaves no folder behind.
            // From the absolute output path, as the converter writes it: the material names the
            // textures by this folder, and they must hold from the MTL file's folder.
            const CQuorinString output(quorin::AbsolutePath(argv[3]).c_str());
            const CQuorinString folder = quorin::sketchup::TextureFolderFor(output);
            const std::string folderText = support::wide_to_utf8(folder.GetStdWString());
            std::fputs(folderText.c_str(), stdout);
            std::fflush(stdout);
            std::error_code error;
            const bool folderWasThere =
                std::filesystem::exists(std::filesystem::symlink_status(folderText, error));
            std::filesystem::create_directories(std::filesystem::path(folderText), error);

            reader.SetTextureFolder(folder);
            // The converter logs a failure beside the output; when that is the working
            // folder's log, the reader's own line would only repeat it.
            reader.SetLogsFailures(!support::names_same_file(
                (output.GetFolder() + CQuorinString(L"error_log.txt")).ToNarrow(),
                quorin::AbsolutePath("error_log.txt")));
            CQuorinDocument* document = reader.Import(path);
            quorin::ImportOutcome outcome(document, reader.GetFailureReason());
            outcome.inputWasRead = !document && reader.FailedAfterReading();
            // A failed conversion takes back what this run made: the texture copies that were
            // new (files there before stay), then the texture folder when this run made it and
            // it is empty (rmdir removes nothing else, neither a file nor a link put in its
            // place). The output's folder stays: the failure is logged there.
            outcome.discard = [&reader, folderText, folderWasThere]
            {
                reader.DiscardTextureCopies();
                if (!folderWasThere)
                    ::rmdir(folderText.c_str());
            };
            return outcome;
        },
        options);
}
