#pragma once
// The component data of assembly records: the component's name, placement, box and
// appearance, with values kept to stay in step with the stream. The assembly reader takes
// the transform, the visual properties and the visible flag.
#include "readers/solidworks/records/mgTransformData.h"
#include "readers/solidworks/records/moVisualProperties.h"
#include "readers/solidworks/records/uoBoxData.h"

#include "platform/mfc/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What older files (before version 931) store in place of the component data.
struct uoLegacyComponentHeader
{
    std::wstring m_name;
    mgTransformData m_transform;
    uoBoxData m_box;
    moVisualProperties_c* m_visualProperties = nullptr; // belongs to the archive

    // String name, transform, box, object visual properties.
    void Read(mfc::CArchive& ar);
};

class moViewerComponentData_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(moViewerComponentData_c)
public:
    moViewerComponentData_c() = default;
    // Takes the header's name, transform (with the scale clamp of a copy), box and visual
    // properties (the same object, not a copy).
    explicit moViewerComponentData_c(const uoLegacyComponentHeader& header);
    // Copies name, transform, box, a copy of the visual properties, CS1, CV, the time,
    // CS2, CS3 and CD; every other field keeps the target's value.
    moViewerComponentData_c(const moViewerComponentData_c& source);
    moViewerComponentData_c& operator=(const moViewerComponentData_c& source);

    // What the construction from a legacy header does, on an existing record: the header's
    // fields, and CV 101, time 0, CW 0, CK 6, CX 0, CY 1, visible 1.
    void SetFromLegacyHeader(const uoLegacyComponentHeader& header);

    void Serialize(mfc::CArchive& ar) override;

    // The visual properties in force: a copy this record owns, or the object read.
    const moVisualProperties_c* GetVisualProperties() const { return m_visualProperties; }

    std::wstring m_name;
    mgTransformData m_transform;
    uoBoxData m_box;
    std::wstring m_valueCS1;
    std::int32_t m_flagCF = 0;
    std::vector<std::uint32_t> m_values;
    std::int32_t m_valueCV = 101;
    std::int64_t m_time = 0;
    std::wstring m_valueCS2;
    std::wstring m_valueCS3;
    std::int32_t m_valueCW = 0;
    std::int32_t m_kindCK = 6;
    std::int32_t m_valueCX = 0;
    std::int32_t m_valueCY = 1;
    double m_valueCD = 0;
    std::int32_t m_visible = 1;
    std::int32_t m_visibleCopy = 1;
    std::int32_t m_valueCZ1 = 0;
    std::int32_t m_valueCZ2 = 0;
    std::int32_t m_valueCZ3 = 0;
    std::int32_t m_valueCZ4 = 0;
    std::int32_t m_valueCZ5 = 0;

private:
    void CopyFrom(const moViewerComponentData_c& source);

    // Read objects belong to the archive; copies made by a copy belong to this record.
    const moVisualProperties_c* m_visualProperties = nullptr;
    std::unique_ptr<moVisualProperties_c> m_ownedVisualProperties;
};
