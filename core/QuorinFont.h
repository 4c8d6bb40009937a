#pragma once
// The font of 3D text: a face name, a size, four further names and three flags, which the
// core keeps and stores without interpreting them.
#include "core/QuorinString.h"

#include <array>

class CQuorinArchive;

class CQuorinFont
{
public:
    CQuorinFont() = default;
    CQuorinFont(const CQuorinFont&) = default;
    CQuorinFont& operator=(const CQuorinFont&) = default;
    virtual ~CQuorinFont() = default;

    // Face name, size, the four names, the three flags.
    virtual bool Write(CQuorinArchive& archive) const;
    // As written, except in older data: up to version 10009 the size is an int twelve times
    // the size, and before 10008 the data ends after the size (the names and flags keep
    // their values).
    virtual bool Read(CQuorinArchive& archive);

    bool operator==(const CQuorinFont& other) const = default;

    const CQuorinString& GetFaceName() const { return m_faceName; }
    void SetFaceName(const CQuorinString& name) { m_faceName = name; }
    double GetSize() const { return m_size; }
    void SetSize(double size) { m_size = size; }
    static constexpr int kNameCount = 4;
    static constexpr int kFlagCount = 3;
    const CQuorinString& GetName(int index) const { return m_names.at(index); }
    void SetName(int index, const CQuorinString& name) { m_names.at(index) = name; }
    bool GetFlag(int index) const { return m_flags.at(index); }
    void SetFlag(int index, bool flag) { m_flags.at(index) = flag; }

private:
    CQuorinString m_faceName;
    double m_size = 1.0;
    std::array<CQuorinString, kNameCount> m_names;
    std::array<bool, kFlagCount> m_flags{};
};
