#include "core/QuorinConverterEntry.h"

#include <cstdio>
#include <exception>

namespace quorin
{

int RunConverter(int argc, const char* const* argv, const ConverterImport& import,
                 const ConverterOptions& options)
{
    if (argc < 4 || (options.exactlyThreeArguments && argc != 4) || !argv)
        return 0;
    const CQuorinString inputPath(argv[2]);
    const CQuorinString outputPath(argv[3]);

    CQuorinDocument* document = nullptr;
    try
    {
        document = import ? import(inputPath) : nullptr;
    }
    catch (const std::exception& error)
    {
        // A reader that gives up this way has imported nothing; the exit code stays 0.
        std::fprintf(stderr, "%s\n", error.what());
        document = nullptr;
    }

    CQuorinObjWriter writer(options.setting);
    writer.Write(document, outputPath, nullptr);
    return 0;
}

} // namespace quorin
