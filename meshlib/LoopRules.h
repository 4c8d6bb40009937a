#pragma once
// The Loop subdivision rules shared by subdivide_loop and the Loop placement of tessellate.
#include "meshlib/MeshTopology.h"
#include "platform/kyvrender/kyvVector.h"

class kyvTrimesh;

namespace kyvgeo
{

// Weight of the old position against the sum of its n ring vertices, for any valence.
float loop_weight(int n);

// Moves every vertex to the Loop average of its ring in `old`, writing into `out`: each
// vertex once, by the walk from its lowest triangle (a walk that ends at a lower triangle,
// as at a border, leaves the vertex where it is). Needs the mesh's neighbours.
void move_loop_vertices(const kyvTrimesh& mesh, const kyvVectorf* old, kyvVectorf* out,
                        RingWalkVoice voice);

} // namespace kyvgeo
