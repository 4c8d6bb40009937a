#pragma once
// Placement of an OBJ model as the renderer asks for it.
#include "platform/kyvrender/kyvMatrix.h"

struct kyvObj_parm
{
    kyvMatrix matrix;
    int use_matrix = 0;           // non-zero: apply matrix as given
    float box_min[3] = {0, 0, 0}; // target box
    float box_max[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0}; // degrees about x, y and z
};
