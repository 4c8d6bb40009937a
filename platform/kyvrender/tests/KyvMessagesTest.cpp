/*
 * Checks that the printf-style message functions deliver formatted text with the right level, in
 * call order, to an installed sink. The sink and the verbose switch outlive a single call, so each
 * test holds a CapturedMessages that records the messages and resets both at its end.
 */
#include "platform/kyvrender/kyvMessages.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct CapturedMessages
{
    std::vector<std::pair<kyvMessageLevel, std::string>> seen;
    CapturedMessages()
    {
        // The sink keeps a pointer to this object, so the object must stay in place until the
        // destructor removes the sink.
        kyvrender::set_message_sink([this](kyvMessageLevel level, const char* text)
                                    { seen.emplace_back(level, text); });
    }
    ~CapturedMessages()
    {
        kyvrender::set_message_sink({});
        kyvrender::set_verbose(false);
    }
};
} // namespace

TEST(KyvMessages, RoutesEachLevelToTheSinkAndDropsVerboseUnlessAsked)
{
    CapturedMessages messages;
    kyv_note("n %d\n", 1);
    kyv_vnote("hidden\n");
    kyv_warning("w %s\n", "x");
    kyv_error("e\n");
    kyv_info("i %g\n", 0.5);
    kyv_sprint("p\n");
    kyvrender::set_verbose(true);
    kyv_vnote("v %d\n", 7);
    // A long text is not cut at any internal buffer size.
    std::string long_text(3000, 'a');
    kyv_note("%s", long_text.c_str());

    std::vector<std::pair<kyvMessageLevel, std::string>> expected = {
        {kyvMessageLevel::note, "n 1\n"},   {kyvMessageLevel::warning, "w x\n"},
        {kyvMessageLevel::error, "e\n"},    {kyvMessageLevel::info, "i 0.5\n"},
        {kyvMessageLevel::print, "p\n"},    {kyvMessageLevel::verbose, "v 7\n"},
        {kyvMessageLevel::note, long_text},
    };
    EXPECT_EQ(messages.seen, expected);
}

TEST(KyvMessages, NumbersUseAPointWhateverTheProcessLocale)
{
    CapturedMessages messages;
    // The result is null when the locale is not installed; the test then still runs, but under the
    // unchanged locale.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    kyv_note("%.2f\n", 1.5);
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(messages.seen.size(), 1u);
    EXPECT_EQ(messages.seen[0].second, "1.50\n") << (german ? "with de_DE" : "de_DE not installed");
}
