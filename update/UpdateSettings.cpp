#include "update/UpdateSettings.h"

#include <QSettings>

namespace update
{

UpdateSettings ReadUpdateSettings()
{
    const QSettings settings(QSettings::NativeFormat, QSettings::SystemScope, "Marrowick",
                             "Velmorant");
    UpdateSettings values;
    values.updateUrl = settings.value("UpdateUrl").toString().toStdString();
    values.publicKeyPem = settings.value("UpdatePublicKey").toString().toStdString();
    return values;
}

} // namespace update
