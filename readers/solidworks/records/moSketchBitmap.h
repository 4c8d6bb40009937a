#pragma once
// Sketch pictures of a part and the small records they name: a node name and a folder.
// The part reader reads them to stay in step; only the data record's stream name is used,
// to load the picture from the file afterwards.
#include "readers/solidworks/archive/suArchiveRead.h"
#include "readers/solidworks/records/mgTransformData.h"

#include "platform/mfc/Collections.h"
#include "platform/mfc/Object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class moNodeName_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(moNodeName_c)
public:
    void Serialize(mfc::CArchive& ar) override;

    std::wstring m_name;
};

// A folder stores no data of its own.
class moFolder_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(moFolder_c)
public:
    void Serialize(mfc::CArchive& ar) override;
};

class moSketchBitmapData_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(moSketchBitmapData_c)
public:
    void Serialize(mfc::CArchive& ar) override;

    suPoint3 m_point;
    // Stored in the order second, first, third.
    std::array<double, 3> m_values{0.001, 0.001, 0.0};
    std::array<std::int32_t, 2> m_ints{};
    std::int32_t m_valueB1 = 0;               // from 1828
    std::wstring m_streamName;                // from 1900
    std::int32_t m_valueB2 = 0;               // from 2956
    std::array<std::int32_t, 4> m_valuesB3{}; // from 2993
    std::uint8_t m_byteB4 = 0;                // from 3060
    // Loaded from the stream named above after the part is read; not part of the record.
    mfc::CByteArray m_picture;
};

class moSketchBitmap_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(moSketchBitmap_c)
public:
    void Serialize(mfc::CArchive& ar) override;

    std::unique_ptr<mgTransformData> m_placement; // none until a flagged one is read
    moSketchBitmapData_c* m_data = nullptr;       // belongs to the archive
};
