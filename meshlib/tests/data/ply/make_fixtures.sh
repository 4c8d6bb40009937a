#!/bin/sh
# Makes the PLY fixtures of the reader tests (the tools are installed by hand; CI only
# reads the committed results):
#   *_three_*.ply   the npm package three 0.160.0, by make_fixtures.mjs
#   *_assimp*.ply   assimp's command-line tool (assimp-utils 5.2.5): ASCII, and binary
#                   little-endian with -fplyb
set -e
cd "$(dirname "$0")"
node make_fixtures.mjs
assimp export tetra.obj tetra_assimp.ply
assimp export tetra.obj tetra_assimp_binary.ply -fplyb
assimp export tetra_colors.obj tetra_colors_assimp.ply
