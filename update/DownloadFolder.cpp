/*
 * Chooses a temporary directory from the environment, makes a randomly named folder in it for its
 * owner alone, and keeps the list of paths to remove on an interrupt in step. The folder is listed
 * while it is made and the two files through a separate call; one later call takes all three off
 * again.
 */
#include "update/DownloadFolder.h"

#include "support/InterruptCleanup.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/stat.h>

namespace update
{

namespace
{

// An empty variable counts as unset, so the callers may use back() on the result.
const char* NonEmptyVariable(const char* name)
{
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

} // namespace

std::string DownloadFolderPrefix()
{
    const char* temp = NonEmptyVariable("TEMP");
    if (temp == nullptr)
        temp = NonEmptyVariable("TMP");
    if (temp != nullptr)
    {
        std::string prefix = temp;
        if (prefix.back() != '/' && prefix.back() != '\\')
            prefix += '/';
        return prefix;
    }
    const char* tmpdir = NonEmptyVariable("TMPDIR");
    std::string prefix = tmpdir != nullptr ? tmpdir : "/tmp";
    if (prefix.back() != '/')
        prefix += '/';
    return prefix;
}

std::string MakePrivateDownloadFolder(std::string& error)
{
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string stem = DownloadFolderPrefix() + "kyv_update-";
    std::random_device random;
    int reason = EEXIST;
    // Only a name already taken earns another try; a missing or unwritable parent ends the loop at
    // once.
    for (int attempt = 0; attempt < 100 && reason == EEXIST; ++attempt)
    {
        std::string folder = stem;
        for (int i = 0; i < 6; ++i)
            folder.push_back(kLetters[random() % (sizeof kLetters - 1)]);
        // Listed before it exists, so that no moment passes in which an interrupt would leave
        // it behind; mkdir, like mkdtemp, makes it only where nothing is.
        support::remove_on_interrupt(folder, support::Removal::Folder);
        if (::mkdir(folder.c_str(), 0700) == 0)
            return folder;
        // Saved first, because the next call may change errno.
        reason = errno;
        support::forget_on_interrupt(folder);
    }
    error = "cannot make a private folder " + stem + "XXXXXX: " + std::strerror(reason);
    return {};
}

void RemoveDownloadOnInterrupt(const std::string& target)
{
    support::remove_on_interrupt(target);
    support::remove_on_interrupt(target + ".sig");
}

void KeepDownloadOnInterrupt(const std::string& target)
{
    support::forget_on_interrupt(target);
    support::forget_on_interrupt(target + ".sig");
    // The folder is the text before the last slash: "/tmp/kyv_update-Ab12Cd/setup" gives
    // "/tmp/kyv_update-Ab12Cd", spelled as it was listed.
    support::forget_on_interrupt(target.substr(0, target.rfind('/')));
}

} // namespace update
