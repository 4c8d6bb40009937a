#!/usr/bin/env bash
# Makes the COLLADA fixtures of the tests. CI never runs this: its output is committed.
# Needs Blender 3.4 ("blender") and assimp's command-line tool ("assimp-utils"), installed by hand.
set -euo pipefail
cd "$(dirname "$0")"

blender -b --factory-startup --python-exit-code 1 --python make_blender.py -- "$PWD" >/dev/null

# OBJ inputs for assimp's COLLADA writer: a quad, a triangle and a pentagon with normals and
# texture coordinates, and a second object without either.
cat > assimp_mixed.obj <<'OBJ'
o Mixed
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 2 0 0
v 3 0 1
v 3.5 1 1
v 3 2 1
v 2 2 0.5
v 1.5 1 0
vn 0 0 1
vn 0.6 0 0.8
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vt 0.5 0.5
f 1/1/1 2/2/1 3/3/1 4/4/1
f 2/1/1 5/2/2 3/5/1
f 5/1/2 6/2/2 7/3/2 8/4/2 9/5/2
o Plain
v 0 0 -1
v 1 0 -1
v 1 1 -1
v 0 1 -2
v 0.5 1.5 -2
f 11 12 13 14
f 11 13 15
OBJ
assimp export assimp_mixed.obj assimp_mixed.dae >/dev/null
rm assimp_mixed.obj

# assimp's own reading of every fixture, as the third-party check of ours.
for dae in blender_*.dae assimp_*.dae; do
  assimp export "$dae" "${dae%.dae}.assimp.obj" >/dev/null
  rm -f "${dae%.dae}.assimp.mtl"
done
