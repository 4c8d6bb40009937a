#pragma once
// The renderer's point set, as the mesh library fills and writes it.
#include "platform/kyvrender/kyvVector.h"

struct kyvPoints
{
    int number_of_points = 0;
    kyvVectorf* positions = nullptr;
    kyvVectorf* positions2 = nullptr; // the renderer's second view of the positions
    kyvVectorf* vectors = nullptr;    // one three-float value per point (file tag 3)
    kyvVectorf* normals = nullptr;
    float* areas = nullptr;         // surface area each sample stands for
    int* values = nullptr;          // one 32-bit value per point (file tag 9)
    float* pairs = nullptr;         // two floats per point (file tag 4)
    unsigned char* bytes = nullptr; // one byte per point (file tag 5)
    char* material_names[256] = {};
    int extra = 0;
};
