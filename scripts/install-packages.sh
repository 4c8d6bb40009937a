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

missing=()
while read -r pkg; do
  [[ -z "$pkg" ]] && continue
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done < <(cat "${lists[@]}" 2>/dev/null | sed -e 's/#.*//' -e 's/[[:space:]]//g' | sort -u)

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
