#pragma once
// What converting a loaded scene will build in the scene document, counted on the scene
// layer before anything is built. A few hundred bytes of COLLADA can place one node inside
// another level after level: the scene layer shares such subtrees, the document holds every
// placement, so the conversion is weighed first and refused past the expansion budget.

class CrtScene;

namespace quorin::collada
{

struct ExpansionEstimate
{
    // Bytes of the document: entities, their tables and key frames. Doubles, because the
    // product of nested placements can pass any integer.
    double bytes = 0.0;
    // Node placements: transform nodes the conversion makes.
    double placements = 0.0;
};

// Follows the conversion's own walk (every node of every shared subtree counted once per
// placement, what the conversion makes once counted once) without building anything.
ExpansionEstimate EstimateExpansion(const CrtScene& scene);

} // namespace quorin::collada
