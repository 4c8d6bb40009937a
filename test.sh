#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh             g++ build in build/default
#   ./test.sh --sanitize  clang build in build/asan with AddressSanitizer/UBSan: the tests of the
#                         modules that read outside input, and every fuzz target
set -euo pipefail
cd "$(dirname "$0")"

preset=default
if [[ "${1:-}" == "--sanitize" ]]; then
  preset=asan
fi

scripts/install-packages.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
