#include "support/ReplacingFile.h"

#include "support/SameFile.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace support
{

std::string open_temporary_beside(BufferedOutputFile& file, const std::string& target)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string temporary = folder + "." + name + ".";
        for (int i = 0; i < 8; ++i)
            temporary.push_back(kLetters[random() % (sizeof kLetters - 1)]);
        temporary += ".part";
        if (file.open(temporary, BufferedOutputFile::Mode::CreateNew))
            return temporary;
        if (file.error() != EEXIST)
            break;
    }
    return {};
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::open(const std::string& path)
{
    discard();
    m_error = 0;
    m_path = path;
    if (path.empty() || path.back() == '/')
    {
        m_error = EISDIR;
        return false;
    }
    m_temporary = open_temporary_beside(m_file, path);
    return !m_temporary.empty();
}

bool ReplacingFile::commit()
{
    if (m_temporary.empty())
    {
        if (m_error == 0 && m_file.error() == 0)
            m_error = EBADF;
        return false;
    }
    if (!m_file.close())
    {
        discard();
        return false;
    }
    // rename(2) replaces a link at the target by the new file and refuses to replace a folder.
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
    {
        m_error = errno;
        discard();
        return false;
    }
    m_temporary.clear();
    return true;
}

void ReplacingFile::discard()
{
    m_file.abandon();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool replace_file(const std::string& path, std::string_view text, int* error)
{
    ReplacingFile file;
    bool written = file.open(path);
    if (written)
    {
        file.append(text);
        written = file.commit();
    }
    if (!written && error)
        *error = file.error();
    return written;
}

bool append_to_file(const std::string& path, std::string_view text, int* error)
{
    BufferedOutputFile file;
    bool written = file.open(path, BufferedOutputFile::Mode::Append);
    if (written)
    {
        file.append(text);
        written = file.close();
    }
    if (!written && error)
        *error = file.error();
    return written;
}

bool append_to_log(const std::string& folder, const std::string& name, std::string_view text,
                   const std::string& spared)
{
    auto append = [&](const std::string& log)
    { return (spared.empty() || !names_same_file(log, spared)) && append_to_file(log, text); };
    return append(folder + name) || (!folder.empty() && append(name));
}

} // namespace support
