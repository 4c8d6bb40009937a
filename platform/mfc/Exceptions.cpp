/*
 * Gives each archive failure cause a fixed text and provides the one function through which the
 * archive raises its errors.
 */
#include "platform/mfc/Exceptions.h"

namespace mfc
{

// Returns string literals, so nothing is allocated and the pointer outlives the exception. The
// file name is not included; handlers take it from m_strFileName.
const char* CArchiveException::what() const noexcept
{
    switch (m_cause)
    {
    case none:
        return "archive: no error";
    case genericException:
        return "archive: generic error";
    case readOnly:
        return "archive: written to a loading archive";
    case endOfFile:
        return "archive: unexpected end of data";
    case writeOnly:
        return "archive: read from a storing archive";
    case badIndex:
        return "archive: bad object or class index";
    case badClass:
        return "archive: unknown or unexpected class";
    case badSchema:
        return "archive: unsupported schema";
    }
    return "archive: error";
}

void ThrowArchiveException(CArchiveException::Cause cause, const std::wstring& fileName)
{
    throw CArchiveException(cause, fileName);
}

} // namespace mfc
