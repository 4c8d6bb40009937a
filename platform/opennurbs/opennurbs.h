#pragma once
// Everything the 3DM reading layer offers, for callers that use much of it.
#include "platform/opennurbs/ONX_Model.h"
#include "platform/opennurbs/ON_3dmObjectAttributes.h"
#include "platform/opennurbs/ON_Brep.h"
#include "platform/opennurbs/ON_Core.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_InstanceDefinition.h"
#include "platform/opennurbs/ON_Layer.h"
#include "platform/opennurbs/ON_Material.h"
#include "platform/opennurbs/ON_Mesh.h"
#include "platform/opennurbs/ON_Surface.h"
#include "platform/opennurbs/ON_TextLog.h"
#include "platform/opennurbs/ON_Viewport.h"
