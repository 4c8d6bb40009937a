#pragma once
// The process-wide registry of key frames: per entity its keys ordered by first frame, an
// alias map from the IDs keys are applied to to the IDs they are filed under, and the frame
// words of the animation. Entities are keyed by their ID's value (type, document UUID,
// index), which an entity's death does not change; a document's keys and aliases go when the
// document is cleared or destroyed.
#include "core/QuorinID.h"
#include "core/animation/QuorinKeyFrameData.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class CQuorinArchive;
class CQuorinUUID;

class CQuorinKeyFrameManager
{
public:
    using KeyList = std::map<int, std::unique_ptr<CQuorinKeyFrameData>>;
    using KeyRange = std::pair<KeyList::iterator, KeyList::iterator>;

    // The manager, created empty on first use and never destroyed.
    static CQuorinKeyFrameManager* GetInstance();
    // Drops the keys and aliases of a document that is cleared or destroyed.
    static void ForgetDocument(const CQuorinUUID& document);

    // The ID keys filed under it are applied through, or the ID itself.
    CQuorinID ResolveAlias(const CQuorinID& id) const;
    // The entity's keys, an empty list made when there is none.
    KeyList& GetKeyList(const CQuorinID& id);
    // The keys whose first frame lies in [first, last], preceded by the key that starts
    // before first and reaches it; empty for an empty list or last < first.
    static KeyRange FindKeysInRange(int first, int last, KeyList& list);
    // Files the key under its subject and first frame; the keys of the subject it overlaps
    // leave the manager and are handed to the caller. The key's target then leads to its
    // subject. A null key files nothing.
    std::vector<std::unique_ptr<CQuorinKeyFrameData>>
    GetOverlappingKeys(std::unique_ptr<CQuorinKeyFrameData> key);
    // A new key of the entity (as given, without the alias map) for the frame: a copy of the
    // key covering it, of the nearest key before or after all keys, or a key interpolated
    // between the neighbouring keys. None when the entity has no keys.
    std::unique_ptr<CQuorinKeyFrameData> GetKeyFrameAt(const CQuorinID& id, int frame);
    // The target of the entity's key at the current frame (through the alias map), or an
    // empty ID.
    CQuorinID GetTargetAtCurrentFrame(const CQuorinID& id);
    // The stored key covering the frame (through the alias map), or none.
    CQuorinKeyFrameData* GetKeyAtFrame(const CQuorinID& id, int frame);
    bool HasKeys(const CQuorinID& id) const;
    // Appends the entity's keys (through the alias map) in frame order.
    void GetKeys(const CQuorinID& id, std::vector<CQuorinKeyFrameData*>& keys) const;

    int GetCurrentFrame() const { return m_currentFrame; }
    void SetCurrentFrame(int frame) { m_currentFrame = frame; }
    int GetSecondFrameWord() const { return m_secondFrameWord; }
    void SetSecondFrameWord(int word) { m_secondFrameWord = word; }
    int GetEndFrame() const { return m_endFrame; }
    void SetEndFrame(int frame) { m_endFrame = frame; }

    // Entities (ID, key count, each key's first frame, kind and own form), aliases (two IDs
    // each), current frame, second frame word, end frame.
    bool Write(CQuorinArchive& archive) const;
    // The same; the ID registry is on while reading and off again afterwards, also when the
    // read fails. Each entity read replaces its list.
    bool Read(CQuorinArchive& archive);

    // Back to an empty manager (process reset).
    void Clear();

private:
    struct Entity
    {
        CQuorinID id;
        KeyList keys;
    };

    CQuorinKeyFrameManager() = default;
    const Entity* FindEntity(const CQuorinID& id) const;
    Entity* FindEntity(const CQuorinID& id);
    std::unique_ptr<CQuorinKeyFrameData> Interpolate(const CQuorinID& id, CQuorinKeyFrameData& prev,
                                                     CQuorinKeyFrameData& next, int frame) const;

    std::map<CQuorinIDKey, Entity> m_keys;
    std::map<CQuorinIDKey, CQuorinID> m_aliases;
    int m_currentFrame = 0;
    int m_secondFrameWord = 0;
    int m_endFrame = 0;
};
