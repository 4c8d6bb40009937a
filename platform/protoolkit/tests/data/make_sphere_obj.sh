#!/usr/bin/env bash
# Writes sphere.obj with assimp's command-line tool (assimp-utils, installed by hand only): a
# UV sphere written as an OFF file here, turned into OBJ with smooth normals by assimp. The
# tests read only sphere.obj.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/sphere.off" <<'PY'
import math, sys
stacks, slices = 6, 8
points = [(0.0, 0.0, 1.0)]
for i in range(1, stacks):
    t = math.pi * i / stacks
    for j in range(slices):
        p = 2 * math.pi * j / slices
        points.append((math.sin(t) * math.cos(p), math.sin(t) * math.sin(p), math.cos(t)))
points.append((0.0, 0.0, -1.0))
south = len(points) - 1
ring = lambda i, j: 1 + (i - 1) * slices + j % slices
faces = []
for j in range(slices):
    faces.append((0, ring(1, j), ring(1, j + 1)))
    for i in range(1, stacks - 1):
        faces.append((ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)))
        faces.append((ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)))
    faces.append((south, ring(stacks - 1, j + 1), ring(stacks - 1, j)))
with open(sys.argv[1], "w") as f:
    f.write("OFF\n%d %d 0\n" % (len(points), len(faces)))
    for p in points:
        f.write("%.9f %.9f %.9f\n" % p)
    for a, b, c in faces:
        f.write("3 %d %d %d\n" % (a, b, c))
PY
assimp export "$work/sphere.off" "$work/sphere.obj" -gsn > /dev/null
cp "$work/sphere.obj" "$here/sphere.obj"
