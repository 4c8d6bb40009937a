#pragma once
// The frame every converter program shares: take the input and output paths from the
// command line, import, write whatever the import gave, end with exit code 0.
#include "core/QuorinObjWriter.h"
#include "core/QuorinString.h"

#include <functional>
#include <string>

class CQuorinDocument;

namespace quorin
{

struct ConverterOptions
{
    // The writer setting of the converter.
    EQuorinObjWriterSetting setting = EQuorinObjWriterSetting::SolidWorks;
    // Most converters run with three arguments or more; one insists on exactly three.
    bool exactlyThreeArguments = false;
};

// The converter's import: builds its reader on the spot (prepared as it needs) and returns
// the document, or null on failure.
using ConverterImport = std::function<CQuorinDocument*(const CQuorinString& inputPath)>;

// path (UTF-8 or any bytes) made absolute against the working folder, not cleaned: links and
// ".." stay as given. An empty path stays empty.
std::string AbsolutePath(const std::string& path);

// argv[1] is not used, argv[2] is the input and argv[3] the output path (UTF-8), both made
// absolute before use. With too
// few arguments nothing is touched. Always returns 0: callers judge by the files written.
int RunConverter(int argc, const char* const* argv, const ConverterImport& import,
                 const ConverterOptions& options);

} // namespace quorin
