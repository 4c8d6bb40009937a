// proe_plugin_setup: registers the Velmorant plug-in with every installed Pro/ENGINEER Wildfire
// release by copying the generation's protk.dat into the release's text folder, then writes a
// report of what failed into Velmorant's plug-in folder. It takes no arguments and always exits
// with 0: an installer step that fails must not abort the surrounding installation, the report
// tells the user what to finish by hand.
#include "proe/common/ProeInstallation.h"
#include "support/BufferedOutputFile.h"
#include "support/InterruptCleanup.h"
#include "support/ReplacingFile.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

const char* const kStars = "**********************************************************\n";

struct Generation
{
    const char* name;
    const char* folder;
};
// Newest first: a group naming several generations gets the newest plug-in first.
const Generation kGenerations[] = {
    {"Wildfire 4.0", "/plugins/wf4/protk.dat"},
    {"Wildfire 3.0", "/plugins/wf3/protk.dat"},
    {"Wildfire 2.0", "/plugins/wf2/protk.dat"},
};

// Copies source to a destination that must not exist yet. The copy is made under a temporary
// name beside the destination and moved there only when complete, and never over anything that
// is there by then (a protk.dat that appeared meanwhile, or a link planted in its place): a run
// that fails or is stopped mid-copy leaves no cut protk.dat that would block every later run.
bool CopyExclusively(const std::string& source, const std::string& destination)
{
    struct stat existing;
    if (::lstat(destination.c_str(), &existing) == 0)
        return false;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    support::BufferedOutputFile out;
    const std::string temporary = support::open_temporary_beside(out, destination);
    if (temporary.empty())
    {
        ::close(in);
        return false;
    }
    bool read = true;
    char buffer[65536];
    for (;;)
    {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            read = false;
        if (got <= 0)
            break;
        out.append(std::string_view(buffer, static_cast<size_t>(got)));
        out.commit();
    }
    ::close(in);
    if (out.close() && read)
        return support::place_new_file(temporary, destination) == 0;
    support::remove_temporary(temporary);
    return false;
}

bool IsAbsoluteFolder(const QString& folder)
{
    return !folder.isEmpty() && folder.startsWith(QLatin1Char('/'));
}

QString Report(const QStringList& failures, int result, const QString sources[3])
{
    QString text;
    const QString stars = QString::fromLatin1(kStars);
    if (failures.isEmpty())
        return stars + "         Installing Velmorant Pro/E Plugin Succeeded      \n" + stars +
               "\n";
    text += stars + "    Installing Velmorant Pro/E Plugin Install Results     \n" + stars + "\n";
    for (const QString& message : failures)
        text += stars + message + "\n" + stars + "\n";
    if (result == 1)
        text += stars + "Protk.dat location for WF2 " + sources[2] + "\n" +
                "Protk.dat location for WF3 " + sources[1] + "\n" + "Protk.dat location for WF4 " +
                sources[0] + "\n" + stars + "\n";
    text += stars + "\n";
    text += "The Protk.dat file is needed to allow Pro/E to locate the proper plug-ins\n"
            "The installer may fail to copy protk.dat to the appropriate location due to one of "
            "the following reasons:\n\n"
            "** The destination directory is write-protected.\n"
            "** A copy of protk.dat already exists in the destination location.\n"
            "** The installer was not able to find Pro/E information in the registry\n\n"
            "To complete the installation, please move the file protk.dat \n"
            "to location of the destination text directory. For example: C:\\Program "
            "Files\\proeWildfire 3.0\\text \n\n"
            "If the protk.dat file already exists, you need to merge the above mentioned "
            "protk.dat file with this file.\n"
            "Merging can be accomplished by copying the contents of the protk.dat text to the top "
            "of the destination file.\n";
    return text;
}

// Writes the report anew, replacing the old one as a whole (a link in its place is replaced,
// not written through); a report that cannot be written goes to standard error so that it is
// not lost.
void WriteReport(const QString& path, const QByteArray& report)
{
    if (!path.isEmpty() &&
        support::replace_file(
            path.toStdString(),
            std::string_view(report.constData(), static_cast<size_t>(report.size()))))
        return;
    std::fwrite(report.constData(), 1, static_cast<size_t>(report.size()), stderr);
}

} // namespace

int main()
{
    const QString velmorant = QString::fromStdString(proe::RendererInstallFolder());
    // Settings that cannot be read (a named pipe in their place, say) count as none.
    const std::unique_ptr<QSettings> proeSettings =
        proe::UserSettings(proe::kSettingsOrganisation, proe::kSettingsApplication);
    const QStringList groups = proeSettings ? proeSettings->childGroups() : QStringList();

    QString sources[3];
    for (int i = 0; i < 3; ++i)
        sources[i] = velmorant + QLatin1String(kGenerations[i].folder);

    const QString noProe = QStringLiteral("The installer was not able to find Pro/E installation "
                                          "from the registry, The installation should be "
                                          "finished manually\n");
    QStringList failures;
    int result = 0;
    int copied = 0;
    // Without Velmorant's folder every path would start at the root: copy nothing and say so.
    const bool haveVelmorant = !velmorant.isEmpty();
    if (!haveVelmorant)
        failures << QStringLiteral(
            "The installer was not able to find the Velmorant installation from the registry, The "
            "installation should be finished manually\n");
    if (groups.isEmpty())
    {
        failures << noProe;
        result = haveVelmorant ? 1 : 0;
    }
    else if (haveVelmorant)
    {
        const QStringList keys = proeSettings->allKeys();
        for (const QString& group : groups)
            for (int i = 0; i < 3; ++i)
            {
                if (!group.contains(QLatin1String(kGenerations[i].name)))
                    continue;
                for (const QString& key : keys)
                {
                    if (!key.contains(group) || !key.contains(QStringLiteral("InstallDir")))
                        continue;
                    const QString folder = proeSettings->value(key).toString();
                    const QString destination = folder + QStringLiteral("/text/protk.dat");
                    // A relative or empty folder would land the copy somewhere unrelated.
                    if (IsAbsoluteFolder(folder) &&
                        CopyExclusively(sources[i].toStdString(), destination.toStdString()))
                        ++copied;
                    else
                        failures << QStringLiteral("Moving the file \n") + sources[i] +
                                        QStringLiteral("\nTo\n") + destination +
                                        QStringLiteral("\nFailed.");
                }
            }
        // Success means a registration was copied: settings that name no installation of a
        // supported generation (only "Wildfire 5.0" groups, or groups without an install
        // folder) are reported as no installation at all.
        if (copied == 0 && failures.isEmpty())
        {
            failures << noProe;
            result = 1;
        }
    }

    const QByteArray report = Report(failures, result, sources).toUtf8();
    WriteReport(haveVelmorant ? velmorant + QStringLiteral("/plugins/readme.txt") : QString(),
                report);
    return 0;
}
