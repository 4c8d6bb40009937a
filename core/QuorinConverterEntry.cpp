#include "core/QuorinConverterEntry.h"

#include "core/QuorinErrorLog.h"
#include "support/InputFile.h"
#include "support/InterruptCleanup.h"
#include "support/ReplacingFile.h"
#include "support/SameFile.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

namespace quorin
{

namespace
{

constexpr const char* kReadFailure = "cannot read";
constexpr const char* kConvertFailure = "cannot convert";
constexpr const char* kFallbackReason = "it could not be read";
constexpr const char* kFallbackConvertReason = "what it gives could not be written";
constexpr const wchar_t* kLogName = L"error_log.txt";
constexpr const char* kLogNameText = "error_log.txt";

// What keeps the file from being read at all, in plain words; empty when it opens and holds
// bytes, so that what is wrong with them is the reader's to say.
std::string UnreadableInputReason(const std::string& path)
{
    std::string reason;
    std::uint64_t size = 0;
    const support::InputKind kind = support::inspect_input(path, reason, &size);
    if (kind == support::InputKind::Regular && size == 0)
        return "the file is empty";
    return reason;
}

// One conversion's paths and the one way its failures are reported.
class Conversion
{
public:
    Conversion(const std::string& input, const std::string& output)
        : m_input(input), m_output(output.c_str()), m_inputText(input.c_str())
    {
        // The names the writer will use: ".obj" added when the path has no extension, the MTL
        // file beside it, the log in the same folder.
        m_obj = m_output;
        if (m_obj.GetExtension().IsEmpty())
            m_obj.SetExtension(CQuorinString(L"obj"));
        m_mtl = m_obj;
        m_mtl.SetExtension(CQuorinString(L"mtl"));
    }

    // The first file the conversion would write that is the input file itself, if any.
    std::optional<std::string> OutputThatIsTheInput() const
    {
        const CQuorinString log = m_obj.GetFolder() + CQuorinString(L"error_log.txt");
        for (const CQuorinString* output : {&m_obj, &m_mtl, &log})
        {
            std::string path = output->ToNarrow();
            if (support::names_same_file(path, m_input))
                return path;
        }
        return std::nullopt;
    }

    // The line goes to standard error and to the error log, never into the input.
    void Report(const std::string& what, const std::string& reason)
    {
        Say(FailureLine(what, m_inputText, reason));
    }

    // From here on the lines go to standard error at once and wait for WriteHeldLines to go to
    // the log: the log beside the output may be in a folder the run made, which a failed run
    // takes back first (only an empty folder is removed, and the log then falls back to the
    // working folder's).
    void HoldLogLines() { m_holding = true; }
    void WriteHeldLines()
    {
        m_holding = false;
        for (const std::string& line : m_held)
            AppendToErrorLog(m_obj, line, m_input);
        m_held.clear();
    }

    // A part of the input that the output does not hold, said as the writer says an object it
    // leaves out.
    void ReportLeftOut(const ImportOutcome::LeftOutPart& part)
    {
        Say(part.what + " is left out of \"" + m_obj.ToNarrow() + "\": " + part.why);
    }

    // An output written from part of a damaged input: as a failure is, so that a caller who
    // reads only standard error or the log does not take the part for the whole.
    void ReportDamagedInput(const std::string& damage)
    {
        Say("\"" + std::string(m_inputText.ToNarrow()) + "\" is damaged: " + damage +
            "; only the objects that could be read were converted");
    }

    void ReportFailedImport(const ImportOutcome& outcome)
    {
        const char* what = outcome.inputWasRead ? kConvertFailure : kReadFailure;
        std::string reason;
        if (outcome.inputWasRead)
            reason = outcome.failure.empty() ? kFallbackConvertReason : outcome.failure;
        else
        {
            reason = UnreadableInputReason(m_input);
            if (reason.empty())
                reason = outcome.failure.empty() ? kFallbackReason : outcome.failure;
        }
        if (outcome.workingFolderLine.empty())
        {
            Report(what, reason);
            return;
        }
        const std::string line = FailureLine(what, m_inputText, reason);
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        const std::string besideOutput = (m_obj.GetFolder() + CQuorinString(kLogName)).ToNarrow();
        const bool beside = support::append_to_log({}, besideOutput, line + "\n", m_input);
        support::append_to_log({}, kLogNameText, (beside ? outcome.workingFolderLine : line) + "\n",
                               m_input);
    }

    void Say(const std::string& line)
    {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        if (m_holding)
            m_held.push_back(line);
        else
            AppendToErrorLog(m_obj, line, m_input);
    }

private:
    std::string m_input;
    CQuorinString m_output;
    CQuorinString m_inputText;
    CQuorinString m_obj;
    CQuorinString m_mtl;
    bool m_holding = false;
    std::vector<std::string> m_held;
};

void PrintUsage(const char* program, const ConverterOptions& options)
{
    const std::string name =
        program && *program ? std::filesystem::path(program).filename().string() : "converter";
    std::fprintf(stderr, "usage: %s %s\n", name.c_str(), options.usage.c_str());
}

} // namespace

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
    if (!argv || argc < 4 || (options.exactlyThreeArguments && argc != 4))
    {
        PrintUsage(argv && argc > 0 ? argv[0] : nullptr, options);
        return 0;
    }
    // Everything derived from the paths (texture folders, completed texture names) must hold
    // from the output's folder, whatever the working folder: make them absolute first.
    const std::string input = AbsolutePath(argv[2]);
    const CQuorinString outputPath(AbsolutePath(argv[3]).c_str());
    const std::string output = outputPath.ToNarrow();
    Conversion conversion(input, output);

    // Refused before anything is made, the SketchUp texture folder included: no output, one
    // without a file name, one that the OBJ and MTL lines naming the files could not hold.
    if (const std::string problem = support::output_path_problem(output); !problem.empty())
    {
        conversion.Report(kConvertFailure, problem);
        return 0;
    }

    // One mistyped argument must not cost the user the file being converted.
    if (const std::optional<std::string> clash = conversion.OutputThatIsTheInput())
    {
        conversion.Report(kConvertFailure, "its output \"" + *clash + "\" is the input file");
        return 0;
    }

    ImportOutcome outcome;
    try
    {
        if (import)
            outcome = import(CQuorinString(input.c_str()));
    }
    catch (const std::exception& error)
    {
        outcome = ImportOutcome(nullptr, error.what());
    }
    // A failed import writes nothing, so an older output of the same name stays as it was.
    // What it made itself goes before the failure is logged: the log beside the output must
    // not keep a folder the run made from being taken back.
    if (!outcome.document)
    {
        for (const support::Placement& companion : outcome.companions)
            support::remove_temporary(companion.temporary);
        if (outcome.discard)
            outcome.discard();
        conversion.ReportFailedImport(outcome);
        return 0;
    }

    CQuorinObjWriter writer(options.setting);
    writer.SetErrorReporter([&conversion](const std::string& text)
                            { conversion.Report(kConvertFailure, text); });
    // An import that made folders (the output's missing parents among them) has the writer's
    // lines logged once they are taken back or kept.
    if (outcome.discard)
    {
        conversion.HoldLogLines();
        writer.SetWarningReporter([&conversion](const std::string& text) { conversion.Say(text); });
    }
    for (const ImportOutcome::LeftOutPart& part : outcome.leftOut)
        conversion.ReportLeftOut(part);
    writer.SetCompanionFiles(std::move(outcome.companions));
    if (!writer.Write(outcome.document, outputPath, nullptr))
    {
        if (outcome.discard)
            outcome.discard();
        conversion.WriteHeldLines();
        return 0;
    }
    conversion.WriteHeldLines();
    if (!outcome.inputDamage.empty())
        conversion.ReportDamagedInput(outcome.inputDamage);
    return 0;
}

} // namespace quorin
