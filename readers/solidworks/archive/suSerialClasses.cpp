/*
 * Collects the runtime classes of the display-list records in one table and turns it into a
 * registry on first use. An archive is constructed with this registry and looks up in it the class
 * names it meets in the stream. A new record class that streams store by name needs its line in
 * the table; a class that is read in place as part of another record does not.
 */
#include "readers/solidworks/archive/suSerialClasses.h"

#include "readers/solidworks/archive/suObArray.h"
#include "readers/solidworks/records/gcFCAnalytic.h"
#include "readers/solidworks/records/moComponentProperty.h"
#include "readers/solidworks/records/moLight.h"
#include "readers/solidworks/records/moLineStyle.h"
#include "readers/solidworks/records/moSketchBitmap.h"
#include "readers/solidworks/records/moViewerComponentData.h"
#include "readers/solidworks/records/moVisualProperties.h"
#include "readers/solidworks/records/uiLFConfig.h"
#include "readers/solidworks/records/uiLayerMgr.h"
#include "readers/solidworks/records/uiLineFontMgr.h"
#include "readers/solidworks/records/uiUserModelEnv.h"
#include "readers/solidworks/records/uiViewBucket.h"
#include "readers/solidworks/records/uoTempAssemblyData.h"
#include "readers/solidworks/records/uoTempTessData.h"

namespace
{

// Record classes stored by name in display-list streams. A class missing here makes a
// stream that names it fail with the archive's badClass exception.
const mfc::CRuntimeClass* const kSerialClasses[] = {
    MFC_RUNTIME_CLASS(moComponentPropertyHolder),
    MFC_RUNTIME_CLASS(moComponentProperty),
    MFC_RUNTIME_CLASS(gcFCAnalyticData_c),
    MFC_RUNTIME_CLASS(gcFCPlane_c),
    MFC_RUNTIME_CLASS(gcFCCylinder_c),
    MFC_RUNTIME_CLASS(gcFCCone_c),
    MFC_RUNTIME_CLASS(gcFCSphere_c),
    MFC_RUNTIME_CLASS(gcFCTorus_c),
    MFC_RUNTIME_CLASS(gcFCEdgeData_c),
    MFC_RUNTIME_CLASS(gcFCLine_c),
    MFC_RUNTIME_CLASS(gcFCCircle_c),
    MFC_RUNTIME_CLASS(gcFCEllipse_c),
    MFC_RUNTIME_CLASS(moLight_c),
    MFC_RUNTIME_CLASS(moAmbientLight_c),
    MFC_RUNTIME_CLASS(moDirectionLight_c),
    MFC_RUNTIME_CLASS(moSpotLight_c),
    MFC_RUNTIME_CLASS(moPointLight_c),
    MFC_RUNTIME_CLASS(moEyeLight_c),
    MFC_RUNTIME_CLASS(uiLFConfig_c),
    MFC_RUNTIME_CLASS(moLineStyle_c),
    MFC_RUNTIME_CLASS(uiUserModelEnv_c),
    MFC_RUNTIME_CLASS(uiSplitterInfo_c),
    MFC_RUNTIME_CLASS(moNodeName_c),
    MFC_RUNTIME_CLASS(moFolder_c),
    MFC_RUNTIME_CLASS(moSketchBitmap_c),
    MFC_RUNTIME_CLASS(moSketchBitmapData_c),
    MFC_RUNTIME_CLASS(suObArray),
    MFC_RUNTIME_CLASS(uoTempFaceTessData_c),
    MFC_RUNTIME_CLASS(uoTempBodyTessData_c),
    MFC_RUNTIME_CLASS(uoTempPartTessData_c),
    MFC_RUNTIME_CLASS(uoTempAssemblyWFRData_c),
    MFC_RUNTIME_CLASS(uoTempAssemblyWFRDataArray_c),
    MFC_RUNTIME_CLASS(uoTempAssemblySHDData_c),
    MFC_RUNTIME_CLASS(uoTempAssemblySHDDataArray_c),
    MFC_RUNTIME_CLASS(uoTempSubAssemblySHDData_c),
    MFC_RUNTIME_CLASS(uiLayerMgr_c),
    MFC_RUNTIME_CLASS(uiLineFontMgr_c),
    MFC_RUNTIME_CLASS(uiViewBucket_c),
    MFC_RUNTIME_CLASS(moViewerComponentData_c),
    MFC_RUNTIME_CLASS(moVisualProperties_c),
};

} // namespace

// Hands out the same registry on every call, by const reference, so callers can look classes up
// but not add to them. The reference holds until static objects are destroyed at program end.
const mfc::CClassRegistry& suSerialClasses()
{
    // A function-local static is initialised once, on the first call, even when several threads
    // arrive together. Should a registration throw, the static stays uninitialised and the next
    // call starts over with a fresh registry.
    static const mfc::CClassRegistry registry = []
    {
        // Filled as a local, non-const object, so that the static itself can be const.
        mfc::CClassRegistry classes;
        for (const mfc::CRuntimeClass* cls : kSerialClasses)
            classes.Register(cls);
        return classes;
    }();
    return registry;
}
