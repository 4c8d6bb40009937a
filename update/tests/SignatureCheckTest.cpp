#include "update/SignatureCheck.h"
#include "update/tests/TestFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using update::VerifyDetachedSignature;

using update::test::Data;
using update::test::ReadFile;

namespace
{

class SignatureCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = ::testing::TempDir() + "kyv-sig-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Write(const std::string& name, const std::string& content)
    {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string m_folder;
};

} // namespace

TEST_F(SignatureCheckTest, AcceptsOnlyTheRightKeysSignatureOfTheUnchangedFile)
{
    const std::string installer = ReadFile(Data("installer.sh"));
    ASSERT_FALSE(installer.empty());
    std::string changed = installer;
    changed[changed.size() / 2] ^= 0x01;
    const std::string original = Write("installer.sh", installer);
    const std::string altered = Write("altered.sh", changed);
    const std::string empty = Write("empty.sig", "");
    const std::string huge = Write("huge.sig", std::string(64 * 1024 + 1, 's'));
    const std::string rsa = ReadFile(Data("test-rsa.pub"));
    const std::string ec = ReadFile(Data("test-ec.pub"));
    const std::string ed = ReadFile(Data("test-ed25519.pub"));

    struct Case
    {
        const char* name;
        std::string file;
        std::string signature;
        std::string key;
        std::string reason; // empty: accepted; else a part of the reason
    };
    const Case cases[] = {
        {"rsa", original, Data("installer.sh.rsa.sig"), rsa, ""},
        {"ec", original, Data("installer.sh.ec.sig"), ec, ""},
        {"ed25519", original, Data("installer.sh.ed25519.sig"), ed, ""},
        {"other key", original, Data("installer.sh.other-rsa.sig"), rsa, "does not match"},
        {"other type", original, Data("installer.sh.ec.sig"), rsa, "does not match"},
        {"ed25519 sig, ec key", original, Data("installer.sh.ed25519.sig"), ec, "does not match"},
        {"one byte changed", altered, Data("installer.sh.rsa.sig"), rsa, "does not match"},
        {"ed25519 changed", altered, Data("installer.sh.ed25519.sig"), ed, "does not match"},
        {"no key", original, Data("installer.sh.rsa.sig"), "", "no public key"},
        {"not a key", original, Data("installer.sh.rsa.sig"),
         "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", "cannot be read"},
        {"cut key", original, Data("installer.sh.rsa.sig"), rsa.substr(0, rsa.size() / 2),
         "cannot be read"},
        {"no signature", original, m_folder + "/missing.sig", rsa, "no signature"},
        {"empty signature", original, empty, rsa, "no signature"},
        {"huge signature", original, huge, rsa, "too large"},
        {"missing file", m_folder + "/missing.sh", Data("installer.sh.rsa.sig"), rsa,
         "cannot read"},
    };
    for (const Case& c : cases)
    {
        const std::string reason = VerifyDetachedSignature(c.file, c.signature, c.key);
        if (c.reason.empty())
            EXPECT_EQ(reason, "") << c.name;
        else
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
}
