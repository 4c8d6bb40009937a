/*
 * Registers images and archives their size after the entity part.
 */
#include "core/QuorinImage.h"

#include "core/QuorinArchive.h"
#include "core/QuorinDocument.h"

#include <memory>

CQuorinImage* CQuorinImage::Create(CQuorinDocument* document)
{
    CQuorinImage* image = Register(std::unique_ptr<CQuorinImage>(new CQuorinImage), document);
    if (image)
        if (CQuorinDocument* owner = image->GetOwnerDocument())
            owner->SetCurrentImage(image);
    return image;
}

bool CQuorinImage::Write(CQuorinArchive& archive) const
{
    return CQuorinEntity::Write(archive) && archive.WriteInt(m_width) && archive.WriteInt(m_height);
}

bool CQuorinImage::Read(CQuorinArchive& archive)
{
    return CQuorinEntity::Read(archive) && archive.ReadInt(m_width) && archive.ReadInt(m_height);
}
