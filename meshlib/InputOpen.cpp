/*
 * Opens one input for a reader, from a path or standard input.
 */
#include "meshlib/InputOpen.h"

#include "platform/kyvrender/kyvMessages.h"

#include <string>

namespace kyvgeo
{

bool open_input(support::InputStream& input, const char* path, bool standard_input)
{
    std::string reason;
    if (standard_input ? input.open_standard_input(reason) : input.open(path, reason))
        return true;
    // Other failure reasons are dropped here, leaving the caller only the false result.
    if (reason == support::stream_too_long_reason(support::kExpansionBudget))
        kyv_warning("cannot read \"%s\": %s\n", path, reason.c_str());
    return false;
}

} // namespace kyvgeo
