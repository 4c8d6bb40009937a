#pragma once
// The frame every converter program shares: take the input and output paths from the
// command line, import, write what the import gave, end with exit code 0. Every failure is
// one line naming the input and the reason, on standard error and in "error_log.txt" beside
// the output.
#include "core/QuorinObjWriter.h"
#include "core/QuorinString.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CQuorinDocument;

namespace quorin
{

struct ConverterOptions
{
    // The writer setting of the converter.
    EQuorinObjWriterSetting setting = EQuorinObjWriterSetting::SolidWorks;
    // Most converters run with three arguments or more; one insists on exactly three.
    bool exactlyThreeArguments = false;
    // The arguments as the usage line shows them after the program's name.
    std::string usage = "<unused> <input> <output.obj>";
};

// What an import gave: the document, or none and the reader's plain reason why (see
// CQuorinReader::GetFailureReason), which the frame reports with the input's name.
struct ImportOutcome
{
    ImportOutcome(CQuorinDocument* importedDocument = nullptr, std::string reason = {})
        : document(importedDocument), failure(std::move(reason))
    {
    }
    CQuorinDocument* document;
    std::string failure;
    // The import read the input and failed at what it writes itself (SketchUp's texture
    // copies): reported as "cannot convert", not "cannot read".
    bool inputWasRead = false;
    // Takes back the files and folders the import made beside the document; run when the
    // conversion fails after the import returned (no document, or the writer failed), before
    // the failure is logged, so that a failed conversion leaves nothing it made (a log beside
    // the output would keep a folder the run made). With it set, the writer's lines reach the
    // log only once the write is over.
    std::function<void()> discard;
    // Files the import made under temporary names (texture copies), put in place by the writer
    // together with the OBJ and MTL files, or removed when the conversion fails.
    std::vector<support::Placement> companions;
    // The import's own line on its failure for "error_log.txt" in the working folder (without
    // its line end). It goes there after the frame's line went beside the output; when the
    // frame's line falls back to the working folder's log itself, that log holds the failure
    // once, in the frame's words.
    std::string workingFolderLine;
    // The document holds only part of a damaged input: the reader's words on the damage (the
    // first problem its read met). Once the output is written, one line naming the input says
    // so, on standard error and in "error_log.txt" as failures are; a write that fails is
    // reported on its own, since no output then holds the part. Empty for a whole input.
    std::string inputDamage;
    // Parts of the input that the document does not hold (a reference that cannot be
    // followed): each is said as the writer says an object it leaves out, on standard error and
    // in "error_log.txt", as "<what> is left out of "<output.obj>": <why>".
    struct LeftOutPart
    {
        std::string what;
        std::string why;
    };
    std::vector<LeftOutPart> leftOut;
};

// The converter's import: builds its reader on the spot (prepared as it needs) and returns
// the document, or none and why. An exception it lets out is a failed import whose reason is
// the exception's text.
using ConverterImport = std::function<ImportOutcome(const CQuorinString& inputPath)>;

// path (UTF-8 or any bytes) made absolute against the working folder, not cleaned: links and
// ".." stay as given. An empty path stays empty.
std::string AbsolutePath(const std::string& path);

// argv[1] is not used, argv[2] is the input and argv[3] the output path (UTF-8), both made
// absolute before use. With too few arguments the usage line goes to standard error and
// nothing is touched. Refused before anything is written: an empty output, one without a file
// name (it ends in '/', "." or ".."), one holding a control character, and an OBJ path (".obj"
// added when it has no extension), MTL path or error log that names the input file. A failed
// import writes no output, so an older one of the same name stays; whatever the import wrote
// itself is taken back (ImportOutcome::discard) when the conversion fails. Always returns 0:
// callers judge by the files written.
int RunConverter(int argc, const char* const* argv, const ConverterImport& import,
                 const ConverterOptions& options);

} // namespace quorin
