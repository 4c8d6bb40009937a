#pragma once
// One level of OpenSubdiv's uniform Loop refinement of a triangle mesh, the peer of our Loop
// subdivision in the mesh benchmarks. Included only when the peer is built in.
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <memory>
#include <vector>

namespace benchpeer
{

struct OsdPoint
{
    float p[3];
    void Clear() { p[0] = p[1] = p[2] = 0; }
    void AddWithWeight(const OsdPoint& o, float w)
    {
        p[0] += w * o.p[0];
        p[1] += w * o.p[1];
        p[2] += w * o.p[2];
    }
};

// Refines (points, triangles) once; returns the refined points.
inline std::vector<OsdPoint> loop_level_one(const std::vector<OsdPoint>& points,
                                            const std::vector<int>& triangles)
{
    using namespace OpenSubdiv;
    const int faces = static_cast<int>(triangles.size() / 3);
    std::vector<int> corners_per_face(static_cast<size_t>(faces), 3);
    Far::TopologyDescriptor descriptor;
    descriptor.numVertices = static_cast<int>(points.size());
    descriptor.numFaces = faces;
    descriptor.numVertsPerFace = corners_per_face.data();
    descriptor.vertIndicesPerFace = triangles.data();
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    std::unique_ptr<Far::TopologyRefiner> refiner(
        Factory::Create(descriptor, Factory::Options(Sdc::SCHEME_LOOP, options)));
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(1));
    std::vector<OsdPoint> refined(static_cast<size_t>(refiner->GetLevel(1).GetNumVertices()));
    const OsdPoint* source = points.data();
    OsdPoint* destination = refined.data();
    Far::PrimvarRefiner(*refiner).Interpolate(1, source, destination);
    return refined;
}

} // namespace benchpeer
