#!/usr/bin/env bash
# Makes the test-only key pairs and the detached signatures of installer.sh that the update
# checker's tests use. Run by hand after changing installer.sh; the results are committed,
# so the tests need no openssl command. The private keys are not kept: the next run makes
# new pairs and signs again.
set -euo pipefail
cd "$(dirname "$0")"

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out test-rsa.key
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out other-rsa.key
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out test-ec.key
openssl genpkey -algorithm ED25519 -out test-ed25519.key
for key in test-rsa other-rsa test-ec test-ed25519; do
    openssl pkey -in "$key.key" -pubout -out "$key.pub"
done

openssl dgst -sha256 -sign test-rsa.key -out installer.sh.rsa.sig installer.sh
openssl dgst -sha256 -sign other-rsa.key -out installer.sh.other-rsa.sig installer.sh
openssl dgst -sha256 -sign test-ec.key -out installer.sh.ec.sig installer.sh
openssl pkeyutl -sign -rawin -inkey test-ed25519.key -in installer.sh \
    -out installer.sh.ed25519.sig

# Sanity: every signature verifies with its own public key.
openssl dgst -sha256 -verify test-rsa.pub -signature installer.sh.rsa.sig installer.sh
openssl dgst -sha256 -verify test-ec.pub -signature installer.sh.ec.sig installer.sh
openssl pkeyutl -verify -rawin -pubin -inkey test-ed25519.pub -in installer.sh \
    -sigfile installer.sh.ed25519.sig
rm -f test-rsa.key other-rsa.key test-ec.key test-ed25519.key
