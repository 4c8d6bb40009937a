#!/bin/sh
# Makes the assimp fixtures of the FBX tests (assimp 5.2.5, Debian assimp-utils):
# each OBJ exported as ASCII (7400) and binary (7500, without nested null records), and
# assimp's own OBJ of each FBX that it reads (*_ref.obj), triangulated, as an independent
# reference for the converter's geometry.
set -e
cd "$(dirname "$0")"
for name in two_materials textured; do
  assimp export $name.obj ${name}_ascii.fbx -ffbxa
  assimp export $name.obj ${name}_binary.fbx -ffbx
done
ref() { assimp export "$1" "$2" -tri >/dev/null; rm -f "${2%.obj}.mtl"; }
ref two_materials_ascii.fbx two_materials_ascii_ref.obj
ref textured_ascii.fbx textured_ascii_ref.obj
ref ../blender/meshes.fbx ../blender/meshes_ref.obj
