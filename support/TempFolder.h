#pragma once
// A private temporary folder: made with mkdtemp (mode 0700) under $TMPDIR, else /tmp, and
// removed with everything in it when the owner goes away.
#include <string>

namespace support
{

class TempFolder
{
public:
    // Makes a new folder named "<prefix>XXXXXX". Throws std::system_error on failure.
    explicit TempFolder(const std::string& prefix = "quorin-");
    ~TempFolder();

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;

    const std::string& path() const { return m_path; }

    // path() + "/" + name. The name must not contain "/" (std::invalid_argument otherwise).
    std::string pathOf(const std::string& name) const;

    // Creates a new file in the folder with O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, and returns
    // its open descriptor (the caller closes it). Throws std::system_error when the file
    // exists or cannot be made.
    int createFile(const std::string& name) const;

private:
    std::string m_path;
};

} // namespace support
