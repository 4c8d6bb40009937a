#pragma once
// Detached signatures of downloaded installers: "<file>.sig" holds the raw signature of the
// file's bytes, SHA-256 with an RSA (PKCS #1 v1.5) or EC (DER ECDSA) key, or Ed25519 as it is.
#include <string>

namespace update
{

// Empty when the signature at signaturePath is a valid signature of the file at filePath by
// the PEM public key; otherwise the reason it is not accepted.
std::string VerifyDetachedSignature(const std::string& filePath, const std::string& signaturePath,
                                    const std::string& publicKeyPem);

} // namespace update
