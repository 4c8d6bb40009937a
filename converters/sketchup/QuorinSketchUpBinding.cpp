/*
 * Loads a shared library at run time, calls its exported entry function and keeps the application
 * object it returns, so later GetApplication calls reuse it. The library path list and that object
 * sit in one process-wide state, which ResetBinding clears. Callers pass the application to
 * QueryModelLoader to reach the loader interface. Failed result codes become
 * CQuorinSketchUpLibraryError, and the text helpers convert between CQuorinString and the
 * library's own strings.
 */
#include "converters/sketchup/QuorinSketchUpBinding.h"

#include "core/QuorinProcessState.h"
#include "support/TextConversion.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace quorin::sketchup
{

namespace
{

constexpr const char* kLibraryFile = "libSketchUpReader.so";

struct BindingState
{
    // Empty until GetApplication has fully succeeded.
    CQuorinSkpRef<skp::SketchUpApplication> application;
    // No value means DefaultCandidates is used; a list that is set but empty leaves nothing to
    // load.
    std::optional<std::vector<std::string>> candidates;
};

BindingState& State()
{
    static BindingState state;
    // The static initialiser runs once, so the reset step is registered on first use of the state
    // and not again.
    static const bool registered = []
    {
        quorin::RegisterProcessResetStep(&ResetBinding);
        return true;
    }();
    (void)registered;
    return state;
}

// The program's own folder comes first: /opt/app/bin/tool gives /opt/app/bin/libSketchUpReader.so.
// If the link cannot be read, only the bare name is left.
std::vector<std::string> DefaultCandidates()
{
    std::vector<std::string> candidates;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        candidates.push_back((program.parent_path() / kLibraryFile).string());
    // A bare name: the dynamic loader's own search path, which holds no working folder
    // unless the environment puts one there.
    candidates.push_back(kLibraryFile);
    return candidates;
}

// The first candidate that loads wins. RTLD_NOW resolves symbols during dlopen, so a library with
// a missing dependency fails here and the next one is tried.
void* LoadLibrary(const std::vector<std::string>& candidates)
{
    for (const std::string& candidate : candidates)
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    return nullptr;
}

} // namespace

std::string FormatInterfaceId(const skp::InterfaceId& id)
{
    // The text takes 38 characters with braces and dashes, plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(id.data1), unsigned(id.data2), unsigned(id.data3), id.data4[0],
                  id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6],
                  id.data4[7]);
    return text;
}

namespace
{
std::string ErrorText(skp::Result code, const skp::InterfaceId& id, const std::string& description)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", unsigned(code));
    std::string text =
        std::string("SketchUp library error ") + hex + " in " + FormatInterfaceId(id);
    return description.empty() ? text : text + ": " + description;
}
} // namespace

// The base is built first, so the message reads the description before it is moved into the
// member. The object is kept as a bare address, without ownership.
CQuorinSketchUpLibraryError::CQuorinSketchUpLibraryError(skp::Result code, const void* object,
                                                         const skp::InterfaceId& id,
                                                         std::string description)
    : std::runtime_error(ErrorText(code, id, description)), m_code(code), m_object(object),
      m_id(id), m_description(std::move(description))
{
}

// Gives an empty string when there is no object, no error information or no readable description,
// and lets no exception out.
std::string DescribeFailure(skp::SketchUpUnknown* object)
{
    if (!object)
        return {};
    try
    {
        CQuorinSkpRef<skp::SketchUpErrorInfo> info;
        if (skp::Failed(object->QueryInterface(skp::SketchUpErrorInfo::kId,
                                               reinterpret_cast<void**>(info.Out()))) ||
            !info)
            return {};
        skp::SystemText text = nullptr;
        if (info->GetDescription(&text) != skp::kOk)
        {
            skp::FreeSystemText(text);
            return {};
        }
        return support::wide_to_utf8(TakeSystemText(text).GetStdWString());
    }
    catch (...)
    {
        // The failure at hand is the one to report; a description that cannot be had is
        // left out.
        return {};
    }
}

// Interface pointers to one object may differ in address, so both are asked for SketchUpUnknown
// and those answers compared. Two nulls are equal; one null is not.
bool SameObject(skp::SketchUpUnknown* a, skp::SketchUpUnknown* b)
{
    if (!a || !b)
        return a == b;
    CQuorinSkpRef<skp::SketchUpUnknown> first = Query<skp::SketchUpUnknown>(a);
    CQuorinSkpRef<skp::SketchUpUnknown> second = Query<skp::SketchUpUnknown>(b);
    return first.Get() == second.Get();
}

CQuorinSystemTextArgument::CQuorinSystemTextArgument(const CQuorinString& text)
{
    const std::u16string units = support::wide_to_utf16(text.GetStdWString());
    // The size counts UTF-16 units, so a character beyond U+FFFF counts as two.
    m_text = skp::AllocSystemText(units.data(), static_cast<std::uint32_t>(units.size()));
    if (!m_text)
        throw CQuorinSketchUpLibraryError(skp::kOutOfMemory, nullptr, skp::SketchUpUnknown::kId);
}

// Takes over the text: it is freed once copied, and the caller must not use it again. Null gives
// an empty string.
CQuorinString TakeSystemText(skp::SystemText text)
{
    if (!text)
        return CQuorinString();
    CQuorinString result(
        support::utf16_to_wide(std::u16string_view(text, skp::SystemTextLength(text))));
    skp::FreeSystemText(text);
    return result;
}

CQuorinSkpRef<skp::SketchUpApplication> GetApplication()
{
    BindingState& state = State();
    if (state.application)
        return state.application;
    void* library = LoadLibrary(state.candidates ? *state.candidates : DefaultCandidates());
    if (!library)
        throw std::runtime_error("Could not load SketchUp Reader, can't find dll");
    auto entry =
        reinterpret_cast<skp::GetApplicationFunction>(dlsym(library, skp::kGetApplicationExport));
    if (!entry)
        throw std::runtime_error("Could not find the SKP Application!");
    CQuorinSkpRef<skp::SketchUpApplication> application;
    const skp::Result result = entry(application.Out());
    if (skp::Failed(result))
        throw CQuorinSketchUpLibraryError(result, nullptr, skp::SketchUpApplication::kId);
    // A success code with no object still counts as a failure.
    if (!application)
        throw CQuorinSketchUpLibraryError(skp::kInvalidPointer, nullptr,
                                          skp::SketchUpApplication::kId);
    // Stored only after every check, so a failed call leaves nothing behind and the next one tries
    // again.
    state.application = application;
    return application;
}

CQuorinSkpRef<skp::SketchUpModelLoader> QueryModelLoader(skp::SketchUpApplication* application)
{
    CQuorinSkpRef<skp::SketchUpModelLoader> loader;
    const skp::Result result =
        application ? application->QueryInterface(skp::SketchUpModelLoader::kId,
                                                  reinterpret_cast<void**>(loader.Out()))
                    : skp::kNoInterface;
    // Tested before the general failure check, so a missing interface, or a null application,
    // returns an empty reference instead of throwing.
    if (result == skp::kNoInterface)
        return CQuorinSkpRef<skp::SketchUpModelLoader>();
    if (skp::Failed(result))
        throw CQuorinSketchUpLibraryError(result, application, skp::SketchUpApplication::kId);
    return loader;
}

// Replaces the default list. It has no effect while an application is held, so call it before the
// first GetApplication or after ResetBinding.
void SetLibraryCandidates(std::vector<std::string> candidates)
{
    State().candidates = std::move(candidates);
}

void ResetBinding()
{
    BindingState& state = State();
    state.application.Reset();
    state.candidates.reset();
}

} // namespace quorin::sketchup
