/*
 * Holds a material's four colours, alpha and single texture, and offers them as one numbered list
 * of members in which the texture's own members follow the material's. Copying and blending first
 * check that the other material is a general one. Texture access by index reaches the material's
 * own texture at 0 and one process-wide default texture otherwise, which a registered reset step
 * restores.
 */
#include "core/QuorinBasicGeneralMaterial.h"

#include "core/QuorinArchive.h"
#include "core/QuorinProcessState.h"

namespace
{

// The texture handed out for indices other than 0. Callers may write to it, so a process
// reset gives it its default values back.
CQuorinTexture& sharedDefaultTexture()
{
    static CQuorinTexture texture;
    return texture;
}

[[maybe_unused]] const bool kResetRegistered = []
{
    // The reset assigns into the existing object rather than replacing it, so references handed
    // out earlier stay valid.
    quorin::RegisterProcessResetStep([] { sharedDefaultTexture() = CQuorinTexture(); });
    return true;
}();

// Must equal the number of cases in GetDataMember's switch, since it is both the start of the
// texture's indices and part of the total count.
constexpr int kOwnMembers = 5;

} // namespace

void* CQuorinBasicGeneralMaterial::GetDataMember(int index, EQuorinDataMemberKind& kind,
                                                 CQuorinString& name, bool apply)
{
    if (index == kCountQuery)
    {
        // The base handles the query first, then the count is set to cover this class and the
        // texture.
        CQuorinBasicMaterial::GetDataMember(index, kind, name, apply);
        m_dataMembersCount = kOwnMembers + m_texture.GetDataMembersCount();
        return nullptr;
    }
    switch (index)
    {
    case 0:
        kind = EQuorinDataMemberKind::Color;
        name = CQuorinString(L"Ambient Color");
        return &m_ambient;
    case 1:
        kind = EQuorinDataMemberKind::Color;
        name = CQuorinString(L"Diffuse Color");
        return &m_diffuse;
    case 2:
        kind = EQuorinDataMemberKind::Color;
        name = CQuorinString(L"Specular Color");
        return &m_specular;
    case 3:
        kind = EQuorinDataMemberKind::Color;
        name = CQuorinString(L"Emission Color");
        return &m_emission;
    case 4:
        kind = EQuorinDataMemberKind::Double;
        name = CQuorinString(L"Alpha");
        return &m_alpha;
    default:
        break;
    }
    // Indices 0 to 4 have already returned, so this stops negative ones from reaching the texture.
    if (index < kOwnMembers)
        return nullptr;
    // Index 7, for example, asks the texture for its member 2. An index past the end is also
    // passed on, leaving the texture to answer it.
    return m_texture.GetDataMemberAt(index - kOwnMembers, &kind, &name, apply);
}

CQuorinString CQuorinBasicGeneralMaterial::GetClassName() const
{
    return CQuorinString(L"CQuorinGeneralMaterial");
}

void CQuorinBasicGeneralMaterial::Reset()
{
    m_ambient.Set(0.0, 0.0, 0.0, 1.0);
    m_diffuse.Set(0.0, 0.0, 0.0, 1.0);
    m_specular.Set(0.0, 0.0, 0.0, 1.0);
    m_emission.Set(0.0, 0.0, 0.0, 1.0);
    m_alpha = 1.0;
    // The texture object stays and just its file name is set, whereas a process reset assigns the
    // shared texture a whole new value.
    m_texture.SetFilename(CQuorinString(), false);
}

std::unique_ptr<CQuorinBasicMaterial> CQuorinBasicGeneralMaterial::Clone() const
{
    return CloneGeneral();
}

std::unique_ptr<CQuorinBasicGeneralMaterial> CQuorinBasicGeneralMaterial::CloneGeneral() const
{
    return std::make_unique<CQuorinBasicGeneralMaterial>(*this);
}

bool CQuorinBasicGeneralMaterial::Write(CQuorinArchive& archive) const
{
    return m_ambient.Write(archive) && m_diffuse.Write(archive) && m_specular.Write(archive) &&
           m_emission.Write(archive) && archive.WriteDouble(m_alpha) && archive.WriteInt(1) &&
           m_texture.Write(archive);
}

bool CQuorinBasicGeneralMaterial::Read(CQuorinArchive& archive)
{
    // Only one texture was ever stored; the count is read to keep the stream in step.
    int textureCount = 0;
    // The order must match Write. Reading stops at the first failure, and members read before it
    // keep their new values.
    return m_ambient.Read(archive) && m_diffuse.Read(archive) && m_specular.Read(archive) &&
           m_emission.Read(archive) && archive.ReadDouble(m_alpha) &&
           archive.ReadInt(textureCount) && m_texture.Read(archive);
}

std::unique_ptr<CQuorinBasicGeneralMaterial>
CQuorinBasicGeneralMaterial::Interpolate(const CQuorinBasicMaterial& other, double t,
                                         bool keepTexture) const
{
    const auto* general = dynamic_cast<const CQuorinBasicGeneralMaterial*>(&other);
    // Null tells the caller that the two materials are of different kinds and cannot be blended.
    if (!general)
        return nullptr;
    auto result = CloneGeneral();
    result->m_ambient = m_ambient.Interpolate(general->m_ambient, t);
    result->m_diffuse = m_diffuse.Interpolate(general->m_diffuse, t);
    result->m_specular = m_specular.Interpolate(general->m_specular, t);
    result->m_emission = m_emission.Interpolate(general->m_emission, t);
    // Alpha 1.0 towards 0.5 at t = 0.5 gives 0.75. As t is not clamped, a value outside 0 to 1
    // extrapolates.
    result->m_alpha = m_alpha + (general->m_alpha - m_alpha) * t;
    // Textures are not blended: the result has this material's texture or the other's, whatever t
    // is.
    if (!keepTexture)
        result->m_texture = general->m_texture;
    return result;
}

void CQuorinBasicGeneralMaterial::CopyFrom(const CQuorinBasicMaterial& other)
{
    // A material of another kind leaves this one unchanged, without any report to the caller.
    if (const auto* general = dynamic_cast<const CQuorinBasicGeneralMaterial*>(&other))
        if (general != this)
            *this = *general;
}

void CQuorinBasicGeneralMaterial::GetTextures(std::vector<CQuorinTexture*>& textures,
                                              bool includeEmpty)
{
    // The pointer refers into this material, so it must not be used after the material is gone.
    if (includeEmpty || m_texture.HasFilename())
        textures.push_back(&m_texture);
}

CQuorinTexture& CQuorinBasicGeneralMaterial::GetTexture(int index)
{
    // Writes made through a nonzero index land in the shared texture and show up for every
    // material that asks for one.
    return index == 0 ? m_texture : sharedDefaultTexture();
}

const CQuorinTexture& CQuorinBasicGeneralMaterial::GetTexture(int index) const
{
    return index == 0 ? m_texture : sharedDefaultTexture();
}

void CQuorinBasicGeneralMaterial::SetTextureFilename(const CQuorinString& name, int index)
{
    if (index == 0)
        m_texture.SetFilename(name, false);
}
