#pragma once
#include "platform/mfc/Exceptions.h"

#include <functional>

namespace mfc::test
{

// Runs a read and tells how it ended: the cause of the archive exception it threw, or
// `none` when it returned.
inline CArchiveException::Cause ArchiveFailureOf(const std::function<void()>& read)
{
    try
    {
        read();
    }
    catch (const CArchiveException& e)
    {
        return e.m_cause;
    }
    return CArchiveException::none;
}

} // namespace mfc::test
