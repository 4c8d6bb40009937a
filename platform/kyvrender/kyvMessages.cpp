/*
 * Formats printf-style messages and passes them to one shared sink. Each public function starts
 * its argument list and calls deliver, which drops unwanted verbose notes before any formatting,
 * builds the text, then takes the mutex to hand it over. The verbose switch is a separate atomic,
 * so testing it needs no lock.
 */
#include "platform/kyvrender/kyvMessages.h"

#include <atomic>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <mutex>
#include <string>

namespace
{
std::mutex g_sink_mutex;
kyvrender::MessageSink g_sink;
std::atomic<bool> g_verbose{false};

// Host programs may switch the process locale (Qt does); numbers in messages still use
// the C conventions, so the formatting runs under a thread-local C locale.
locale_t c_locale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

std::string format_message(const char* format, va_list args)
{
    // uselocale affects the calling thread alone; the previous locale must be put back before
    // returning, or the host's own formatting on this thread would change.
    locale_t previous = uselocale(c_locale());
    char small[512];
    va_list copy;
    // vsnprintf uses up the list it is given, so the first try runs on a copy and args stays fresh
    // for a second pass.
    va_copy(copy, args);
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string text;
    if (length < 0)
        text = format;
    else if (static_cast<size_t>(length) < sizeof small)
        text.assign(small, static_cast<size_t>(length));
    else
    {
        // The length leaves out the terminating zero: 511 characters fit the small buffer, 512
        // come here. One extra place takes the zero and is then cut off.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    uselocale(previous);
    return text;
}

void deliver(kyvMessageLevel level, const char* format, va_list args)
{
    if (level == kyvMessageLevel::verbose && !g_verbose.load(std::memory_order_relaxed))
        return;
    std::string text = format_message(format, args);
    // The lock is held while the sink runs, so messages arrive one at a time; a sink must not send
    // messages or replace the sink itself, since the mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    if (g_sink)
        g_sink(level, text.c_str());
    else
        std::fputs(text.c_str(), stderr);
}
} // namespace

#define KYV_MESSAGE(name, level)                                                                   \
    void name(const char* format, ...)                                                             \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        deliver(level, format, args);                                                              \
        va_end(args);                                                                              \
    }

KYV_MESSAGE(kyv_note, kyvMessageLevel::note)
KYV_MESSAGE(kyv_vnote, kyvMessageLevel::verbose)
KYV_MESSAGE(kyv_warning, kyvMessageLevel::warning)
KYV_MESSAGE(kyv_error, kyvMessageLevel::error)
KYV_MESSAGE(kyv_info, kyvMessageLevel::info)
KYV_MESSAGE(kyv_sprint, kyvMessageLevel::print)

namespace kyvrender
{
MessageSink set_message_sink(MessageSink sink)
{
    // Waits for a delivery in progress on another thread, so the old sink is no longer running
    // there when it is returned.
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    MessageSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

void set_verbose(bool on)
{
    g_verbose.store(on, std::memory_order_relaxed);
}

bool verbose()
{
    return g_verbose.load(std::memory_order_relaxed);
}
} // namespace kyvrender
