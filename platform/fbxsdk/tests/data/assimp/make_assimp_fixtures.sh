#!/bin/sh
# Makes the assimp fixtures of the FBX tests (assimp 5.2.5, Debian assimp-utils):
# two_materials.obj exported as ASCII (7400) and binary (7500, without nested null records).
set -e
cd "$(dirname "$0")"
assimp export two_materials.obj two_materials_ascii.fbx -ffbxa
assimp export two_materials.obj two_materials_binary.fbx -ffbx
