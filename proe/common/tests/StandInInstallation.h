#pragma once
// A stand-in Pro/ENGINEER installation in a private folder, registered in private settings:
// <root>/install/{bin/proe, text/, i486_nt/obj/, x86e_win64/obj/} with the message program and
// the image converter (when the build has put it in place) in one of the two tools folders, and
// <root>/config/PTC/Pro/ENGINEER.conf naming the install folder under the group "Wildfire 4.0". The
// settings of the process point at <root>/config.
#include "support/TempFolder.h"

#include <string>

namespace proe::testing
{

class StandInInstallation
{
public:
    // Tools in "i486_nt/obj" or, with win64, in "x86e_win64/obj".
    explicit StandInInstallation(bool win64 = false);
    const std::string& installFolder() const { return m_install; }
    // The settings folder (XDG_CONFIG_HOME for programs started from the test).
    std::string configFolder() const { return m_root.path() + "/config"; }

private:
    support::TempFolder m_root{"proe-installation-"};
    std::string m_install;
};

} // namespace proe::testing
