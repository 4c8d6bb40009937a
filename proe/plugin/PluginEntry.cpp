// The entries Pro/ENGINEER calls: the only symbols the plug-in exports.
#include "proe/plugin/VelmorantPlugin.h"

#include <type_traits>

extern "C"
{
    // Default visibility keeps this entry exported even when the build hides symbols.
    __attribute__((visibility("default"))) int user_initialize_plus(int, char*[], const char*,
                                                                    const char*, wchar_t[80])
    {
        return plugin::user_initialize();
    }

    __attribute__((visibility("default"))) void user_terminate_plus()
    {
        plugin::user_terminate();
    }
}

// C linkage leaves parameter types out of the symbol name, so linking would accept a mismatched
// signature; these checks stop the build instead.
static_assert(std::is_same_v<decltype(&user_initialize_plus), ProUserInitializeEntry>);
static_assert(std::is_same_v<decltype(&user_terminate_plus), ProUserTerminateEntry>);
