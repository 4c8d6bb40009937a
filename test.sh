#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh             g++ build in build/default
#   ./test.sh --sanitize  clang build with AddressSanitizer/UBSan and fuzz targets in build/asan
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
