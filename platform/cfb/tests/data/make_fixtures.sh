#!/usr/bin/env bash
# Makes the compound-file fixtures with tools written elsewhere, so that the reader is checked
# against files it did not write itself. Needs (installed by hand, not by the build):
#   Debian: libgsf-bin (gsf), gir1.2-gsf-1 + python3-gi (libgsf from Python, for 4096-byte
#   sectors), libolecf-utils (olecfinfo, the reference listing); npm: cfb.
# Every stream holds pattern(size, i) = (i*131 + size*7 + (i >> 9)) & 0xFF, which the tests
# recompute from the stream's size.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pattern() { # size file
  /usr/bin/python3 -c "
import sys
n = int(sys.argv[1])
sys.stdout.buffer.write(bytes(((i*131 + n*7 + (i >> 9)) & 0xFF) for i in range(n)))" "$1" > "$2"
}

# 1. gsf createole: a nested storage, mini and regular streams, a stream of exactly 4096 bytes.
mkdir -p "$work/gsf/Contents/Deeper"
pattern 100 "$work/gsf/small"
pattern 10000 "$work/gsf/large"
pattern 4096 "$work/gsf/Contents/Cutoff"
pattern 4095 "$work/gsf/Contents/Below"
pattern 0 "$work/gsf/Contents/Empty"
pattern 3000 "$work/gsf/Contents/Deeper/Leaf"
(cd "$work/gsf" && gsf createole "$here/gsf_nested.cfb" small large Contents >/dev/null)

# 2. libgsf with 4096-byte sectors (version 4 files).
/usr/bin/python3 - "$here/gsf_4k.cfb" <<'PY'
import sys, gi
gi.require_version('Gsf', '1')
from gi.repository import Gsf
def pattern(n):
    return bytes(((i*131 + n*7 + (i >> 9)) & 0xFF) for i in range(n))
sink = Gsf.OutputStdio.new(sys.argv[1])
ole = Gsf.OutfileMSOle.new_full(sink, 4096, 64)
for name, size in (("Alpha", 70000), ("beta", 300)):
    s = ole.new_child(name, False)
    s.write(pattern(size))
    s.close()
sub = ole.new_child("Nested", True)
s = sub.new_child("Gamma", False)
s.write(pattern(9000))
s.close()
sub.close()
ole.close()
PY

# 3. The npm package cfb: many siblings (a deep tree), names in mixed case and beyond ASCII.
mkdir -p "$work/npm" && cd "$work/npm"
npm init -y >/dev/null && npm install --silent cfb >/dev/null
node - "$here/npm_many.cfb" "$here/npm_small.cfb" <<'JS'
const CFB = require('cfb');
const pattern = n => { const b = Buffer.alloc(n); for (let i = 0; i < n; i++) b[i] = (i*131 + n*7 + (i >> 9)) & 0xFF; return b; };
const many = CFB.utils.cfb_new();
for (let i = 0; i < 40; i++) CFB.utils.cfb_add(many, `/Stream${i}`, pattern(i * 97));
CFB.utils.cfb_add(many, '/MixedCase', pattern(5000));
CFB.utils.cfb_add(many, '/Résumé', pattern(77));
CFB.utils.cfb_add(many, '/Store/Child', pattern(123));
CFB.utils.cfb_add(many, '/Store/Big', pattern(20000));
CFB.writeFile(many, process.argv[2]);
// A small file for the truncation and corruption sweep.
const small = CFB.utils.cfb_new();
CFB.utils.cfb_add(small, '/One', pattern(200));
CFB.utils.cfb_add(small, '/Dir/Two', pattern(5000));
CFB.writeFile(small, process.argv[3]);
JS

# The reference listings the tests compare against.
for f in gsf_nested gsf_4k npm_many npm_small; do
  olecfinfo "$here/$f.cfb" | sed -n '/^Storage and stream items:/,$p' > "$here/$f.olecfinfo.txt"
done
