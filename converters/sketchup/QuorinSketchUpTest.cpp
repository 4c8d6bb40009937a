// QuorinSketchUpTest: converts a SketchUp model into OBJ/MTL, writing its textures into a
// folder beside the output.
//   QuorinSketchUpTest <unused> <input.skp> <output.obj>
#include "converters/sketchup/QuorinSketchUpReader.h"
#include "core/QuorinConverterEntry.h"
#include "core/QuorinErrorLog.h"
#include "support/SameFile.h"
#include "support/TextConversion.h"

#include <cstdio>

int main(int argc, char** argv)
{
    CQuorinSketchUpReader reader;
    // The copies take their places with the OBJ and MTL files, or none does.
    reader.SetHandsOverTextureCopies(true);
    quorin::ConverterOptions options;
    options.setting = EQuorinObjWriterSetting::SketchUp;
    options.exactlyThreeArguments = true;
    options.usage = "<unused> <input.skp> <output.obj>";
    const int exitCode = quorin::RunConverter(
        argc, argv,
        [&reader, argv](const CQuorinString& path)
        {
            // From the absolute output path, as the converter writes it: the material names the
            // textures by this folder, and they must hold from the MTL file's folder. The
            // reader makes it (with its missing parents) once the model is read, so a refused
            // run or an unreadable model leaves no folder behind.
            const CQuorinString output(quorin::AbsolutePath(argv[3]).c_str());
            const CQuorinString folder = quorin::sketchup::TextureFolderFor(output);
            const std::string folderText = support::wide_to_utf8(folder.GetStdWString());
            std::fputs(folderText.c_str(), stdout);
            std::fflush(stdout);

            reader.SetTextureFolder(folder);
            // The reader's own line on a failure goes to the working folder's log, the
            // converter's beside the output: the frame writes both, the reader's only where it
            // adds to the converter's (the frame's line may fall back to that very log).
            reader.SetLogsFailures(false);
            CQuorinDocument* document = reader.Import(path);
            quorin::ImportOutcome outcome(document, reader.GetFailureReason());
            outcome.inputWasRead = !document && reader.FailedAfterReading();
            if (!document && !support::names_same_file(
                                 (output.GetFolder() + CQuorinString(L"error_log.txt")).ToNarrow(),
                                 quorin::AbsolutePath("error_log.txt")))
                outcome.workingFolderLine =
                    quorin::FailureLine(outcome.inputWasRead ? "cannot convert" : "cannot read",
                                        path, reader.GetFailureReason());
            outcome.companions = reader.TakeTextureCopies();
            // A failed conversion takes back what this run made: the copies (the files of the
            // texture folder stay as they were), then the folders it made, once empty (rmdir
            // removes nothing else, neither a file nor a link put in its place).
            outcome.discard = [&reader] { reader.DiscardTextureCopies(); };
            return outcome;
        },
        options);
    // After a failed conversion there is nothing left to keep.
    reader.KeepTextureCopies();
    return exitCode;
}
