#!/usr/bin/env bash
# Makes the SolidWorks model fixtures: the display-list streams come from the fixture models
# (tests/support/SwFixtureModels.cpp) through the test stream builder; python3's zlib writes
# both "__ZLB" forms, libstorm's PKWARE DCL compressor the "__Zip" form; libgsf's
# `gsf createole` packs some files, the npm package cfb the others. Also writes the import
# fuzzer's seeds. Needs a configured build folder (default build/default), python3,
# libgsf-bin, libstorm-dev, a C compiler and npm, installed by hand; CI never runs this.
#
#   make_models.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
build=${1:-$root/build/default}
seeds=$root/readers/solidworks/import/fuzz/import_corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target solidworks_model_streams >/dev/null
mkdir -p "$seeds"
"$build/tests/solidworks_model_streams" "$work" "$seeds"

# "__ZLB": the signed form (16-byte signature, 32-bit sizes, a zero header at the end) and the
# older unsigned form (16-bit sizes); small blocks so that every stream spans several.
/usr/bin/python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
signature = bytes.fromhex("231DD571DA8148A2A85898B21B89EF99")
def blocks(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)]
def signed(data, size):
    out = bytearray(signature)
    for b in blocks(data, size):
        z = zlib.compress(b, 9)
        out += struct.pack("<II", len(b), len(z)) + z
    return out + struct.pack("<II", 0, 0)
def unsigned(data, size):
    out = bytearray()
    for b in blocks(data, size):
        z = zlib.compress(b, 9)
        out += struct.pack("<HH", len(b), len(z)) + z
    return out + struct.pack("<HH", 0, 0)
read = lambda name: open(f"{work}/{name}.stream", "rb").read()
open(f"{work}/small_part.zlb", "wb").write(signed(read("small_part"), 1024))
open(f"{work}/small_part.zlb16", "wb").write(unsigned(read("small_part"), 1500))
open(f"{work}/drawing.zlb", "wb").write(signed(read("drawing"), 4096))
# A sketch picture as an MFC byte array: a 16-bit count and the bytes.
picture = b"\x89PNG fixture picture"
open(f"{work}/picture", "wb").write(struct.pack("<H", len(picture)) + picture)
PY

cc -O2 -o "$work/implode" "$root/readers/solidworks/tests/support/libstorm_implode.c" -lstorm
"$work/implode" binary 4096 "$work/small_part.stream" "$work/small_part.zip"

# gsf packs folder trees; the version stamps are empty folders.
gsf_pack() { # gsf_pack <output> <stamp>... -- <path=source>...
  local out=$1 tree
  shift
  tree=$(mktemp -d -p "$work")
  while [ "$1" != "--" ]; do mkdir -p "$tree/$1"; shift; done
  shift
  for entry in "$@"; do
    mkdir -p "$(dirname "$tree/${entry%%=*}")"
    cp "${entry#*=}" "$tree/${entry%%=*}"
  done
  (cd "$tree" && gsf createole "$out" * >/dev/null 2>&1)
}
gsf_pack "$here/part.SLDPRT" _MO_VERSION_4100 _DL_VERSION_4100 -- \
  Header2="$work/picture" Contents/DisplayLists="$work/small_part.stream" \
  Contents/SketchPicture1="$work/picture"
gsf_pack "$here/part_imploded.sldlfp" _MO_VERSION_4100 _DL_VERSION_4100 -- \
  Header2="$work/picture" Contents/DisplayLists__Zip="$work/small_part.zip"
gsf_pack "$here/assembly.SLDASM" _MO_VERSION_3600 _DL_VERSION_3600 -- \
  Header2="$work/picture" Contents/DisplayLists="$work/assembly.stream"

# cfb writes the others: stamps as empty storages, in the old part as empty streams.
cd "$work"
npm init -y >/dev/null && npm install --silent cfb >/dev/null
node - "$here" "$work" <<'JS'
const CFB = require('cfb');
const fs = require('fs');
const [here, work] = process.argv.slice(2);
const read = f => fs.readFileSync(`${work}/${f}`);
const make = (name, stamps, streams, stampsAsStreams = false) => {
  const f = CFB.utils.cfb_new();
  for (const [path, content] of Object.entries(streams)) CFB.utils.cfb_add(f, path, content);
  for (const stamp of stamps) {
    if (stampsAsStreams) {
      CFB.utils.cfb_add(f, '/' + stamp, Buffer.alloc(0));
    } else {
      f.FullPaths.push(f.FullPaths[0] + stamp + '/');
      f.FileIndex.push({name: stamp, type: 1, size: 0, content: Buffer.alloc(0)});
    }
  }
  CFB.utils.cfb_gc(f);
  CFB.writeFile(f, `${here}/${name}`);
};
const header = {'/Header2': read('picture')};
const plainPart = {...header, '/Contents/DisplayLists': read('small_part.stream')};
const stamps = v => ['_MO_VERSION_' + v, '_DL_VERSION_' + v];
make('part_zlb.SLDPRT', stamps(4100), {...header, '/Contents/DisplayLists__ZLB': read('small_part.zlb')});
make('part_zlb16.sldprt', stamps(4100),
     {...header, '/Contents/DisplayLists__ZLB': read('small_part.zlb16')});
make('drawing.SLDDRW', stamps(4100), {...header, '/Contents/DisplayLists__ZLB': read('drawing.zlb')});
make('old_part.sldprt', ['_MO_VERSION_1500'],
     {...header, '/Preview': read('picture'), '/Contents/DisplayLists': read('old_part.stream')}, true);
// Files that must not be read: too new, too old, without display lists.
make('part_model_4101.sldprt', ['_MO_VERSION_4101', '_DL_VERSION_4100'], plainPart);
make('part_display_lists_628.sldprt', ['_MO_VERSION_4100', '_DL_VERSION_628'], plainPart);
make('part_without_display_lists.sldprt', stamps(4100), {...header, '/Contents/Other': read('picture')});
JS
printf 'not a compound file\n' > "$here/not_compound.sldprt"
ls -la "$here" "$seeds"
