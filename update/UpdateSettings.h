#pragma once
// What the administrator configures for the update checker: the system-scope settings of
// organisation "Marrowick", application "Velmorant". A user's own settings are not read, so
// no user can swap the key that installers are checked against.
#include <string>

namespace update
{

struct UpdateSettings
{
    std::string updateUrl;    // "UpdateUrl": where the update description lives
    std::string publicKeyPem; // "UpdatePublicKey": PEM public key installers are signed for
};

UpdateSettings ReadUpdateSettings();

} // namespace update
