#pragma once
// Our release-detection library: which Pro/ENGINEER Wildfire generation is the newest one
// installed, judged from the settings groups Pro/ENGINEER registers (organisation "PTC",
// application "Pro/ENGINEER"; on Linux the INI file PTC/Pro/ENGINEER.conf under the XDG
// config folders), one group per installed release.

#define OSTREVAN_API __attribute__((visibility("default")))

class QSettings;

// 0 when no Pro/ENGINEER is installed (no groups, or settings that cannot be read: a file of
// theirs that is not a regular file is named on standard error), 1 when only releases older
// than Wildfire 2.0 are, otherwise the newest n among the groups naming "Wildfire n.0".
OSTREVAN_API int QuorinGetLatestProeVersion();

namespace ostrevan
{

// The same answer from the given settings.
OSTREVAN_API int LatestProeVersion(QSettings& settings);

} // namespace ostrevan
