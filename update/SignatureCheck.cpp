/*
 * Checks a file against a detached signature and a PEM public key and answers with a reason, an
 * empty one meaning accepted. Verify reads the key first, then maps the signature and the file
 * into memory and hands both to OpenSSL in one call; the first step that fails ends it with its
 * own reason. The function around it clears OpenSSL's error queue whichever way Verify ended.
 */
#include "update/SignatureCheck.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace update
{

namespace
{

// A signature of exactly 65536 bytes still passes the size check in Verify; one of 65537 is
// refused before OpenSSL sees it.
constexpr std::size_t kMaxSignatureBytes = 64 * 1024;

struct FileCloser
{
    int fd;
    ~FileCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The whole file, mapped read-only; Ed25519 signs the message in one piece.
class MappedFile
{
public:
    explicit MappedFile(const std::string& path)
    {
        // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
        {
            m_error = std::strerror(errno);
            return;
        }
        // Closes the descriptor on every way out below; a mapping stays valid after its descriptor
        // is closed.
        FileCloser closer{fd};
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        {
            m_error = "not a regular file";
            return;
        }
        m_size = static_cast<std::size_t>(st.st_size);
        // mmap refuses a length of 0, so an empty file ends here with no error and no mapping;
        // callers tell it apart by Size().
        if (m_size == 0)
            return;
        void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED)
        {
            m_error = std::strerror(errno);
            m_size = 0;
            return;
        }
        m_data = static_cast<const unsigned char*>(data);
    }
    ~MappedFile()
    {
        if (m_data != nullptr)
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
    }
    // A copy would unmap the same range a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const std::string& Error() const { return m_error; }
    const unsigned char* Data() const
    {
        // Gives an empty file a valid address to go with its length of 0.
        static const unsigned char empty = 0;
        return m_data != nullptr ? m_data : &empty;
    }
    std::size_t Size() const { return m_size; }

private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::string m_error;
};

struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioDeleter
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct DigestContextDeleter
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string Verify(const std::string& filePath, const std::string& signaturePath,
                   const std::string& publicKeyPem)
{
    if (publicKeyPem.empty())
        return "no public key in the settings";
    // The BIO reads the string's own memory without copying it, so publicKeyPem must outlive bio.
    std::unique_ptr<BIO, BioDeleter> bio(
        BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key)
        return "the public key in the settings cannot be read";
    // Stays null for Ed25519: EVP_DigestVerifyInit fails for that key type when a digest is named.
    const EVP_MD* digest = nullptr;
    switch (EVP_PKEY_get_base_id(key.get()))
    {
    case EVP_PKEY_RSA:
    case EVP_PKEY_EC:
        digest = EVP_sha256();
        break;
    case EVP_PKEY_ED25519:
        break; // hashes the message itself
    default:
        return "the public key is not an RSA, EC or Ed25519 key";
    }

    const MappedFile signature(signaturePath);
    if (!signature.Error().empty())
        return "no signature: " + signature.Error();
    if (signature.Size() == 0)
        return "no signature: the signature file is empty";
    if (signature.Size() > kMaxSignatureBytes)
        return "the signature file is too large";
    const MappedFile file(filePath);
    if (!file.Error().empty())
        return "cannot read the file: " + file.Error();

    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key.get()) != 1)
        return "the signature check cannot be set up";
    // Only 1 means a match: 0 is a mismatch and a negative value another error, so a test for
    // non-zero would accept errors.
    if (EVP_DigestVerify(context.get(), signature.Data(), signature.Size(), file.Data(),
                         file.Size()) != 1)
        return "the signature does not match";
    return {};
}

} // namespace

std::string VerifyDetachedSignature(const std::string& filePath, const std::string& signaturePath,
                                    const std::string& publicKeyPem)
{
    std::string reason = Verify(filePath, signaturePath, publicKeyPem);
    // A refused key or signature leaves entries in the thread's OpenSSL error queue; they
    // must not surface in a later, unrelated OpenSSL call.
    ERR_clear_error();
    return reason;
}

} // namespace update
