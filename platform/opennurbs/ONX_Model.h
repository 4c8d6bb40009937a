#pragma once
// A whole 3DM model in memory: its tables as read, cleaned up for use.
#include "platform/opennurbs/ON_3dmObjectAttributes.h"
#include "platform/opennurbs/ON_InstanceDefinition.h"
#include "platform/opennurbs/ON_Layer.h"
#include "platform/opennurbs/ON_Material.h"
#include "platform/opennurbs/ON_TextLog.h"
#include "platform/opennurbs/ON_Viewport.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class ONX_Model_Object
{
public:
    std::unique_ptr<ON_Object> m_object;
    ON_3dmObjectAttributes m_attributes;
};

class ON_3dmSettings
{
public:
    int m_current_layer_index = 0;
    std::vector<ON_3dmView> m_views;
    std::vector<ON_3dmView> m_named_views;
};

class ONX_Model
{
public:
    // Reads a file. False when anything could not be read; what could be read is kept, except
    // when the header, start section, properties or settings fail, which leave the model empty.
    // Every problem met is a line in `log` (none: no lines).
    bool Read(const char* filename, ON_TextLog* log = nullptr);
    bool Read(std::span<const std::uint8_t> bytes, ON_TextLog* log = nullptr);
    // The first problem the last Read met, as a plain reason without the file's name ("not a
    // 3DM file", "start section: read past the end of a chunk"); empty when it met none.
    const std::string& ReadProblem() const { return m_readProblem; }

    // Empties every table.
    void Destroy();

    // Negative when the model cannot be used: an instance definition that uses itself, directly
    // or through nested references, or a member reference to a definition the model lacks.
    // Otherwise the number of findings that do not matter for using the model.
    int Audit(bool attemptRepair, int* repairCount, ON_TextLog* log,
              std::vector<int>* warnings) const;
    bool IsValid(ON_TextLog* log = nullptr) const;

    // Whether `reference` uses the definition `idefUuid`: 1 directly, 2 or more through that
    // many levels of nesting, 0 not at all, -1 when some definition on the way is missing,
    // -2 when nesting runs too deep to tell.
    int UsesIDef(const ON_InstanceRef& reference, ON_UUID idefUuid) const;

    // The material an object is rendered with; the default material when it resolves to none.
    // Returns its table index, -1 for the default.
    int GetRenderMaterial(const ON_3dmObjectAttributes& attributes, ON_Material& material) const;
    ON_Color WireframeColor(const ON_3dmObjectAttributes& attributes) const;

    // Table position of the object with that UUID, -1 when none.
    int ObjectIndex(ON_UUID objectUuid) const;
    // Table position of the instance definition with that UUID, -1 when none.
    int IDefIndex(ON_UUID idefUuid) const;

    std::vector<ONX_Model_Object> m_object_table;
    std::vector<ON_Layer> m_layer_table;
    std::vector<ON_Material> m_material_table;
    std::vector<ON_InstanceDefinition> m_idef_table;
    ON_3dmSettings m_settings;
    int m_archive_version = 0;
    std::uint32_t m_opennurbs_version = 0;
    std::string m_sStartSectionComments;

    // The clean-up every reader of a model relies on (one layer at least, indices equal to
    // table positions, no nil UUIDs, a usable current layer, object attributes remapped) and
    // the UUID lookups. Read runs it; code that fills the tables itself runs it once after.
    void Polish();

private:
    std::string m_readProblem;
    std::map<ON_UUID, int> m_objectIndex;
    std::map<ON_UUID, int> m_idefIndex;
};
