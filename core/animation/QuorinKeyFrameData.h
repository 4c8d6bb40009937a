#pragma once
// Key frames: the state of one scene entity over a range of integer frames (the matrices of
// a transform, a material, cameras, or the vertex storages of a vertices table), applied to
// the entity for the key's current frame. Keys are filed with the key-frame manager.
#include "core/QuorinBasicCamera.h"
#include "core/QuorinBasicMaterial.h"
#include "core/QuorinID.h"
#include "core/QuorinMatrix.h"

#include <memory>
#include <vector>

class CQuorinArchive;
class CQuorinBasicGeneralMaterial;
class CQuorinBasicVerticesTable;
class CQuorinTransform;

class CQuorinKeyFrameData
{
public:
    static constexpr int kKindTransform = 0;
    static constexpr int kKindMaterial = 1;
    static constexpr int kKindCamera = 2;
    static constexpr int kKindVertices = 3;

    virtual ~CQuorinKeyFrameData() = default;
    CQuorinKeyFrameData& operator=(const CQuorinKeyFrameData&) = delete;

    virtual int GetKind() const = 0;
    // Pushes the data of the current frame into the entity; nothing when the entity does not
    // resolve to the kind's class.
    virtual void Apply() = 0;
    // oneFrame false: a full copy. oneFrame true: a key of the data at the current position
    // only, with first = last = current = the current index.
    virtual std::unique_ptr<CQuorinKeyFrameData> Clone(bool oneFrame) const = 0;
    // Target ID, subject ID, first, last and current frame and the fourth frame word.
    virtual bool Write(CQuorinArchive& archive) const;
    virtual bool Read(CQuorinArchive& archive);

    // 0 transform (one identity matrix), 1 material (a default general material), 2 camera
    // (one default basic camera), 3 vertices (one empty storage); none for another kind.
    static std::unique_ptr<CQuorinKeyFrameData> CreateByKind(int kind, const CQuorinID& entity);

    // Subject and target become the entity's ID through the manager's alias map.
    void SetEntity(const CQuorinID& entity);
    const CQuorinID& GetSubjectID() const { return m_subject; }
    const CQuorinID& GetTargetID() const { return m_target; }
    void SetTargetID(const CQuorinID& target);

    int GetFirstFrame() const { return m_first; }
    int GetLastFrame() const { return m_last; }
    int GetCurrentFrame() const { return m_current; }
    int GetFourthFrameWord() const { return m_fourth; }
    void SetFrames(int first, int last)
    {
        m_first = first;
        m_last = last;
    }
    void SetCurrentFrame(int frame) { m_current = frame; }
    void SetFourthFrameWord(int word) { m_fourth = word; }
    // The first frame for a one-frame key, else the current frame.
    int GetCurrentIndex() const { return m_first == m_last ? m_first : m_current; }
    // The index into the per-frame data.
    int GetPosition() const { return GetCurrentIndex() - m_first; }

protected:
    explicit CQuorinKeyFrameData(const CQuorinID& entity);
    CQuorinKeyFrameData(const CQuorinKeyFrameData& source) { CopyBase(source); }
    // Both IDs and the four frame words.
    void CopyBase(const CQuorinKeyFrameData& source);
    // Both IDs, and every frame word at the source's current index.
    void CopyBaseForOneFrame(const CQuorinKeyFrameData& source);

private:
    CQuorinID m_target;
    CQuorinID m_subject;
    int m_first = 0;
    int m_last = 0;
    int m_current = 0;
    int m_fourth = 0;
};

class CQuorinKeyFrameDataTransform : public CQuorinKeyFrameData
{
public:
    explicit CQuorinKeyFrameDataTransform(const CQuorinID& entity) : CQuorinKeyFrameData(entity) {}
    static std::unique_ptr<CQuorinKeyFrameDataTransform> Create(const CQuorinMatrix& matrix,
                                                                const CQuorinID& entity);
    int GetKind() const override { return kKindTransform; }
    // The subject transform's matrix becomes GetMatrix.
    void Apply() override;
    std::unique_ptr<CQuorinKeyFrameData> Clone(bool oneFrame) const override;
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

    // The matrix at the current position; the identity outside the list.
    CQuorinMatrix GetMatrix() const;
    std::vector<CQuorinMatrix>& GetMatrices() { return m_matrices; }
    const std::vector<CQuorinMatrix>& GetMatrices() const { return m_matrices; }

private:
    std::vector<CQuorinMatrix> m_matrices;
};

class CQuorinKeyFrameDataMaterial : public CQuorinKeyFrameData
{
public:
    explicit CQuorinKeyFrameDataMaterial(const CQuorinID& entity) : CQuorinKeyFrameData(entity) {}
    CQuorinKeyFrameDataMaterial(const CQuorinKeyFrameDataMaterial& source);
    // A key holding a clone of the material (none when none is given), filed under the
    // subject and applied to the target.
    static std::unique_ptr<CQuorinKeyFrameDataMaterial>
    Create(const CQuorinBasicMaterial* material, const CQuorinID& subject, const CQuorinID& target);
    int GetKind() const override { return kKindMaterial; }
    // The target material takes a clone of the key's material; then the material that the
    // subject's key at the manager's current frame names hands its objects to the target.
    void Apply() override;
    std::unique_ptr<CQuorinKeyFrameData> Clone(bool oneFrame) const override;
    // Class name, the int 8, the material. A class that no creator knows fails the read:
    // the archive cannot skip, and the 8 is not the material's size.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

    const CQuorinBasicMaterial* GetMaterial() const { return m_material.get(); }
    void SetMaterial(std::unique_ptr<CQuorinBasicMaterial> material)
    {
        m_material = std::move(material);
    }

private:
    std::unique_ptr<CQuorinBasicMaterial> m_material;
};

class CQuorinKeyFrameDataCamera : public CQuorinKeyFrameData
{
public:
    explicit CQuorinKeyFrameDataCamera(const CQuorinID& entity) : CQuorinKeyFrameData(entity) {}
    static std::unique_ptr<CQuorinKeyFrameDataCamera> Create(const CQuorinID& entity,
                                                             const CQuorinBasicCamera& camera);
    int GetKind() const override { return kKindCamera; }
    // The target camera takes GetCamera.
    void Apply() override;
    // Always a full copy.
    std::unique_ptr<CQuorinKeyFrameData> Clone(bool oneFrame) const override;
    // The number of cameras, then each in the older layout.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

    // The camera at the current position; outside the array a shared default camera, which
    // takes the key's first camera when it has one.
    const CQuorinBasicCamera& GetCamera() const;
    // The key holds exactly one copy of the camera.
    void SetCamera(const CQuorinBasicCamera& camera) { m_cameras.assign(1, camera); }
    std::vector<CQuorinBasicCamera>& GetCameras() { return m_cameras; }

private:
    std::vector<CQuorinBasicCamera> m_cameras;
};

class CQuorinKeyFrameDataVertices : public CQuorinKeyFrameData
{
public:
    using Storage = std::shared_ptr<CQuorinBasicVerticesTable>;

    explicit CQuorinKeyFrameDataVertices(const CQuorinID& entity) : CQuorinKeyFrameData(entity) {}
    static std::unique_ptr<CQuorinKeyFrameDataVertices> Create(Storage storage,
                                                               const CQuorinID& entity);
    int GetKind() const override { return kKindVertices; }
    // The subject table shows the current storage, or its own when the current storage is
    // its own or there is none.
    void Apply() override;
    // A full copy clones the storages; a one-frame key shares the current one.
    std::unique_ptr<CQuorinKeyFrameData> Clone(bool oneFrame) const override;
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

    // The storage at the current position, none outside the list.
    Storage GetCurrentStorage() const;
    std::vector<Storage>& GetStorages() { return m_storages; }

private:
    std::vector<Storage> m_storages;
};

// The interpolations of the manager, between the earlier key's last frame e0 and the later
// key's first frame e1, at frame f.
std::shared_ptr<CQuorinBasicVerticesTable>
InterpolateVertexStorage(int e1, int e0, const CQuorinBasicVerticesTable* later,
                         const CQuorinBasicVerticesTable* earlier, int f);
// min(count A, count B) vertices, each A + (B - A) * t.
std::shared_ptr<CQuorinBasicVerticesTable>
LerpVertexStorage(const CQuorinBasicVerticesTable& a, const CQuorinBasicVerticesTable& b, double t);
CQuorin3DVertex LerpVertex(const CQuorin3DVertex& a, const CQuorin3DVertex& b, double t);
CQuorinMatrix InterpolateTransformKey(const CQuorinMatrix& earlier, const CQuorinMatrix& later,
                                      const CQuorinTransform* target, int f, int e1, int e0);
std::unique_ptr<CQuorinBasicMaterial> InterpolateMaterialKey(int e1, int e0, int f,
                                                             const CQuorinBasicMaterial& earlier,
                                                             const CQuorinBasicMaterial& later);
void InterpolateCameraKey(int e1, int e0, int f, const CQuorinBasicCamera& earlier,
                          CQuorinBasicCamera& out, const CQuorinBasicCamera& later);
CQuorinBasicCamera InterpolateBasicCamera(const CQuorinBasicCamera& a, const CQuorinBasicCamera& b,
                                          double t);
