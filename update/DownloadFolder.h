#pragma once
// Where an installer is downloaded: a fresh private folder, so that no one else can plant or
// swap the file between its download, its check and its start.
#include <string>

namespace update
{

// The folder named by "TEMP", else "TMP", followed by "/" unless it already ends in "/" or
// "\"; without either, $TMPDIR (else /tmp) followed by "/".
std::string DownloadFolderPrefix();

// Makes "<prefix>kyv_update-XXXXXX" as mkdtemp does (a new folder, mode 0700), listed for
// removal on an interrupting signal (SIGINT, SIGTERM, SIGHUP) once its files are gone. Returns
// its path, or an empty text with the reason in error.
std::string MakePrivateDownloadFolder(std::string& error);

// Lists the download target and its signature (target + ".sig") in that folder for removal on
// an interrupting signal: an interrupted download leaves nothing behind.
void RemoveDownloadOnInterrupt(const std::string& target);
// Takes the target, its signature and their folder off that list: the download is kept, handed
// on to the installer, or removed already.
void KeepDownloadOnInterrupt(const std::string& target);

} // namespace update
