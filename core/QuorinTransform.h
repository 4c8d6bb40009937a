#pragma once
// The placement entity that scene nodes refer to; one transform may place several nodes.
#include "core/QuorinEntity.h"
#include "core/QuorinIDSet.h"
#include "core/QuorinMatrix.h"

#include <vector>

class CQuorinDocument;
class CQuorinSceneNode;

class CQuorinTransform : public CQuorinEntity
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinTransform* Create(CQuorinDocument* document);
    // A new transform in the document (the default document when null) with the source's
    // name and matrix; not its second matrix, users or user count.
    static CQuorinTransform* CreateCopy(CQuorinDocument* document, const CQuorinTransform* source);

    EQuorinEntityType GetType() const override { return eQuorinTypeTransform; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"Transform"); }

    const CQuorinMatrix& GetMatrix() const { return m_matrix; }
    void SetMatrix(const CQuorinMatrix& matrix) { m_matrix = matrix; }
    // Sixteen values column by column: the first four are the first column.
    void SetMatrix(const double* columnMajor);
    const CQuorinMatrix& GetSecondMatrix() const { return m_secondMatrix; }
    void SetSecondMatrix(const CQuorinMatrix& matrix) { m_secondMatrix = matrix; }

    // Attachments minus detachments (SetTransform keeps it).
    int GetUserCount() const { return m_userCount; }
    void SetUserCount(int count) { m_userCount = count; }
    // One attachment (+1) or detachment (-1). The count may come from an archive with any
    // value, so it stops at the ends of int instead of overflowing.
    void ChangeUserCount(int delta);
    // The nodes placed by this transform; a node in no document (index 0) is not recorded.
    void AddUser(const CQuorinSceneNode* node);
    void RemoveUser(const CQuorinSceneNode* node);
    const CQuorinIDSet& GetUserSet() const { return m_users; }
    // The users that resolve to scene nodes, in set order.
    void GetUsers(std::vector<CQuorinSceneNode*>& users) const;

    // The entity part, both matrices, the user count, then the user IDs of index other
    // than 0.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

protected:
    CQuorinTransform() = default;

private:
    CQuorinMatrix m_matrix;
    CQuorinMatrix m_secondMatrix;
    int m_userCount = 0;
    CQuorinIDSet m_users;
};
