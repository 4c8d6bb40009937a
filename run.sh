#!/usr/bin/env bash
# Installs what is missing, builds if needed and runs one of the built programs:
#   ./run.sh PROGRAM [ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build="$root/build/default"

"$root/scripts/install-packages.sh"

# Configured when the build folder has never been, or when a CMake file of the tree is newer
# than the last configure, which writes the list of programs read below. Otherwise the build
# step alone reconfigures if it needs to.
stamp="$build/programs.txt"
cmake_files_changed() {
  [[ -n $(find "$root" \( -path "$root/build" -o -path "$root/build-*" -o -path "$root/.git" \) \
    -prune -o \( -name CMakeLists.txt -o -name '*.cmake' -o -path "$root/cmake/*" \
    -o -path "$root/CMakePresets.json" \) -newer "$stamp" -print -quit) ]]
}
if [[ ! -f "$build/CMakeCache.txt" || ! -f "$build/build.ninja" || ! -f "$stamp" ]] ||
  cmake_files_changed; then
  (cd "$root" && cmake --preset default >/dev/null)
fi

list_programs() {
  if [[ -s "$build/programs.txt" ]] && grep -q . "$build/programs.txt"; then
    sed -e '/^$/d' -e 's/^/  /' "$build/programs.txt"
  else
    echo "  (none yet)"
  fi
}

if [[ $# -lt 1 ]]; then
  echo "usage: ./run.sh PROGRAM [ARGS...]" >&2
  echo "programs:" >&2
  list_programs >&2
  exit 2
fi
program=$1
shift

if ! grep -qxF -- "$program" "$build/programs.txt" 2>/dev/null; then
  echo "run.sh: unknown program '$program'; programs:" >&2
  list_programs >&2
  exit 2
fi
cmake --build "$build" --target "$program" >&2
exec "$build/bin/$program" "$@"
