#!/usr/bin/env bash
# Makes the implode fixtures with libstorm's PKWARE DCL compressor, in both literal modes
# (binary and ASCII) and with the three dictionary sizes. Needs libstorm-dev and a C
# compiler, installed by hand; the build never runs this.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The source: text with repeats near and far, every byte value, noise, long runs.
/usr/bin/python3 - "$here/implode_source.bin" <<'PY'
import sys
words = b"display list body face edge loop tessellation material texture light view layer".split()
text = bytearray()
i = 0
while len(text) < 9000:
    text += words[(i * 7 + i // 5) % len(words)] + (b"\r\n" if i % 9 == 8 else b" ")
    i += 1
state = 12345
noise = bytearray()
for k in range(1500):
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    noise.append(state >> 16 & 0xFF)
text += bytes(range(256)) * 4 + noise + bytes((k * 37) & 0xFF for k in range(2000)) + b"A" * 600
open(sys.argv[1], "wb").write(bytes(text))
PY

cc -O2 -o "$work/implode" "$here/../../../tests/support/libstorm_implode.c" -lstorm
for mode in binary ascii; do
  for dict in 1024 2048 4096; do
    "$work/implode" "$mode" "$dict" "$here/implode_source.bin" "$here/implode_${mode}_${dict}.bin"
  done
done
