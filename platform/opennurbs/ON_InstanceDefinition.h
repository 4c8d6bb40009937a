#pragma once
// Blocks: a definition names its member objects by UUID; a reference places a definition.
#include "platform/opennurbs/ON_Object.h"

#include <string>
#include <vector>

class ON_InstanceDefinition : public ON_Object
{
public:
    ON::object_type ObjectType() const override { return ON::instance_definition; }
    const ON_UUID& Uuid() const { return m_uuid; }
    const std::wstring& Name() const { return m_name; }

    ON_UUID m_uuid;
    std::wstring m_name;
    std::wstring m_description;
    std::vector<ON_UUID> m_object_uuid;
};

class ON_InstanceRef : public ON_Object
{
public:
    ON::object_type ObjectType() const override { return ON::instance_reference; }

    ON_UUID m_instance_definition_uuid;
    ON_Xform m_xform;
};
