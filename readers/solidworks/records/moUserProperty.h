#pragma once
// User-defined properties that several records end their read with: a list of values,
// each a kind and, for the kinds that have one, a value.
#include "readers/solidworks/archive/suArchiveRead.h"

#include "platform/mfc/Object.h"

#include <cstdint>
#include <string>
#include <vector>

struct moUserPropertyValue
{
    static constexpr std::int32_t kFloat = 0;
    static constexpr std::int32_t kInt = 1;
    static constexpr std::int32_t kString = 2;

    std::int32_t m_kind = kInt;
    float m_float = 0;
    std::int32_t m_int = 0;
    std::wstring m_string;

    friend bool operator==(const moUserPropertyValue&, const moUserPropertyValue&) = default;
};

// Base of the property-carrying records; the archive never creates one by itself.
class moUserProperty_c : public mfc::CObject
{
public:
    // int n, then n values appended in order; a kind other than 0, 1 and 2 has no value.
    void ReadUserProperties(mfc::CArchive& ar);

    std::vector<moUserPropertyValue> m_userProperties;
};
