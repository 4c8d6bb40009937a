#pragma once
// A box of the display-list stream: a point, the low and high corners and one double,
// 80 bytes in the stream.
#include "readers/solidworks/archive/suArchiveRead.h"

struct uoBoxData
{
    suPoint3 m_pointA;
    suPoint3 m_low{-1, -1, -1};
    suPoint3 m_high{1, 1, 1};
    double m_value = -2.0;

    void Read(mfc::CArchive& ar)
    {
        m_pointA = suReadPoint(ar);
        m_low = suReadPoint(ar);
        m_high = suReadPoint(ar);
        m_value = suReadDouble(ar);
    }
};
