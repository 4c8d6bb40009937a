#include "core/QuorinConverterEntry.h"

#include <cstdio>
#include <exception>
#include <filesystem>

namespace quorin
{

std::string AbsolutePath(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

int RunConverter(int argc, const char* const* argv, const ConverterImport& import,
                 const ConverterOptions& options)
{
    if (argc < 4 || (options.exactlyThreeArguments && argc != 4) || !argv)
        return 0;
    // Everything derived from the paths (texture folders, completed texture names) must hold
    // from the output's folder, whatever the working folder: make them absolute first.
    const CQuorinString inputPath(AbsolutePath(argv[2]).c_str());
    const CQuorinString outputPath(AbsolutePath(argv[3]).c_str());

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
