#pragma once
// Exception types of the archive layer. Readers catch CException to end a load cleanly;
// the cause tells what went wrong with the stream.
#include <exception>
#include <string>

namespace mfc
{

class CException : public std::exception
{
public:
    const char* what() const noexcept override { return "archive layer exception"; }
};

class CArchiveException : public CException
{
public:
    enum Cause
    {
        none,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
    };

    CArchiveException(Cause cause, std::wstring fileName)
        : m_cause(cause), m_strFileName(std::move(fileName))
    {
    }

    const char* what() const noexcept override;

    Cause m_cause;
    std::wstring m_strFileName;
};

// Raised by record readers that find a structurally valid stream holding the wrong content
// (for example an array element of an unexpected class detected after the array was read).
class CFileException : public CException
{
public:
    enum Cause
    {
        none,
        genericException,
    };

    CFileException(Cause cause, long osError, std::wstring fileName)
        : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName))
    {
    }

    const char* what() const noexcept override { return "file exception"; }

    Cause m_cause;
    long m_lOsError;
    std::wstring m_strFileName;
};

[[noreturn]] void ThrowArchiveException(CArchiveException::Cause cause,
                                        const std::wstring& fileName = {});

} // namespace mfc
