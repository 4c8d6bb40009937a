#!/usr/bin/env bash
# Installs what is missing, builds if needed and runs one of the built programs:
#   ./run.sh PROGRAM [ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

if [[ $# -lt 1 ]]; then
  echo "usage: ./run.sh PROGRAM [ARGS...]" >&2
  exit 2
fi
program=$1
shift

"$root/scripts/install-packages.sh"
if [[ ! -f "$root/build/default/build.ninja" ]]; then
  (cd "$root" && cmake --preset default >/dev/null)
fi
cmake --build "$root/build/default" --target "$program" >&2

exec "$root/build/default/bin/$program" "$@"
