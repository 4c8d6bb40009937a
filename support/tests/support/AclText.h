#pragma once
// Sets an ACL written as text (acl(5)'s short form) on a file or folder, for tests that make
// files only some may read. The text is the test's own: one that does not parse is a failure.
#include <acl/libacl.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/acl.h>

namespace support::test
{

// 0, or why it could not be set (ENOTSUP where the file system keeps no ACLs).
inline int set_acl(const std::string& path, acl_type_t type, const std::string& text)
{
    acl_t acl = ::acl_from_text(text.c_str());
    EXPECT_NE(acl, nullptr) << text;
    if (acl == nullptr)
        return EINVAL;
    const int error = ::acl_set_file(path.c_str(), type, acl) == 0 ? 0 : errno;
    ::acl_free(acl);
    return error;
}

} // namespace support::test
