#pragma once
// The base of everything a class record of a 3DM file can hold.
#include "platform/opennurbs/ON_Core.h"

class ON_Object
{
public:
    virtual ~ON_Object() = default;
    virtual ON::object_type ObjectType() const { return ON::unknown_object_type; }
};
