#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not installed yet.
#   scripts/install-packages.sh          the packages of scripts/packages.d/*.txt
#   scripts/install-packages.sh --peers  also the optional benchmark peers (scripts/peers.d/*.txt)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=("$here"/packages.d/*.txt)
if [[ "${1:-}" == "--peers" ]]; then
  lists+=("$here"/peers.d/*.txt)
fi

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "${lists[@]}" | sort -u)

# One query for the whole list: a package that dpkg does not know is left out of its answer
# (and makes it exit 1), so whatever is not listed as installed is missing.
mapfile -t installed < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${wanted[@]}" \
  2>/dev/null | awk '$1 == "installed" { print $2 }' | sort -u || true)
mapfile -t missing < <(comm -23 <(printf '%s\n' "${wanted[@]}") \
  <(printf '%s\n' "${installed[@]}"))

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
