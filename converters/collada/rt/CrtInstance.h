#pragma once

#include <memory>
#include <string>
#include <vector>

class CrtNode;
class CrtGeometry;
class CrtController;
class CrtMaterial;
class CrtLight;
class CrtCamera;

// Records of what a node places; the scene owns them, nodes list them.
struct CrtInstanceMaterial
{
    std::string m_symbol;
    std::string m_target;              // URI text of the bound material
    CrtMaterial* m_material = nullptr; // none when the target could not be read
};

struct CrtInstanceGeometry
{
    CrtNode* m_node = nullptr;
    std::vector<std::unique_ptr<CrtInstanceMaterial>> m_materials;
    CrtGeometry* m_geometry = nullptr;
};

struct CrtInstanceController
{
    CrtNode* m_node = nullptr;
    std::vector<std::unique_ptr<CrtInstanceMaterial>> m_materials;
    CrtController* m_controller = nullptr;
};

struct CrtInstanceLight
{
    CrtNode* m_node = nullptr;
    CrtLight* m_light = nullptr;
};

struct CrtInstanceCamera
{
    CrtNode* m_node = nullptr;
    CrtCamera* m_camera = nullptr;
};
