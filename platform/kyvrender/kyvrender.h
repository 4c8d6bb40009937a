#pragma once
// Everything the renderer library offers the mesh library.
#include "platform/kyvrender/kyvFile.h"
#include "platform/kyvrender/kyvMatrix.h"
#include "platform/kyvrender/kyvMemory.h"
#include "platform/kyvrender/kyvMessages.h"
#include "platform/kyvrender/kyvObjParm.h"
#include "platform/kyvrender/kyvPoints.h"
#include "platform/kyvrender/kyvScene.h"
#include "platform/kyvrender/kyvShading.h"
#include "platform/kyvrender/kyvVector.h"
