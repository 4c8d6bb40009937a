#pragma once
// Extrusions of archives of version 5 and later: kept as objects of their own type, so that
// callers know one was there, without their profile and path.
#include "platform/opennurbs/ON_Object.h"

class ON_Extrusion : public ON_Object
{
public:
    ON::object_type ObjectType() const override { return ON::extrusion_object; }
};
