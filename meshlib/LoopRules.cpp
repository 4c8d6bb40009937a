#include "meshlib/LoopRules.h"

#include "meshlib/kyvTrimesh.h"

#include <cmath>
#include <vector>

namespace kyvgeo
{
namespace
{
float compute_loop_weight(int n)
{
    const float f = 3.0f + 2.0f * std::cos(6.2831851271794f / static_cast<float>(n));
    const float g = 0.625f - f * f * 0.015625f;
    return static_cast<float>(n) * (1.0f - g) / g;
}

struct LoopWeightTable
{
    LoopWeightTable()
    {
        for (int n = 1; n < kSize; ++n)
            weights[n] = compute_loop_weight(n);
    }
    static constexpr int kSize = 100;
    float weights[kSize] = {};
};
} // namespace

float loop_weight(int n)
{
    static const LoopWeightTable table;
    return n > 0 && n < LoopWeightTable::kSize ? table.weights[n] : compute_loop_weight(n);
}

void move_loop_vertices(const kyvTrimesh& mesh, const kyvVectorf* old, kyvVectorf* out,
                        RingWalkVoice voice)
{
    // Triangles are met in ascending order, so the first corner met at a vertex belongs to
    // its lowest triangle; the vertex's other corners are skipped without a walk (walking
    // from each of them costs the square of the valence, which a fan of thousands of
    // triangles around one vertex makes painful).
    std::vector<int> ring;
    std::vector<char> moved(static_cast<size_t>(mesh.number_of_vertices), 0);
    for (int t = 0; t < mesh.number_of_triangles; ++t)
        for (int k = 0; k < 3; ++k)
        {
            const int v = mesh.triangles[3 * t + k];
            if (moved[v])
                continue;
            moved[v] = 1;
            int flag = 0;
            walk_neighbor_vertices(mesh, t, k, ring, 0, flag, voice);
            if (flag)
                continue;
            const int n = static_cast<int>(ring.size());
            const float w = loop_weight(n);
            kyvVectorf sum = old[v] * w;
            for (int r : ring)
                sum += old[r];
            out[v] = sum / (w + static_cast<float>(n));
        }
}

} // namespace kyvgeo
