#pragma once
// kyv_update's two flows: announce a newer release, or download, check and start its
// installer. Each returns the program's exit code.
#include "update/UpdateOptions.h"
#include "update/UrlDownloader.h"

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

namespace update
{

struct FlowContext
{
    std::ostream* out = nullptr; // standard output unless set
    std::ostream* err = nullptr; // standard error unless set
    TransferLimits limits;
    std::chrono::milliseconds installerWait{30000};
};

// The whole program after its name: the first line, the options and the chosen flow.
int RunUpdateChecker(const std::vector<std::string>& args, const FlowContext& context);

int RunCheckFlow(const UpdateOptions& options, const FlowContext& context);
int RunInstallFlow(const UpdateOptions& options, const FlowContext& context);

} // namespace update
