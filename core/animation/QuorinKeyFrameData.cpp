/*
 * Implements the transform, material, camera and vertices keys of an animation, and the functions
 * that blend the values of two keys. A key names a subject and a target and holds its values;
 * apart from the material key, which has a single value, the current position selects one from an
 * array. Apply pushes that value into the entity found through one of the IDs and does nothing
 * when there is none. Write and Read handle the base fields first and the values after them, in
 * matching order. The blending functions work on plain values and frame numbers, not on keys.
 */
#include "core/animation/QuorinKeyFrameData.h"

#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinArchive.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinCamera.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinProcessState.h"
#include "core/QuorinTransform.h"
#include "core/animation/QuorinKeyFrameManager.h"
#include "core/animation/QuorinMatrixFactories.h"

#include <algorithm>
#include <cmath>

namespace
{

// Written before a material key's material; readers cannot use it as a size.
constexpr int kMaterialSizeWord = 8;
constexpr double kFieldOfViewTolerance = 1e-9;

// The camera handed out for positions outside a camera key's array; callers may read it
// while the key changes, so it lives apart from every key.
CQuorinBasicCamera& SharedDefaultCamera()
{
    static CQuorinBasicCamera camera;
    return camera;
}

// The constant exists only so that its initialiser registers the step at start-up. The step is
// needed because GetCamera can leave a key's camera in the shared object.
[[maybe_unused]] const bool kResetRegistered = []
{
    quorin::RegisterProcessResetStep([] { SharedDefaultCamera() = CQuorinBasicCamera(); });
    return true;
}();

// Reads a count and then count items with readItem, appending as it goes.
template <class ReadItem> bool ReadItems(CQuorinArchive& archive, ReadItem readItem)
{
    int count = 0;
    if (!QuorinReadCount(archive, count))
        return false;
    // Nothing is reserved from the count, so a large count costs no memory up front. After a
    // failure the items read so far remain in the caller's container.
    for (int i = 0; i < count; ++i)
        if (!readItem())
            return false;
    return true;
}

// Writes the number of items and then each item with writeItem.
template <class Items, class WriteItem>
bool WriteItems(CQuorinArchive& archive, const Items& items, WriteItem writeItem)
{
    if (!archive.WriteInt(static_cast<int>(items.size())))
        return false;
    for (const auto& item : items)
        if (!writeItem(item))
            return false;
    return true;
}

// At t = 1 rounding can leave the result slightly off b, so a caller that needs the end value
// exactly has to return it without blending, as the vertex and transform key functions do.
double Lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The frames of a blend between e0 and e1, and where f lies between them.
struct FrameSpan
{
    // Doubles, so that At divides without truncation: frames 10 and 20 with f = 13 give 0.3. The
    // frames may come in either order, and equal frames give 0 instead of a division by zero. At
    // does not clamp, so callers handle an f outside the span first.
    double lo, hi;
    FrameSpan(int e1, int e0) : lo(std::min(e0, e1)), hi(std::max(e0, e1)) {}
    double At(double f) const { return hi > lo ? (f - lo) / (hi - lo) : 0.0; }
};

} // namespace

// ---- base

CQuorinKeyFrameData::CQuorinKeyFrameData(const CQuorinID& entity)
{
    SetEntity(entity);
}

void CQuorinKeyFrameData::SetEntity(const CQuorinID& entity)
{
    // The alias is resolved before either ID is set, and subject and target start out equal. A key
    // whose target differs gets it through SetTargetID afterwards.
    const CQuorinID resolved = CQuorinKeyFrameManager::GetInstance()->ResolveAlias(entity);
    m_subject.Assign(resolved);
    m_target.Assign(resolved);
}

void CQuorinKeyFrameData::SetTargetID(const CQuorinID& target)
{
    // Unlike SetEntity, this takes the ID as given, without resolving an alias, and leaves the
    // subject as it was.
    m_target.Assign(target);
    m_target.GetEntity();
}

void CQuorinKeyFrameData::CopyBase(const CQuorinKeyFrameData& source)
{
    m_target.Assign(source.m_target);
    m_subject.Assign(source.m_subject);
    m_first = source.m_first;
    m_last = source.m_last;
    m_current = source.m_current;
    m_fourth = source.m_fourth;
}

void CQuorinKeyFrameData::CopyBaseForOneFrame(const CQuorinKeyFrameData& source)
{
    CopyBase(source);
    // The range shrinks to the source's current index, so a derived Clone that keeps an array must
    // also reduce it to the value at that index.
    m_first = m_last = m_current = source.GetCurrentIndex();
}

bool CQuorinKeyFrameData::Write(CQuorinArchive& archive) const
{
    // This order is the stored layout, target before subject, and Read must follow it field by
    // field.
    return m_target.Write(archive) && m_subject.Write(archive) && archive.WriteInt(m_first) &&
           archive.WriteInt(m_last) && archive.WriteInt(m_current) && archive.WriteInt(m_fourth);
}

bool CQuorinKeyFrameData::Read(CQuorinArchive& archive)
{
    return m_target.Read(archive) && m_subject.Read(archive) && archive.ReadInt(m_first) &&
           archive.ReadInt(m_last) && archive.ReadInt(m_current) && archive.ReadInt(m_fourth);
}

std::unique_ptr<CQuorinKeyFrameData> CQuorinKeyFrameData::CreateByKind(int kind,
                                                                       const CQuorinID& entity)
{
    // The new key starts with one default value. Read discards that value before loading, so a key
    // made here can be filled from an archive. Other kinds give null, which the caller has to
    // check.
    switch (kind)
    {
    case kKindTransform:
        return CQuorinKeyFrameDataTransform::Create(CQuorinMatrix(), entity);
    case kKindMaterial:
    {
        const CQuorinBasicGeneralMaterial material;
        return CQuorinKeyFrameDataMaterial::Create(&material, entity, entity);
    }
    case kKindCamera:
        return CQuorinKeyFrameDataCamera::Create(entity, CQuorinBasicCamera());
    case kKindVertices:
        return CQuorinKeyFrameDataVertices::Create(std::make_shared<CQuorinBasicVerticesTable>(),
                                                   entity);
    default:
        return nullptr;
    }
}

// ---- transform

std::unique_ptr<CQuorinKeyFrameDataTransform>
CQuorinKeyFrameDataTransform::Create(const CQuorinMatrix& matrix, const CQuorinID& entity)
{
    auto key = std::make_unique<CQuorinKeyFrameDataTransform>(entity);
    key->m_matrices.push_back(matrix);
    return key;
}

CQuorinMatrix CQuorinKeyFrameDataTransform::GetMatrix() const
{
    const int position = GetPosition();
    if (position < 0 || position >= static_cast<int>(m_matrices.size()))
        return CQuorinMatrix();
    return m_matrices[position];
}

void CQuorinKeyFrameDataTransform::Apply()
{
    if (CQuorinTransform* transform = GetSubjectID().GetEntityAs<CQuorinTransform>())
        transform->SetMatrix(GetMatrix());
}

std::unique_ptr<CQuorinKeyFrameData> CQuorinKeyFrameDataTransform::Clone(bool oneFrame) const
{
    auto copy = std::make_unique<CQuorinKeyFrameDataTransform>(*this);
    if (oneFrame)
    {
        copy->CopyBaseForOneFrame(*this);
        // GetMatrix runs on the source, whose position is unchanged. If that position is outside
        // the array, a default matrix is stored, so the copy has one entry in either case.
        copy->m_matrices.assign(1, GetMatrix());
    }
    return copy;
}

bool CQuorinKeyFrameDataTransform::Write(CQuorinArchive& archive) const
{
    return CQuorinKeyFrameData::Write(archive) &&
           WriteItems(archive, m_matrices,
                      [&](const CQuorinMatrix& matrix) { return matrix.Write(archive); });
}

bool CQuorinKeyFrameDataTransform::Read(CQuorinArchive& archive)
{
    // ReadItems appends, so the value placed by Create or by an earlier read has to go first.
    m_matrices.clear();
    return CQuorinKeyFrameData::Read(archive) &&
           ReadItems(archive, [&] { return m_matrices.emplace_back().Read(archive); });
}

// ---- material

CQuorinKeyFrameDataMaterial::CQuorinKeyFrameDataMaterial(const CQuorinKeyFrameDataMaterial& source)
    : CQuorinKeyFrameData(source),
      m_material(source.m_material ? source.m_material->Clone() : nullptr)
{
}

std::unique_ptr<CQuorinKeyFrameDataMaterial>
CQuorinKeyFrameDataMaterial::Create(const CQuorinBasicMaterial* material, const CQuorinID& subject,
                                    const CQuorinID& target)
{
    auto key = std::make_unique<CQuorinKeyFrameDataMaterial>(subject);
    // The constructor has just set both IDs to the subject, so the target can only be replaced
    // after it.
    key->SetTargetID(target);
    if (material)
        key->m_material = material->Clone();
    return key;
}

void CQuorinKeyFrameDataMaterial::Apply()
{
    CQuorinMaterial* target = GetTargetID().GetEntityAs<CQuorinMaterial>();
    if (!target)
        return;
    // The target receives a clone, so the key keeps its own material and can be applied again. A
    // key without a material leaves the target's values alone but still goes through the handover
    // below.
    if (m_material)
        target->SetBasicMaterial(m_material->Clone());
    const CQuorinID previous =
        CQuorinKeyFrameManager::GetInstance()->GetTargetAtCurrentFrame(GetSubjectID());
    // With no previous target nobody has users to give up, and with the same one the material
    // would be moving its users to itself.
    if (previous.IsNull() || previous == GetTargetID())
        return;
    if (CQuorinMaterial* handing = previous.GetEntityAs<CQuorinMaterial>())
    {
        handing->MoveUsersTo(target);
        // The flag is set on the material that gave up its users and cleared on the one that took
        // them, which may carry it from an earlier handover.
        handing->SetSecondReservedFlag(true);
        target->SetSecondReservedFlag(false);
    }
}

std::unique_ptr<CQuorinKeyFrameData> CQuorinKeyFrameDataMaterial::Clone(bool oneFrame) const
{
    // The copy constructor clones the material, so the two keys share nothing. There is no array
    // to cut down, and a one-frame copy only needs its base fields changed.
    auto copy = std::make_unique<CQuorinKeyFrameDataMaterial>(*this);
    if (oneFrame)
        copy->CopyBaseForOneFrame(*this);
    return copy;
}

bool CQuorinKeyFrameDataMaterial::Write(CQuorinArchive& archive) const
{
    if (!CQuorinKeyFrameData::Write(archive))
        return false;
    // A key without a material writes the general material's defaults, so it reads back.
    const CQuorinBasicGeneralMaterial fallback;
    const CQuorinBasicMaterial& material =
        m_material ? *m_material : static_cast<const CQuorinBasicMaterial&>(fallback);
    // The class name comes first because Read needs it to create the right object before that
    // object can load itself.
    return archive.WriteString(material.GetClassName()) && archive.WriteInt(kMaterialSizeWord) &&
           material.Write(archive);
}

bool CQuorinKeyFrameDataMaterial::Read(CQuorinArchive& archive)
{
    m_material.reset();
    CQuorinString className;
    int sizeWord = 0;
    if (!CQuorinKeyFrameData::Read(archive) || !archive.ReadString(className) ||
        !archive.ReadInt(sizeWord))
        return false;
    // The size word was read only to step past it. A class name that yields no object makes the
    // read fail and leaves the key without a material.
    m_material = CQuorinBasicMaterial::CreateByClassName(className);
    return m_material && m_material->Read(archive);
}

// ---- camera

std::unique_ptr<CQuorinKeyFrameDataCamera>
CQuorinKeyFrameDataCamera::Create(const CQuorinID& entity, const CQuorinBasicCamera& camera)
{
    auto key = std::make_unique<CQuorinKeyFrameDataCamera>(entity);
    key->m_cameras.push_back(camera);
    return key;
}

const CQuorinBasicCamera& CQuorinKeyFrameDataCamera::GetCamera() const
{
    // A valid position gives a reference into the key's array, which Read invalidates by clearing
    // it. Any other position copies the first camera into the shared object, where the next such
    // call, from whichever key, overwrites it; callers that keep the camera need their own copy.
    const int position = GetPosition();
    if (position >= 0 && position < static_cast<int>(m_cameras.size()))
        return m_cameras[position];
    if (!m_cameras.empty())
        SharedDefaultCamera() = m_cameras.front();
    return SharedDefaultCamera();
}

void CQuorinKeyFrameDataCamera::Apply()
{
    // Goes by the target, whereas the transform and vertices keys go by the subject; the two
    // differ once SetTargetID has been given another ID.
    if (CQuorinCamera* camera = GetTargetID().GetEntityAs<CQuorinCamera>())
        camera->SetFromBasicCamera(GetCamera());
}

std::unique_ptr<CQuorinKeyFrameData> CQuorinKeyFrameDataCamera::Clone(bool /*oneFrame*/) const
{
    // The flag has no effect here: the copy keeps the full range together with all cameras, so its
    // position still selects the same one.
    return std::make_unique<CQuorinKeyFrameDataCamera>(*this);
}

bool CQuorinKeyFrameDataCamera::Write(CQuorinArchive& archive) const
{
    return CQuorinKeyFrameData::Write(archive) &&
           WriteItems(archive, m_cameras,
                      [&](const CQuorinBasicCamera& camera) { return camera.WriteOld(archive); });
}

bool CQuorinKeyFrameDataCamera::Read(CQuorinArchive& archive)
{
    m_cameras.clear();
    return CQuorinKeyFrameData::Read(archive) &&
           ReadItems(archive, [&] { return m_cameras.emplace_back().ReadOld(archive); });
}

// ---- vertices

std::unique_ptr<CQuorinKeyFrameDataVertices>
CQuorinKeyFrameDataVertices::Create(Storage storage, const CQuorinID& entity)
{
    auto key = std::make_unique<CQuorinKeyFrameDataVertices>(entity);
    // The storage is shared, not copied, so changes made through another holder show up in the
    // key.
    key->m_storages.push_back(std::move(storage));
    return key;
}

CQuorinKeyFrameDataVertices::Storage CQuorinKeyFrameDataVertices::GetCurrentStorage() const
{
    const int position = GetPosition();
    if (position < 0 || position >= static_cast<int>(m_storages.size()))
        return nullptr;
    return m_storages[position];
}

void CQuorinKeyFrameDataVertices::Apply()
{
    CQuorin3DVectorsTable* table = GetSubjectID().GetEntityAs<CQuorin3DVectorsTable>();
    if (!table)
        return;
    Storage storage = GetCurrentStorage();
    // The table shares the key's storage from here on. If that is the table's own storage, null is
    // passed so that it is not installed as an external one; a position outside the array also
    // ends in null.
    table->SetExternalStorage(storage == table->GetOwnStorage() ? nullptr : std::move(storage));
}

std::unique_ptr<CQuorinKeyFrameData> CQuorinKeyFrameDataVertices::Clone(bool oneFrame) const
{
    auto copy = std::make_unique<CQuorinKeyFrameDataVertices>(*this);
    if (oneFrame)
    {
        copy->CopyBaseForOneFrame(*this);
        copy->m_storages.clear();
        // A one-frame copy shares the current storage with the source. When there is none, the
        // array stays empty and GetCurrentStorage returns null for the copy.
        if (Storage current = GetCurrentStorage())
            copy->m_storages.push_back(std::move(current));
        return copy;
    }
    // Copying the key has only copied the pointers. Each storage is cloned so that editing the
    // vertices of one key does not reach the other.
    for (Storage& storage : copy->m_storages)
        if (storage)
            storage = storage->Clone();
    return copy;
}

bool CQuorinKeyFrameDataVertices::Write(CQuorinArchive& archive) const
{
    // Stands in for null entries, so that the count written stays right; such an entry reads back
    // as an empty table, not as null.
    const CQuorinBasicVerticesTable empty;
    return CQuorinKeyFrameData::Write(archive) &&
           WriteItems(archive, m_storages,
                      [&](const Storage& storage)
                      { return (storage ? *storage : empty).Write(archive); });
}

bool CQuorinKeyFrameDataVertices::Read(CQuorinArchive& archive)
{
    m_storages.clear();
    return CQuorinKeyFrameData::Read(archive) &&
           ReadItems(archive,
                     [&]
                     {
                         auto storage = std::make_shared<CQuorinBasicVerticesTable>();
                         if (!storage->Read(archive))
                             return false;
                         // Appended only after a successful read, so a table that failed half way
                         // does not enter the array.
                         m_storages.push_back(std::move(storage));
                         return true;
                     });
}

// ---- interpolation

CQuorin3DVertex LerpVertex(const CQuorin3DVertex& a, const CQuorin3DVertex& b, double t)
{
    return {Lerp(a.GetX(), b.GetX(), t), Lerp(a.GetY(), b.GetY(), t), Lerp(a.GetZ(), b.GetZ(), t)};
}

std::shared_ptr<CQuorinBasicVerticesTable>
LerpVertexStorage(const CQuorinBasicVerticesTable& a, const CQuorinBasicVerticesTable& b, double t)
{
    auto result = std::make_shared<CQuorinBasicVerticesTable>();
    // Vertices are paired by index and the shorter table sets the length: 10 and 8 vertices give
    // 8.
    const int count = std::min(a.GetCount(), b.GetCount());
    for (int i = 0; i < count; ++i)
        result->Add(LerpVertex(*a.Get(i), *b.Get(i), t));
    return result;
}

std::shared_ptr<CQuorinBasicVerticesTable>
InterpolateVertexStorage(int e1, int e0, const CQuorinBasicVerticesTable* later,
                         const CQuorinBasicVerticesTable* earlier, int f)
{
    if (!later || !earlier)
        return nullptr;
    const FrameSpan span(e1, e0);
    // The upper end is tested first, so when both keys lie on frame 5, f = 5 gives the later
    // storage. The ends are cloned so that the caller can change the result without touching a
    // key.
    if (f >= span.hi)
        return later->Clone();
    if (f <= span.lo)
        return earlier->Clone();
    return LerpVertexStorage(*earlier, *later, span.At(f));
}

CQuorinMatrix InterpolateTransformKey(const CQuorinMatrix& earlier, const CQuorinMatrix& later,
                                      const CQuorinTransform* target, int f, int e1, int e0)
{
    const FrameSpan span(e1, e0);
    // The lower end is tested first here: with both keys on frame 5, f = 5 gives the earlier
    // matrix, the reverse of the vertex function.
    if (f <= span.lo)
        return earlier;
    if (f >= span.hi)
        return later;
    return BlendMatrices(target, earlier, later, span.At(f));
}

std::unique_ptr<CQuorinBasicMaterial> InterpolateMaterialKey(int e1, int e0, int f,
                                                             const CQuorinBasicMaterial& earlier,
                                                             const CQuorinBasicMaterial& later)
{
    const FrameSpan span(e1, e0);
    // Frames outside the span are held at the nearer end, so t stays within 0 to 1.
    const double t = span.At(std::clamp<double>(f, span.lo, span.hi));
    if (earlier.GetClassName() == later.GetClassName())
        return earlier.Interpolate(later, t, t < 0.5);
    // Kinds that cannot blend directly meet halfway.
    std::unique_ptr<CQuorinBasicMaterial> middle = earlier.Interpolate(later, 0.5, true);
    // Without a middle material there is nothing to blend through, and the result switches from
    // one key to the other at t = 0.5.
    if (!middle)
        return t < 0.5 ? earlier.Clone() : later.Clone();
    if (t == 0.5)
    {
        std::unique_ptr<CQuorinBasicMaterial> result = earlier.Clone();
        result->CopyFrom(*middle);
        return result;
    }
    if (t < 0.5)
    {
        // The middle values are copied into a clone of the earlier material, so that both sides of
        // the blend are of one kind. Each half is stretched to a full blend: t = 0.25 gives 0.5
        // here, and t = 0.75 gives 0.5 in the second half.
        std::unique_ptr<CQuorinBasicMaterial> toward = earlier.Clone();
        toward->CopyFrom(*middle);
        return earlier.Interpolate(*toward, 2.0 * t, true);
    }
    std::unique_ptr<CQuorinBasicMaterial> from = later.Clone();
    from->CopyFrom(*middle);
    return from->Interpolate(later, 2.0 * t - 1.0, false);
}

CQuorinBasicCamera InterpolateBasicCamera(const CQuorinBasicCamera& a, const CQuorinBasicCamera& b,
                                          double t)
{
    // The distance to the target is blended separately because blending the eye points alone cuts
    // the corner. With the target at the origin and eyes at (10, 0, 0) and (0, 10, 0), t = 0.5
    // puts the eye at (5, 5, 0), only 7.07 away; moving it back along the view line to distance 10
    // gives about (7.07, 7.07, 0), so the camera swings round the target without nearing it.
    const double da = CQuorin3DVertex::Subtract(a.GetTarget(), a.GetPosition()).Length();
    const double db = CQuorin3DVertex::Subtract(b.GetTarget(), b.GetPosition()).Length();
    const double d = Lerp(da, db, t);
    const CQuorin3DVertex target = LerpVertex(a.GetTarget(), b.GetTarget(), t);
    const CQuorin3DVertex eye = LerpVertex(a.GetPosition(), b.GetPosition(), t);
    CQuorin3DVertex towards = CQuorin3DVertex::Subtract(target, eye);
    towards.Normalize();
    const CQuorin3DVertex position =
        CQuorin3DVertex::Subtract(target, CQuorin3DVertex::Scaled(towards, d));

    CQuorinBasicCamera result;
    result.SetPosition(position.GetX(), position.GetY(), position.GetZ());
    result.SetDirection(towards);
    result.SetTargetDistance(d);
    result.SetUp(LerpVertex(a.GetUp(), b.GetUp(), t));
    const CQuorinProjectionMatrix& pa = a.GetProjection();
    const CQuorinProjectionMatrix& pb = b.GetProjection();
    CQuorinProjectionMatrix& p = result.GetProjection();
    p.m_left = Lerp(pa.m_left, pb.m_left, t);
    p.m_right = Lerp(pa.m_right, pb.m_right, t);
    p.m_top = Lerp(pa.m_top, pb.m_top, t);
    p.m_bottom = Lerp(pa.m_bottom, pb.m_bottom, t);
    p.m_aspect = Lerp(pa.m_aspect, pb.m_aspect, t);
    p.m_fieldOfView = Lerp(pa.m_fieldOfView, pb.m_fieldOfView, t);
    // A difference this small counts as no change, and the first camera's exact value is kept.
    if (std::fabs(p.m_fieldOfView - pa.m_fieldOfView) < kFieldOfViewTolerance)
        p.m_fieldOfView = pa.m_fieldOfView;
    // The kind cannot be blended, so it switches at the middle, with t = 0.5 already taking the
    // second camera's.
    p.m_kind = t < 0.5 ? pa.m_kind : pb.m_kind;
    return result;
}

void InterpolateCameraKey(int e1, int e0, int f, const CQuorinBasicCamera& earlier,
                          CQuorinBasicCamera& out, const CQuorinBasicCamera& later)
{
    // Equal frames would divide by zero. The cast makes the division real; in integers, frames
    // between the keys would give 0. f is not clamped, so the caller keeps it between e0 and e1:
    // with 10 and 20, f = 25 would give t = 1.5 and extrapolate.
    if (e1 == e0)
        out = earlier;
    else
        out = InterpolateBasicCamera(earlier, later, static_cast<double>(f - e0) / (e1 - e0));
}
