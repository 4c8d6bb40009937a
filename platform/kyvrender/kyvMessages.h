#pragma once
// The renderer's messages. Each takes a printf-style format; none ends the operation.
// Messages go to one replaceable sink as (level, text); the default sink writes to stderr.
#include "platform/kyvrender/kyvExport.h"

#include <functional>

enum class kyvMessageLevel
{
    note,
    verbose,
    warning,
    error,
    info,
    print,
};

KYVRENDER_API void kyv_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
KYVRENDER_API void kyv_vnote(const char* format, ...) __attribute__((format(printf, 1, 2)));
KYVRENDER_API void kyv_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
KYVRENDER_API void kyv_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
KYVRENDER_API void kyv_info(const char* format, ...) __attribute__((format(printf, 1, 2)));
KYVRENDER_API void kyv_sprint(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace kyvrender
{
using MessageSink = std::function<void(kyvMessageLevel, const char* text)>;

// Replaces the sink; an empty function restores the default (stderr). Returns the old one.
KYVRENDER_API MessageSink set_message_sink(MessageSink sink);
// Verbose notes (kyv_vnote) are dropped unless switched on; off by default.
KYVRENDER_API void set_verbose(bool on);
KYVRENDER_API bool verbose();
} // namespace kyvrender
