#pragma once
// The records of an assembly's components: shaded records (SHD) with the component's
// placement and the part record of its model, and wireframe records (WFR) with polylines.
#include "readers/solidworks/archive/suObArray.h"
#include "readers/solidworks/records/gcPolylineData.h"
#include "readers/solidworks/records/moViewerComponentData.h"
#include "readers/solidworks/records/uiViewBucket.h"
#include "readers/solidworks/records/uoTempTessData.h"

#include "platform/mfc/Object.h"

#include <cstdint>
#include <vector>

// The component data both record kinds start with: the legacy header before 931, the
// full component data from it on.
void uoReadComponentData(mfc::CArchive& ar, moViewerComponentData_c& componentData);

class uoTempAssemblySHDData_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(uoTempAssemblySHDData_c)
public:
    void Serialize(mfc::CArchive& ar) override;
    virtual int IsSubAssembly() const { return 0; }

    moViewerComponentData_c m_componentData;
    // Objects read here belong to the archive; a part record may be shared by components.
    uoTempPartTessData_c* m_partRecord = nullptr;
    std::int32_t m_valueAE = -1;
    suObArray m_children;
    uoTempAssemblySHDData_c* m_childRecord = nullptr;
    std::int32_t m_valueAF = 0;
    std::vector<uoAppearanceData> m_appearances;
};

class uoTempSubAssemblySHDData_c : public uoTempAssemblySHDData_c
{
    MFC_DECLARE_SERIAL(uoTempSubAssemblySHDData_c)
public:
    int IsSubAssembly() const override { return 1; }
};

class uoTempAssemblySHDDataArray_c : public suObArray
{
    MFC_DECLARE_SERIAL(uoTempAssemblySHDDataArray_c)
};

class uoTempAssemblyWFRData_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(uoTempAssemblyWFRData_c)
public:
    void Serialize(mfc::CArchive& ar) override;

    moViewerComponentData_c m_componentData;
    uiViewBucket_c* m_viewBucket = nullptr; // belongs to the archive
    std::vector<gcPolylineData> m_polylines;
    std::int32_t m_valueAG = 0;
};

class uoTempAssemblyWFRDataArray_c : public suObArray
{
    MFC_DECLARE_SERIAL(uoTempAssemblyWFRDataArray_c)
};
