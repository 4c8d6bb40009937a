#pragma once
// A scene node that places a light. Several sources may share one light entity; a source
// lists its light's properties after its own.
#include "core/QuorinSceneNode.h"

class CQuorinDocument;
class CQuorinLight;

class CQuorinLightSource : public CQuorinSceneNode
{
public:
    // A new source without a light, registered in the document (the current document when
    // null).
    static CQuorinLightSource* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeLightSource; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"Light Source"); }

    // A Clone of the light's basic light; none without a light or basic light.
    std::unique_ptr<CQuorinDataMembersManager> CloneData() const override;
    // A basic light given: the light's basic light is replaced by a Clone of it. A light
    // given: it becomes this source's light.
    void SetData(const CQuorinDataMembersManager* source) override;
    // "Name", "Hide Geometry", then the light's properties.
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                        bool apply) override;

    // The old light forgets the source, the source takes the new light (none for null) and
    // keeps it alive, and the new light records the source.
    static void SetLight(CQuorinLight* light, CQuorinLightSource* source);
    // The light the ID resolves to; null when it does not resolve to a light.
    CQuorinLight* GetLight() const;
    const CQuorinID& GetLightID() const { return m_light; }

    // A new source in the target with this one's name, sharing this one's light.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    // The light is replaced by its private copy in the target, one copy per light and target
    // however many sources share it.
    void RelinkReferences(CQuorinDocument* target, int mask) override;
    // Nothing when hidden or deleted; else the node part, then, unless mask holds the light
    // source bit or the source is auto-deleted, a copy of the basic light's box.
    void GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask) override;

    // The node part, then the light ID.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

protected:
    CQuorinLightSource() : CQuorinSceneNode(true) {}

private:
    CQuorinID m_light;
};
