#!/usr/bin/env bash
# Makes the zlib-block streams and the compound files that hold display-list streams in
# their plain and compressed forms. The compound files are written by the npm package cfb;
# the "__Zip" streams are the libstorm fixtures of make_implode_fixtures.sh (run that first).
# Needs python3 and npm, used by hand only.
#
# Every display-list stream decodes to implode_source.bin ("the payload"), except where a
# stream is meant to be told apart: plain "DisplayLists" streams beside a compressed form hold
# "PLAIN STREAM".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# zlib blocks: the signed form (16-byte signature, 32-bit sizes, 8-byte zero header at the
# end) and the older unsigned form (16-bit sizes, 4-byte zero header at the end).
/usr/bin/python3 - "$here" <<'PY'
import struct, sys, zlib
here = sys.argv[1]
payload = open(f"{here}/implode_source.bin", "rb").read()
signature = bytes.fromhex("231DD571DA8148A2A85898B21B89EF99")
def blocks(size):
    return [payload[i:i + size] for i in range(0, len(payload), size)]
signed = bytearray(signature)
for b in blocks(4000):
    z = zlib.compress(b, 9)
    signed += struct.pack("<II", len(b), len(z)) + z
signed += struct.pack("<II", 0, 0)
open(f"{here}/zlb_signed.bin", "wb").write(signed)
unsigned = bytearray()
for b in blocks(5000):
    z = zlib.compress(b, 9)
    unsigned += struct.pack("<HH", len(b), len(z)) + z
unsigned += struct.pack("<HH", 0, 0)
open(f"{here}/zlb_unsigned.bin", "wb").write(unsigned)
PY

cd "$work"
npm init -y >/dev/null && npm install --silent cfb >/dev/null
node - "$here" <<'JS'
const CFB = require('cfb');
const fs = require('fs');
const here = process.argv[2];
const read = f => fs.readFileSync(`${here}/${f}`);
const plain = Buffer.from('PLAIN STREAM');
const add = (file, path, content) => CFB.utils.cfb_add(file, path, content);

// One file, one storage per way a display-list stream can be stored.
const forms = CFB.utils.cfb_new();
add(forms, '/_MO_VERSION_3000', Buffer.alloc(0));
add(forms, '/_DL_VERSION_2900', Buffer.alloc(0));
add(forms, '/Preview', Buffer.from('not a picture'));
add(forms, '/DisplayLists', read('implode_source.bin'));             // found when no Contents
add(forms, '/Contents/DisplayLists__ZLB', read('zlb_signed.bin'));   // preferred over ...
add(forms, '/Contents/DisplayLists', plain);                         // ... the plain stream
add(forms, '/Unsigned/DisplayLists__zlb', read('zlb_unsigned.bin'));
add(forms, '/Short/DisplayLists__ZLB', Buffer.from([0x23, 0x1D, 0xD5]));
add(forms, '/Short/DisplayLists', plain);
add(forms, '/ZipOnly/DisplayLists__Zip', read('implode_ascii_2048.bin'));
add(forms, '/ZipAndPlain/DisplayLists__Zip', read('implode_binary_1024.bin'));
add(forms, '/ZipAndPlain/DisplayLists', plain);
add(forms, '/BadZip/DisplayLists__Zip', Buffer.from([7, 7, 7, 7, 7]));
add(forms, '/Nothing/Other', plain);
CFB.writeFile(forms, `${here}/stream_forms.sldprt`);

// Version stamps that must be read as 0 or refused.
const stamps = (name, entries) => {
  const f = CFB.utils.cfb_new();
  for (const e of entries) add(f, '/' + e, Buffer.alloc(0));
  CFB.writeFile(f, `${here}/${name}.sldprt`);
};
stamps('stamp_model_only', ['_MO_VERSION_1500', 'Header2', 'Contents/DisplayLists', 'Preview']);
stamps('stamp_odd_numbers', ['_MO_VERSION_', '_DL_VERSION_-5', 'Header2', 'Preview']);
stamps('stamp_too_few', ['_MO_VERSION_3000', '_DL_VERSION_3000']); // npm adds a third element
const crowd = [];
for (let i = 0; i < 600; i++) crowd.push('A' + String(i).padStart(3, '0'));
stamps('stamp_beyond_512', crowd.concat(['_MO_VERSION_3000', '_DL_VERSION_3000']));
JS
ls -la "$here"
