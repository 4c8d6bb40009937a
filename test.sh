#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh             g++ build in build/default
#   ./test.sh --sanitize  clang build in build/asan with AddressSanitizer/UBSan: the tests of the
#                         modules that read outside input, and every fuzz target
#   ./test.sh --ci        as ./test.sh, in build/ci without debug information or the benchmark
#                         programs (.ci/run)
set -euo pipefail
cd "$(dirname "$0")"

preset=default
case "${1:-}" in
  "") ;;
  --sanitize) preset=asan ;;
  --ci) preset=ci ;;
  *)
    echo "usage: ./test.sh [--sanitize | --ci]" >&2
    exit 2
    ;;
esac

scripts/install-packages.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
