#pragma once
// The size of a scene's output image.
#include "core/QuorinEntity.h"

class CQuorinDocument;

class CQuorinImage : public CQuorinEntity
{
public:
    // A new 1280 x 720 image registered in the document (the current document when null);
    // it becomes the document's current image.
    static CQuorinImage* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeImage; }
    // The entity part, width, height.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    void SetWidth(int width) { m_width = width; }
    void SetHeight(int height) { m_height = height; }

protected:
    CQuorinImage() = default;

private:
    int m_width = 1280;
    int m_height = 720;
};
