/*
 * Stores a placement matrix, a second matrix and a record of the nodes placed. The user count and
 * the user set are separate: ChangeUserCount alters only the number, AddUser and RemoveUser only
 * the IDs, and neither updates the other. Read follows the order of Write but lets the archive
 * version decide which parts to expect.
 */
#include "core/QuorinTransform.h"

#include "core/QuorinArchive.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinSceneNode.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace
{
// First version whose data holds the second matrix; the check in Read includes this version.
constexpr int kVersionSecondMatrix = 10009;
constexpr int kVersionNullUsersKept = 10015;
} // namespace

CQuorinTransform* CQuorinTransform::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinTransform>(new CQuorinTransform), document);
}

CQuorinTransform* CQuorinTransform::CreateCopy(CQuorinDocument* document,
                                               const CQuorinTransform* source)
{
    if (!document)
        document = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    std::unique_ptr<CQuorinTransform> copy(new CQuorinTransform);
    // A null source is allowed and gives a registered transform with default values.
    if (source)
    {
        copy->SetName(source->GetName());
        copy->m_matrix = source->m_matrix;
    }
    return Register(std::move(copy), document);
}

void CQuorinTransform::SetMatrix(const double* columnMajor)
{
    if (!columnMajor)
        return;
    // The element at row 2 of column 1 comes from position 1 * 4 + 2 = 6. The second matrix is not
    // touched.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            m_matrix(row, column) = columnMajor[column * 4 + row];
}

void CQuorinTransform::ChangeUserCount(int delta)
{
    // The sum is formed in long long, because adding in int could overflow before the clamp acts.
    // At the largest int, +1 leaves the count unchanged.
    long long count = static_cast<long long>(m_userCount) + delta;
    m_userCount = static_cast<int>(std::clamp<long long>(count, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
}

void CQuorinTransform::AddUser(const CQuorinSceneNode* node)
{
    if (node && node->GetIndex() != 0)
        m_users.Insert(node->GetOwnID());
}

void CQuorinTransform::RemoveUser(const CQuorinSceneNode* node)
{
    if (node)
        m_users.Erase(node->GetOwnID());
}

void CQuorinTransform::GetUsers(std::vector<CQuorinSceneNode*>& users) const
{
    // Nodes are appended, so what the vector already holds stays. IDs that resolve to no scene
    // node are passed over.
    for (const CQuorinID& id : m_users)
        if (auto* node = id.GetEntityAs<CQuorinSceneNode>())
            users.push_back(node);
}

bool CQuorinTransform::Write(CQuorinArchive& archive) const
{
    return CQuorinEntity::Write(archive) && m_matrix.Write(archive) &&
           m_secondMatrix.Write(archive) && archive.WriteInt(m_userCount) &&
           m_users.Write(archive, true);
}

bool CQuorinTransform::Read(CQuorinArchive& archive)
{
    const int version = CQuorinDocumentsContainer::GetInstance()->GetReadArchiveVersion();
    if (!CQuorinEntity::Read(archive) || !m_matrix.Read(archive))
        return false;
    // Older data goes straight on to the user count; reading a matrix there would consume the
    // wrong values. m_secondMatrix then keeps what it had.
    if (version >= kVersionSecondMatrix && !m_secondMatrix.Read(archive))
        return false;
    return archive.ReadInt(m_userCount) && m_users.Read(archive, version >= kVersionNullUsersKept);
}
