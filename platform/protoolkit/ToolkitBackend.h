#pragma once
// What answers the toolkit calls: the in-process session of described models, or a remote
// session that forwards the calls to a running `proe`. The C calls check their arguments, then
// ask the active backend; the backend sees only valid output places.
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/ProToolkit.h"

#include <string>
#include <vector>

namespace protoolkit
{

class ToolkitBackend
{
public:
    virtual ~ToolkitBackend() = default;

    virtual ProError MdlLoad(const std::wstring& path, ProMdl* model) = 0;
    virtual ProError MdlTypeGet(ProMdl model, int* type) = 0;
    virtual ProError MdlDataGet(ProMdl model, ProMdldata* data) = 0;
    virtual ProError MdlCurrentGet(ProMdl* model) = 0;
    // Whether the handle is a loaded model.
    virtual bool IsModel(ProMdl model) = 0;
    virtual ProError SolidOutlineGet(ProSolid solid, double outline[2][3]) = 0;
    virtual ProError PartTessellate(ProSolid part, double chordHeight, double angleControl,
                                    std::vector<ProSurfaceTessellationData>* surfaces) = 0;
    virtual ProError SurfaceIdGet(ProSurface surface, int* id) = 0;
    // The surface's triangles in buffers the backend keeps until its next tessellation; texture
    // coordinates (two per vertex) only with a placement.
    virtual int SurfaceTessellation(ProMdl model, int surfaceId, double chordHeight,
                                    double angleControl, const ProTexturePlacement* placement,
                                    const Mesh** mesh) = 0;
    virtual int SurfaceProps(ProMdl model, int itemKind, int itemId, int textureType,
                             ProSurfaceAppearanceProps* props) = 0;
    // The ids of the solid's features, in order.
    virtual ProError FeatureIds(ProSolid solid, std::vector<int>* ids) = 0;
    virtual ProError FeatureTypeGet(const ProModelitem& feature, int* type) = 0;
    virtual ProError FeatureVisibilityGet(const ProModelitem& feature, int* visible) = 0;
    virtual ProError ModelitemIsHidden(const ProModelitem& item, int* hidden) = 0;
    virtual ProError AsmcompMdlGet(const ProModelitem& component, ProMdl* model) = 0;
    virtual ProError AsmcomppathMdlGet(const ProAsmcomppath& path, ProMdl* model) = 0;
    virtual ProError AsmcomppathTrfGet(const ProAsmcomppath& path, ProMatrix matrix) = 0;
    // Visibility in the master representation.
    virtual ProError AsmcompVisibilityGet(const ProAsmcomppath& path, int* visible) = 0;
    virtual ProError TexturePathGet(const std::wstring& name, std::wstring* path) = 0;
};

// The in-process session's backend (what `proe` serves).
ToolkitBackend& LocalBackend();

} // namespace protoolkit
