// kyv_update: asks the update server whether a newer Velmorant exists, and announces it or
// downloads, checks and starts its installer.
#include "update/UpdateFlows.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // -1 leaves the process as exit status 255.
    return update::RunUpdateChecker(args, update::FlowContext());
}
