#pragma once
// The settings files that the suite reads through Qt's settings class (its native format: INI
// files under the XDG config folders), and whether they may be opened at all. Qt opens each of
// them as it is, so a named pipe in one's place that no one writes would keep the program
// waiting for good, inside whatever it was doing then; a file that is not a regular one is
// taken as one that cannot be read.
#include <string>
#include <vector>

namespace support
{

// The files that Qt's settings of an organisation and application read in the user scope, in
// the order it consults them: "<user>/<organisation>/<application>.conf",
// "<user>/<organisation>.conf", then "<folder>/<organisation>/<application>.conf" and
// "<folder>/<organisation>.conf" for each system folder. The user folder is $XDG_CONFIG_HOME,
// else $HOME/.config; the system folders are those of $XDG_CONFIG_DIRS, else /etc/xdg. A
// relative folder is taken from the working folder; the paths are absolute and cleaned of ".",
// ".." and doubled separators, as Qt names them.
std::vector<std::string> settings_files(const std::string& organisation,
                                        const std::string& application);

// True when each file is a regular file (a link to one included) or cannot be looked at (absent,
// say: Qt passes over those). Each that is something else (a named pipe, a device, a socket, a
// folder) is named on standard error, once in a process: `cannot read "<path>": it is not a
// regular file`. Nothing is opened.
bool settings_files_readable(const std::vector<std::string>& files);

// Forgets which files were named (for tests).
void reset_settings_file_reports();

} // namespace support
