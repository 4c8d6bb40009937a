#!/usr/bin/env bash
# Regenerates the NURBS fixtures with Open CASCADE. Needs (installed by hand, never by the
# project's scripts): libocct-foundation-dev libocct-modeling-data-dev
# libocct-modeling-algorithms-dev. The tests read only the text files this writes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O1 -I/usr/include/opencascade "$here/make_nurbs_fixtures.cpp" -o "$work/make" \
  -lTKernel -lTKMath -lTKG2d -lTKG3d -lTKGeomBase -lTKBRep -lTKTopAlgo -lTKGeomAlgo
cd "$here"
"$work/make"
