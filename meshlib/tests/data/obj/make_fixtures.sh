#!/bin/sh
# Makes the OBJ fixtures of the reader tests with assimp's command-line tool
# (assimp-utils 5.2.5, installed by hand; CI only reads the committed results).
#   box_source.obj/.mtl   written by hand: quads, an n-gon, two materials, a texture map
#   sphere_source.obj     a UV sphere with smooth normals and texture pairs, written below
# assimp reads each source and writes it back as OBJ with its own group and material lines.
set -e
cd "$(dirname "$0")"
python3 - <<'PY'
import math
rings, segments = 8, 12
with open("sphere_source.obj", "w") as f:
    f.write("# UV sphere: %d rings, %d segments\n" % (rings, segments))
    for i in range(rings + 1):
        th = math.pi * i / rings
        for j in range(segments + 1):
            ph = 2 * math.pi * j / segments
            x, y, z = math.sin(th) * math.cos(ph), math.cos(th), math.sin(th) * math.sin(ph)
            f.write("v %.6f %.6f %.6f\nvn %.6f %.6f %.6f\nvt %.6f %.6f\n"
                    % (x, y, z, x, y, z, j / segments, 1 - i / rings))
    f.write("o sphere\n")
    for i in range(rings):
        for j in range(segments):
            a = i * (segments + 1) + j + 1
            b, c, d = a + 1, a + segments + 2, a + segments + 1
            f.write("f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n" % (a, a, a, d, d, d, c, c, c, b, b, b))
PY
assimp export box_source.obj box_assimp.obj
assimp export sphere_source.obj sphere_assimp.obj
