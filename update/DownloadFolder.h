#pragma once
// Where an installer is downloaded: a fresh private folder, so that no one else can plant or
// swap the file between its download, its check and its start.
#include <string>

namespace update
{

// The folder named by "TEMP", else "TMP", followed by "/" unless it already ends in "/" or
// "\"; without either, $TMPDIR (else /tmp) followed by "/".
std::string DownloadFolderPrefix();

// Makes "<prefix>kyv_update-XXXXXX" with mkdtemp (mode 0700). Returns its path, or an empty
// text with the reason in error.
std::string MakePrivateDownloadFolder(std::string& error);

} // namespace update
