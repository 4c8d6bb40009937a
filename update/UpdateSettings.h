#pragma once
// What the administrator configures for the update checker: the system-scope settings of
// organisation "Marrowick", application "Velmorant". A user's own settings are not read, so
// no user can swap the key that installers are checked against.
#include <iosfwd>
#include <string>

namespace update
{

struct UpdateSettings
{
    std::string updateUrl;    // "UpdateUrl": where the update description lives
    std::string publicKeyPem; // "UpdatePublicKey": PEM public key installers are signed for
};

// Reads them from the files that system-scope settings are made of, in their order: each
// system configuration folder's (XDG_CONFIG_DIRS, else /etc/xdg) "Marrowick/Velmorant.conf",
// then each one's "Marrowick.conf"; the first file that holds a key gives its value. A file that
// is not a regular file (a named pipe, a device, a folder; a link is followed) is never opened:
// it counts as one that cannot be read, and a line on err names it.
UpdateSettings ReadUpdateSettings(std::ostream& err);

} // namespace update
