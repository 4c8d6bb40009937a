#pragma once
// The appearance data that a material entity owns. The general material is the only kind;
// the interface keeps the material entity independent of it.
#include "core/QuorinDataMembersManager.h"
#include "core/QuorinString.h"

#include <memory>
#include <vector>

class CQuorinArchive;
class CQuorinBasicGeneralMaterial;
class CQuorinTexture;

class CQuorinBasicMaterial : public CQuorinDataMembersManager
{
public:
    // Makes the basic material of a class, for archives that name the class: another kind of
    // basic material, or none when the creator does not know the name.
    using Creator = std::unique_ptr<CQuorinBasicMaterial> (*)(const CQuorinString& className);
    // "CQuorinGeneralMaterial" gives a new general material; any other name is offered to
    // the registered creators in turn, and the first material made is returned; none when no
    // creator makes one.
    static std::unique_ptr<CQuorinBasicMaterial> CreateByClassName(const CQuorinString& className);
    // Adds a creator to the process-wide list (emptied by a process reset).
    static void RegisterCreator(Creator creator);

    virtual CQuorinString GetClassName() const = 0;
    // Back to the reset state of the kind (which may differ from a fresh object's).
    virtual void Reset() = 0;
    virtual std::unique_ptr<CQuorinBasicMaterial> Clone() const = 0;
    virtual bool Write(CQuorinArchive& archive) const = 0;
    virtual bool Read(CQuorinArchive& archive) = 0;
    // A new material between this one (t = 0) and other (t = 1); none when other is not of a
    // kind this one can blend with.
    virtual std::unique_ptr<CQuorinBasicGeneralMaterial>
    Interpolate(const CQuorinBasicMaterial& other, double t, bool keepTexture) const = 0;
    // Takes every member of other when it is of the same kind; nothing otherwise.
    virtual void CopyFrom(const CQuorinBasicMaterial& other) = 0;
    virtual std::unique_ptr<CQuorinBasicGeneralMaterial> CloneGeneral() const = 0;
    // Appends the textures of the material; those without a file name only when includeEmpty.
    virtual void GetTextures(std::vector<CQuorinTexture*>& textures, bool includeEmpty) = 0;

protected:
    CQuorinBasicMaterial() = default;
    CQuorinBasicMaterial(const CQuorinBasicMaterial&) = default;
    CQuorinBasicMaterial& operator=(const CQuorinBasicMaterial&) = default;
};
