/*
 * Makes a uniquely named folder on construction and deletes it with its contents on destruction.
 * m_path is the whole state: a non-empty value means this object owns that folder, an empty one
 * that it owns nothing. Moves hand the path over, so one object at a time deletes it. createFile
 * goes through pathOf, which keeps new files directly inside the folder.
 */
#include "support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace support
{

TempFolder::TempFolder(const std::string& prefix)
{
    if (prefix.find('/') != std::string::npos)
        throw std::invalid_argument("temporary folder prefix must not contain '/'");
    const char* base = std::getenv("TMPDIR");
    std::string root = (base != nullptr && *base != '\0') ? base : "/tmp";
    std::string pattern = root + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated buffer;
    // m_path is then read back from it.
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) // mkdtemp makes the folder with mode 0700
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    m_path = buffer.data();
}

TempFolder::~TempFolder()
{
    if (!m_path.empty())
    {
        // With an error code, a failed deletion is not thrown out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

TempFolder::TempFolder(TempFolder&& other) noexcept : m_path(std::move(other.m_path))
{
    // A moved-from string has no guaranteed value; left non-empty, it could make the other
    // destructor delete the folder.
    other.m_path.clear();
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept
{
    if (this != &other)
    {
        if (!m_path.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

std::string TempFolder::pathOf(const std::string& name) const
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        throw std::invalid_argument("not a plain file name: " + name);
    return m_path + "/" + name;
}

int TempFolder::createFile(const std::string& name) const
{
    const std::string full = pathOf(name);
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "create " + full);
    return fd;
}

} // namespace support
