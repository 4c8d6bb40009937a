#pragma once
// The shaded display of a part: a part record holds bodies, a body holds faces, a face
// holds its mesh. The part reader turns every face into a 3D object.
#include "readers/solidworks/archive/suObArray.h"
#include "readers/solidworks/records/moVisualProperties.h"
#include "readers/solidworks/records/uoFaceMeshData.h"

#include "platform/mfc/Object.h"

#include <cstdint>
#include <vector>

// Reads int n and n appearances, appending each once it has been read whole.
void uoReadAppearances(mfc::CArchive& ar, std::vector<uoAppearanceData>& appearances);

class uoTempFaceTessData_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(uoTempFaceTessData_c)
public:
    void Serialize(mfc::CArchive& ar) override;

    uoFaceMeshData m_mesh;
    moVisualProperties_c* m_visualProperties = nullptr; // belongs to the archive
    std::int32_t m_valueU = 0;
};

// The elements are the faces (any object the stream holds; the read fails afterwards
// when one is not a face).
class uoTempBodyTessData_c : public suObArray
{
    MFC_DECLARE_SERIAL(uoTempBodyTessData_c)
public:
    void Serialize(mfc::CArchive& ar) override;

    std::int32_t m_valueR = 0;
    std::int32_t m_valueS = -1;
    std::int32_t m_valueT = 0;
    moVisualProperties_c* m_visualProperties = nullptr; // belongs to the archive
    std::vector<uoAppearanceData> m_appearances;
};

// The elements are the bodies.
class uoTempPartTessData_c : public suObArray
{
    MFC_DECLARE_SERIAL(uoTempPartTessData_c)
public:
    // Files before 1271 carry no time stamp: 1 January 1990, 00:00 local time.
    static std::int64_t DefaultTimeStamp();

    void Serialize(mfc::CArchive& ar) override;

    moVisualProperties_c* m_visualProperties = nullptr; // belongs to the archive
    std::int64_t m_timeStamp = 0;
    std::vector<std::int32_t> m_listP;
    std::vector<std::int32_t> m_listQ;
    bool m_laterFormat = false;
    std::vector<uoAppearanceData> m_appearances;
};
