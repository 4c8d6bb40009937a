#pragma once
// A reference to one texture image of a material: its file name and the placement of the
// image on the surface (rotation and scale), which the texture bake moves into coordinates.
#include "core/QuorinDataMembersManager.h"
#include "core/QuorinString.h"

class CQuorinArchive;

class CQuorinTexture : public CQuorinDataMembersManager
{
public:
    CQuorinTexture() = default;
    CQuorinTexture(const CQuorinTexture&) = default;
    CQuorinTexture& operator=(const CQuorinTexture&) = default;

    // Member 0 is "Texture Filename"; a name written through it is applied with
    // SetFilename(name, false), so it resets the placement.
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                        bool apply) override;

    // Unless keep, the name, base folder and placement start afresh first. The name is stored
    // with '\' separators, however it was written.
    void SetFilename(const CQuorinString& name, bool keep);
    const CQuorinString& GetFilename() const { return m_filename; }
    bool HasFilename() const { return !m_filename.IsEmpty(); }

    // Radians, stored as given.
    void SetAngle(double radians) { m_angle = radians; }
    void SetScale(double u, double v)
    {
        m_uScale = u;
        m_vScale = v;
    }
    double GetAngle() const { return m_angle; }
    double GetUScale() const { return m_uScale; }
    double GetVScale() const { return m_vScale; }

    void SetBaseFolder(const CQuorinString& folder) { m_baseFolder = folder; }
    const CQuorinString& GetBaseFolder() const { return m_baseFolder; }
    // A bare file name is completed by the base folder (joined as they are); a name with a
    // folder part, or an empty one, is returned unchanged.
    CQuorinString GetFullPath() const;

    // Layout version 1, file name, angle, u scale, v scale. The base folder is not stored.
    bool Write(CQuorinArchive& archive) const;
    bool Read(CQuorinArchive& archive);

private:
    CQuorinString m_filename;
    double m_angle = 0.0;
    double m_uScale = 1.0;
    double m_vScale = 1.0;
    CQuorinString m_baseFolder;
};
