// Our stand-in for SketchUp's reader library: it serves models described in JSON (see
// README.md) through the library's object interfaces, so that the converter runs unchanged
// against it. Only what the converter calls is answered.
#include "platform/sketchup/SketchUpInterfaces.h"
#include "support/BufferedOutputFile.h"
#include "support/InputFile.h"
#include "support/ReplacingFile.h"
#include "support/SameFile.h"
#include "support/TextConversion.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace skp
{
namespace
{

// Raised and lowered by the constructor and destructor of Object, so it also counts the materials
// that a model holds for itself. It returns to zero once the last object holding a ModelPtr is
// gone too, because the model data releases its materials in its destructor.
std::atomic<int> g_liveObjects{0};
// Result codes the last opened description asks named methods to return.
std::map<std::string, Result> g_forcedFailures;

// Callers write "if (Result r = Forced(...)) return r;", so any code other than 0 ends the call
// before an out-parameter is stored, kFalse (1) included. A code of 0 in the table has the same
// effect as no entry. The table is shared by the whole process: opening a second description
// changes what objects of the first one answer.
Result Forced(const char* method)
{
    const auto found = g_forcedFailures.find(method);
    return found == g_forcedFailures.end() ? kOk : found->second;
}

template <class I> bool Matches(const InterfaceId& id)
{
    if constexpr (requires { I::kId; })
    {
        if (id == I::kId)
            return true;
        // The extended texture writer begins with the slots of the plain one, so a query for the
        // older id can be answered with the same pointer.
        if constexpr (std::is_base_of_v<SketchUpTextureWriter, I>)
            return id == SketchUpTextureWriter::kId;
    }
    return false;
}

// Reference counting and interface lookup for a class implementing the interfaces I...; the
// first interface stands for the object's identity.
template <class First, class... Rest> class Object : public First, public Rest...
{
public:
    Object() { ++g_liveObjects; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    // Virtual because Release deletes through Object: the members of the concrete class, such as
    // its ModelPtr, must be destroyed as well.
    virtual ~Object() { --g_liveObjects; }

    // Each interface in the list is a separate base with its own address, so the pointer must be
    // cast to the exact base before it becomes a void*. Returning this unconverted would give the
    // caller the wrong method table for any interface but the first.
    Result QueryInterface(const InterfaceId& id, void** object) override
    {
        if (!object)
            return kInvalidPointer;
        *object = nullptr;
        // The unknown id gets the First pointer whichever interface the query came through, so two
        // pointers can be compared to find out whether they belong to one object. The fold below
        // tries the remaining interfaces in order and does nothing more once one has matched.
        if (id == SketchUpUnknown::kId || Matches<First>(id))
            *object = static_cast<First*>(this);
        else
            ((*object || !Matches<Rest>(id) ? void() : void(*object = static_cast<Rest*>(this))),
             ...);
        if (!*object)
            return kNoInterface;
        // A successful query gives the caller a reference of its own, which it must release in
        // addition to the one it already held.
        AddRef();
        return kOk;
    }
    // The count is a plain integer, unlike the atomic g_liveObjects, so references to one object
    // must be taken and dropped by one thread at a time.
    std::uint32_t AddRef() override { return ++m_references; }
    std::uint32_t Release() override
    {
        // The result is kept in a local because m_references no longer exists after delete this.
        const std::uint32_t left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    // A class with several interfaces contains several SketchUpUnknown bases, so converting it
    // directly to SketchUpUnknown* would be ambiguous. Going through First settles which one is
    // meant and agrees with the answer of QueryInterface to the unknown id.
    SketchUpUnknown* Identity() { return static_cast<First*>(this); }

private:
    // Starts at 1: the code that creates an object owns that reference and either passes it on
    // through Hand or, for materials, leaves it with the model.
    std::uint32_t m_references = 1;
};

// Passes the creator's reference to the caller without raising the count. It must therefore be
// given a new object or one whose count was raised for the purpose; HandMaterial deals with shared
// objects itself.
template <class T> Result Hand(T* object, T** out)
{
    if (!out)
    {
        // With nowhere to store the pointer, nobody could release the object later. Dropping the
        // single reference here destroys a newly made one.
        if (object)
            object->Release();
        return kInvalidPointer;
    }
    *out = object;
    return kOk;
}

// Stores a value through an out-parameter.
template <class T, class V> Result Put(T* out, const V& value)
{
    if (!out)
        return kInvalidPointer;
    *out = static_cast<T>(value);
    return kOk;
}

// The caller owns the text and frees it with FreeSystemText. An empty string still yields a real
// block of 6 bytes (4 for the length, 2 for the terminating zero), so a null result means that the
// allocation failed and not that the text was empty.
Result PutText(SystemText* out, const std::string& text)
{
    if (!out)
        return kInvalidPointer;
    const std::u16string units = support::wide_to_utf16(support::utf8_to_wide(text));
    *out = AllocSystemText(units.data(), static_cast<std::uint32_t>(units.size()));
    return *out ? kOk : kOutOfMemory;
}

// System messages start with a capital, but here they follow a colon within a sentence: "No such
// file or directory" becomes "no such file or directory". Letters outside A to Z are left as they
// are.
std::string LowerFirst(std::string text)
{
    if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z')
        text.front() = static_cast<char>(text.front() - 'A' + 'a');
    return text;
}

// The image of a texture, named in a message: names from a description may hold anything.
std::string NameImage(const fs::path& image, const std::string& texture)
{
    return "the image \"" + support::printable_path(image.string()) + "\" of the texture \"" +
           support::printable_path(texture) + "\"";
}

// Why the image cannot be read, or empty when it opens as a file.
std::string ImageProblem(const fs::path& image, const std::string& texture)
{
    std::error_code error;
    const fs::file_status status = fs::status(image, error);
    // Tested before the error code, because a missing file can set the error as well and would
    // then be reported as unreadable instead of missing.
    if (status.type() == fs::file_type::not_found)
        return NameImage(image, texture) + " is missing";
    if (error)
        return NameImage(image, texture) + " cannot be read: " + LowerFirst(error.message());
    if (!fs::is_regular_file(status))
        return NameImage(image, texture) + " is not a file";
    // Existence says nothing about permission, so the file is really opened once; errno then still
    // holds the reason of the failed open.
    if (!std::ifstream(image, std::ios::binary))
        return NameImage(image, texture) + " cannot be read: " + LowerFirst(std::strerror(errno));
    return {};
}

// Writes a copy of the image as a new file at target: a link or an older file found there is
// removed first, never written through (a folder, device, pipe or socket is refused), and a copy
// that fails is removed. It is written straight
// under its name, without a temporary name of its own: the caller keeps the copies in a folder
// of its own until they are whole, and lists their names for removal on an interrupting signal.
// A temporary name here would be listed in this library's own copy of that list, whose signal
// handler would then stand beside the program's. Empty when done, else why not, naming the image
// or the target.
std::string CopyImage(const fs::path& image, const std::string& texture, const fs::path& target)
{
    const std::string named = NameImage(image, texture);
    // Load has made the same test, but time passes between loading a texture and writing it, and
    // the image may have been removed or changed since.
    if (std::string problem = ImageProblem(image, texture); !problem.empty())
        return problem;
    std::ifstream in(image, std::ios::binary);
    if (!in)
        return named + " cannot be read: " + LowerFirst(std::strerror(errno));
    const std::string cannotWrite =
        "cannot write \"" + support::printable_path(target.string()) + "\": ";
    // A folder, a device, a pipe or a socket is never replaced.
    if (const int problem = support::replacement_problem(target.string()))
        return cannotWrite + LowerFirst(support::error_text(problem));
    // Removing the name first means a symbolic link at target is itself deleted and the file it
    // points to stays untouched. ENOENT is the ordinary case of nothing being there. The name has
    // to be free by now because the file is opened below with CreateNew.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
        return cannotWrite + LowerFirst(std::strerror(errno));
    // Readable by no more than the image is, as a copy made with cp: the umask still applies.
    struct stat source = {};
    // The mask keeps the nine permission bits and drops the file type and special bits: a mode of
    // 0100640 gives 0640. If the image cannot be examined, the copy is for its owner alone (0600).
    const unsigned permissions = ::stat(image.c_str(), &source) == 0 ? source.st_mode & 0777 : 0600;
    support::BufferedOutputFile out;
    if (!out.open(target.string(), support::BufferedOutputFile::Mode::CreateNew, permissions))
        return cannotWrite + LowerFirst(std::strerror(out.error()));
    char block[1 << 16];
    // The last block is usually short, and read then reports failure although bytes arrived, hence
    // the test of gcount. An image of 100000 bytes gives 65536, then 34464 with a failed read,
    // then 0, which ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
    {
        out.append(std::string_view(block, static_cast<std::size_t>(in.gcount())));
        out.commit();
    }
    std::string problem;
    // Reaching the end of the image also puts the stream in a failed state, so bad() is asked,
    // which is set by a real read error. Closing the output is tried only when reading went well,
    // and its answer decides whether the copy counts as written.
    if (in.bad())
        problem = named + " cannot be read";
    else if (!out.close())
        problem = cannotWrite + LowerFirst(std::strerror(out.error()));
    if (!problem.empty())
    {
        // The output is given up before its name is removed, so a partial image is not left behind
        // under the name of a whole one.
        out.abandon();
        ::unlink(target.c_str());
    }
    return problem;
}

// Serves as point, direction and UVQ alike; for UVQ, x is u, y is v and z is q.
struct Vec3
{
    double x = 0, y = 0, z = 0;
};

// A list of another length is refused here, and an entry that is not a number makes the JSON
// library throw. Both end up in the catch block of ReadDescription as the reason given to the
// caller.
Vec3 ReadVec3(const json& value)
{
    if (!value.is_array() || value.size() != 3)
        throw std::runtime_error("a point needs three numbers");
    return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>()};
}

// One entry of "materials" as written. The has flags record whether a key was present, so a
// material that states opacity 1.0 differs from one that says nothing about it.
struct MaterialData
{
    std::string name;
    bool hasColor = false;
    // Red is in the lowest byte, then green, then blue, as SketchUpMaterial::GetColor promises. It
    // stays 0 when the description gives no colour.
    std::uint32_t color = 0;
    bool hasOpacity = false;
    double opacity = 1.0;
    bool hasTexture = false;
    // The name the model gives the texture, possibly with folders. It is what the caller is told
    // and what the copy's name is made from, while image below is the file the bytes are read
    // from.
    std::string textureFile;
    fs::path image;
    // The size of one texture tile, by which MeshObject divides u and v. Zero is allowed and
    // leaves the coordinates undivided.
    double width = 1.0, height = 1.0;
};

// Holds its data but not the model. The model owns a reference to each material, so a ModelPtr
// here would form a cycle that is never freed. A caller may keep a material after everything else
// of the model has been released.
class MaterialObject : public Object<SketchUpMaterial>
{
public:
    explicit MaterialObject(std::shared_ptr<const MaterialData> data) : m_data(std::move(data)) {}
    const MaterialData& Data() const { return *m_data; }
    // The address of the shared data serves as the material's identity in the texture writer,
    // which also keeps it alive through this pointer after the material object itself is gone.
    const std::shared_ptr<const MaterialData>& Shared() const { return m_data; }

    Result GetName(SystemText* name) override
    {
        if (Result r = Forced("SketchUpMaterial::GetName"))
            return r;
        return PutText(name, m_data->name);
    }
    Result HasColor(bool* has) override { return Put(has, m_data->hasColor); }
    Result HasTexture(bool* has) override { return Put(has, m_data->hasTexture); }
    Result GetColor(std::uint32_t* color) override { return Put(color, m_data->color); }
    Result GetOpacity(double* opacity) override { return Put(opacity, m_data->opacity); }
    Result HasOpacity(bool* has) override { return Put(has, m_data->hasOpacity); }

private:
    std::shared_ptr<const MaterialData> m_data;
};

struct FaceData;
struct ElementData;

// The lists hold shared pointers so that a face or element object can keep its own entry while the
// lists stay the owner within the model.
struct EntitiesData
{
    std::vector<std::shared_ptr<FaceData>> faces;
    std::vector<std::shared_ptr<ElementData>> groups;
    std::vector<std::shared_ptr<ElementData>> instances;
};

struct FaceData
{
    bool visible = true;
    // Indices into ModelData::materials, with -1 for a side without material. MaterialIndex
    // produces them, so a value that is not negative is in range.
    int front = -1, back = -1;
    // The four lists run in parallel: entry i of each belongs to point i. The last three may be
    // shorter or empty, and MeshObject::Item then supplies a default.
    std::vector<Vec3> points, normals, frontUVQ, backUVQ;
    // Corners are stored as the description writes them: point numbers from 1, negative where the
    // edge is hidden. The reader of the mesh takes off the sign.
    std::vector<std::vector<int>> polygons;
};

// A group or a component instance.
struct ElementData
{
    bool visible = true;
    int material = -1;
    // The identity matrix unless the description gives another. The 16 values are passed on in the
    // order in which they were written.
    double transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EntitiesData entities;
};

struct CameraData
{
    // Without a camera in the description the view is from (0, 0, 10) down the negative z axis
    // with y up. Each of the values can be replaced on its own.
    Vec3 eye{0, 0, 10}, direction{0, 0, -1}, up{0, 1, 0};
    double fieldOfView = 35.0;
};

// What one opened description holds; shared by every object handed out for the model.
struct ModelData
{
    ModelData() = default;
    // A copy would hold the same material pointers without having raised their counts, and both
    // destructors would then release them.
    ModelData(const ModelData&) = delete;
    ModelData& operator=(const ModelData&) = delete;
    ~ModelData()
    {
        // Gives up the model's own reference and no more: a material that a caller still holds
        // lives on until that caller releases it.
        for (MaterialObject* material : materials)
            material->Release();
    }
    // One object per material, so that a material handed out twice is the same object.
    std::vector<MaterialObject*> materials;
    CameraData camera;
    EntitiesData root;
};

using ModelPtr = std::shared_ptr<ModelData>;

// ---- Description parsing -------------------------------------------------------------------

// The number at key as a whole number from lowest to highest (bounds that a double holds
// exactly). A description that gives 2.5 or 1e30 where a whole number is needed cannot be read:
// cut or wrapped, it would name another point, colour or code than the one written.
std::int64_t WholeNumber(const json& value, const std::string& key, std::int64_t lowest,
                         std::int64_t highest)
{
    const std::string named = "\"" + key + "\" ";
    if (!value.is_number())
        throw std::runtime_error(named + "needs a number");
    // The JSON library stores a whole number without a minus sign as unsigned and one with it as
    // signed, so both forms need a branch. This one does not compare with lowest, which therefore
    // must not be above zero; the bounds passed in this file are -INT32_MAX, 0 and INT32_MIN.
    if (value.is_number_unsigned())
    {
        const auto number = value.get<std::uint64_t>();
        if (highest >= 0 && number <= static_cast<std::uint64_t>(highest))
            return static_cast<std::int64_t>(number);
    }
    else if (value.is_number_integer())
    {
        const auto number = value.get<std::int64_t>();
        if (number >= lowest && number <= highest)
            return number;
    }
    else
    {
        // Numbers written with a point or exponent arrive here, as do whole numbers too long for
        // 64 bits. 3.0 is accepted as 3, and 2.5 is refused on the next line.
        const double number = value.get<double>();
        if (number != std::trunc(number)) // a fraction, infinity or NaN
            throw std::runtime_error(named + "needs whole numbers");
        // The range is tested while the value is still a double, because converting something like
        // 1e30 to a 64-bit integer is undefined.
        if (number >= static_cast<double>(lowest) && number <= static_cast<double>(highest))
            return static_cast<std::int64_t>(number);
    }
    throw std::runtime_error(named + "needs numbers from " + std::to_string(lowest) + " to " +
                             std::to_string(highest));
}

// Turns a material name into its index by searching the materials read so far, so these must be
// complete before any face or element is read. The first of two equal names wins, a missing or
// null key gives -1, and an unknown name makes the description unreadable.
int MaterialIndex(const ModelData& model, const json& owner, const char* key)
{
    if (!owner.contains(key) || owner[key].is_null())
        return -1;
    const std::string name = owner[key].get<std::string>();
    for (std::size_t i = 0; i < model.materials.size(); ++i)
        if (model.materials[i]->Data().name == name)
            return static_cast<int>(i);
    throw std::runtime_error("unknown material " + name);
}

// A missing key gives an empty list, which is how normals and UVQ values may be left out.
std::vector<Vec3> ReadPoints(const json& owner, const char* key)
{
    std::vector<Vec3> points;
    if (owner.contains(key))
        for (const json& value : owner[key])
            points.push_back(ReadVec3(value));
    return points;
}

// Declared ahead because the two functions call each other: an element contains entities, and
// entities contain elements.
void ReadEntities(ModelData& model, const json& owner, EntitiesData& entities, int depth);

// Reads a group or an instance; the two have the same keys and differ in the list they are put
// into. The element's faces, groups and instances are keys of the same JSON object as its
// transform, so value is passed on as the owner of the nested entities.
std::shared_ptr<ElementData> ReadElement(ModelData& model, const json& value, int depth)
{
    auto element = std::make_shared<ElementData>();
    element->visible = value.value("visible", true);
    element->material = MaterialIndex(model, value, "material");
    if (value.contains("transform"))
    {
        const json& transform = value["transform"];
        if (!transform.is_array() || transform.size() != 16)
            throw std::runtime_error("a transform needs 16 numbers");
        for (int i = 0; i < 16; ++i)
            element->transform[i] = transform[static_cast<std::size_t>(i)].get<double>();
    }
    // The depth grows here alone. The model's own entities are at depth 0, so 64 levels of groups
    // or instances are read and the 65th is refused.
    ReadEntities(model, value, element->entities, depth + 1);
    return element;
}

void ReadEntities(ModelData& model, const json& owner, EntitiesData& entities, int depth)
{
    // Descriptions are written by people; a nesting this deep is a mistake, not a model.
    if (depth > 64)
        throw std::runtime_error("groups nested too deeply");
    if (owner.contains("faces"))
        for (const json& value : owner["faces"])
        {
            auto face = std::make_shared<FaceData>();
            face->visible = value.value("visible", true);
            face->front = MaterialIndex(model, value, "front");
            face->back = MaterialIndex(model, value, "back");
            face->points = ReadPoints(value, "points");
            face->normals = ReadPoints(value, "normals");
            face->frontUVQ = ReadPoints(value, "frontUVQ");
            face->backUVQ = ReadPoints(value, "backUVQ");
            if (value.contains("polygons"))
                for (const json& polygon : value["polygons"])
                {
                    // Looping over a lone JSON number visits that number itself, so without this
                    // test a polygon written as 3 would be accepted with a single corner.
                    if (!polygon.is_array())
                        throw std::runtime_error("a polygon needs a list of point indices");
                    // The sign marks a hidden edge, so the index itself must fit either way.
                    std::vector<int>& corners = face->polygons.emplace_back();
                    for (const json& corner : polygon)
                        corners.push_back(static_cast<int>(
                            WholeNumber(corner, "polygons", -INT32_MAX, INT32_MAX)));
                }
            entities.faces.push_back(std::move(face));
        }
    if (owner.contains("groups"))
        for (const json& value : owner["groups"])
            entities.groups.push_back(ReadElement(model, value, depth));
    if (owner.contains("instances"))
        for (const json& value : owner["instances"])
            entities.instances.push_back(ReadElement(model, value, depth));
}

// A result code as 32 bits: hex text ("80004005") or a number, either signed or unsigned.
Result ParseResultCode(const json& value, const std::string& method)
{
    // WholeNumber puts quotation marks around the key it is given, so this odd piece of text comes
    // out whole in its messages: "fail" of "SketchUpFace::CreateMesh".
    const std::string key = "fail\" of \"" + method;
    if (value.is_string())
    {
        // Text is read as hexadecimal, with or without 0x: "80004005" becomes 2147500037 and, as a
        // signed 32-bit result, -2147467259, which is kFail. Text that is no such number throws.
        // The range test below is needed because unsigned long may have 64 bits.
        const unsigned long code = std::stoul(value.get<std::string>(), nullptr, 16);
        if (code > UINT32_MAX)
            throw std::runtime_error("\"" + key + "\" needs a code of 32 bits");
        return static_cast<Result>(static_cast<std::uint32_t>(code));
    }
    // The range covers both ways of writing a code as a number: -2147467259 and 2147500037 give
    // the same 32 bits and so the same result.
    return static_cast<Result>(
        static_cast<std::uint32_t>(WholeNumber(value, key, INT32_MIN, UINT32_MAX)));
}

// The model of the description at path; none, with failure set, when it cannot be read: out of
// memory for a pipe or device longer than the expansion budget, which is read no further.
// why: what is wrong with the description, in plain words (control characters escaped).
ModelPtr ReadDescription(const fs::path& path, Result& failure, std::string& why)
{
    // Set first, so that each early return reports an ordinary failure unless it says otherwise.
    // On success the value is left at kFail and means nothing; the returned pointer decides.
    failure = kFail;
    std::string text;
    std::string reason;
    if (!support::read_input_file(path.string(), text, reason))
    {
        // The reader explains itself in words alone, so the one cause that has its own result code
        // is recognised by comparing the text.
        if (reason == support::stream_too_long_reason(support::kExpansionBudget))
            failure = kOutOfMemory;
        why = reason;
        return nullptr;
    }
    // The last argument switches exceptions off: invalid JSON comes back as a discarded value and
    // is told apart below from valid JSON of the wrong kind.
    const json root = json::parse(text, nullptr, false);
    // The text is no longer needed once it is parsed; letting it go now avoids keeping it in
    // memory beside the parsed tree and the model.
    text.clear();
    text.shrink_to_fit();
    if (root.is_discarded() || !root.is_object())
    {
        why = root.is_discarded() ? "it is not valid JSON" : "its JSON is not an object";
        return nullptr;
    }

    // Owned from the start, so when a later entry throws, the materials created up to then are
    // released with the model.
    auto model = std::make_shared<ModelData>();
    // Collected apart and installed at the very end, so a description that cannot be read leaves
    // the forced results of the one before it in force.
    std::map<std::string, Result> failures;
    try
    {
        if (root.contains("fail"))
            for (const auto& [method, code] : root["fail"].items())
                failures[method] = ParseResultCode(code, method);
        if (root.contains("materials"))
            for (const json& value : root["materials"])
            {
                auto data = std::make_shared<MaterialData>();
                data->name = value.at("name").get<std::string>();
                if (value.contains("color"))
                {
                    const json& rgb = value["color"];
                    if (!rgb.is_array() || rgb.size() != 3)
                        throw std::runtime_error("a colour needs three bytes");
                    data->hasColor = true;
                    // Entry i goes into byte i: [255, 128, 0] gives 255 + (128 << 8) = 33023, or
                    // 0x80FF. Negative or larger values are refused because they would spill into
                    // the neighbouring bytes.
                    for (std::size_t i = 0; i < 3; ++i)
                        data->color |=
                            static_cast<std::uint32_t>(WholeNumber(rgb[i], "color", 0, 255))
                            << (8 * i);
                }
                if (value.contains("opacity"))
                {
                    data->hasOpacity = true;
                    data->opacity = value["opacity"].get<double>();
                }
                if (value.contains("texture"))
                {
                    const json& texture = value["texture"];
                    data->hasTexture = true;
                    data->textureFile = texture.at("file").get<std::string>();
                    data->image = fs::path(texture.at("image").get<std::string>());
                    // A relative path counts from the folder of the description and not from the
                    // working directory: "tex/a.png" in /m/house.json is /m/tex/a.png.
                    if (data->image.is_relative())
                        data->image = path.parent_path() / data->image;
                    const auto size = texture.at("size").get<std::vector<double>>();
                    // Written as a negated comparison so that NaN, which compares false with
                    // everything, is refused together with negative sizes.
                    if (size.size() != 2 || !(size[0] >= 0) || !(size[1] >= 0))
                        throw std::runtime_error("a texture size needs two numbers, not negative");
                    data->width = size[0];
                    data->height = size[1];
                }
                // The reference a new object starts with becomes the model's own, to be released
                // in the destructor of ModelData.
                auto* object = new MaterialObject(std::move(data));
                model->materials.push_back(object);
            }
        if (root.contains("camera"))
        {
            const json& camera = root["camera"];
            if (camera.contains("eye"))
                model->camera.eye = ReadVec3(camera["eye"]);
            if (camera.contains("direction"))
                model->camera.direction = ReadVec3(camera["direction"]);
            if (camera.contains("up"))
                model->camera.up = ReadVec3(camera["up"]);
            model->camera.fieldOfView = camera.value("fieldOfView", 35.0);
        }
        // Comes after the materials because faces and elements name them, and MaterialIndex can
        // find only what is already in the list.
        ReadEntities(*model, root, model->root, 0);
    }
    catch (const std::exception& error)
    {
        // The JSON library's own texts start with a bracketed code; the words after it say it.
        std::string text = error.what();
        // Turns "[json.exception.type_error.302] type must be number, but is string" into "type
        // must be number, but is string". Texts thrown by the functions above have no such prefix
        // and stay whole.
        if (text.starts_with("[json.exception.") && text.find("] ") != std::string::npos)
            text.erase(0, text.find("] ") + 2);
        why = support::printable_path(text);
        return nullptr;
    }
    g_forcedFailures = std::move(failures);
    return model;
}

// ---- Small value objects ---------------------------------------------------------------------

template <class I> class XyzObject : public Object<I>
{
public:
    // Keeps a copy of the value, so a point or vector stays valid after the mesh or camera that
    // handed it out has been released.
    explicit XyzObject(const Vec3& value) : m_value(value) {}
    Result GetX(double* value) override { return Put(value, m_value.x); }
    Result GetY(double* value) override { return Put(value, m_value.y); }
    Result GetZ(double* value) override { return Put(value, m_value.z); }

private:
    Vec3 m_value;
};
using PointObject = XyzObject<SketchUpPoint3d>;
using VectorObject = XyzObject<SketchUpVector3d>;

class TransformObject : public Object<SketchUpTransform>
{
public:
    // values must point at 16 doubles. They are copied, so the transform does not depend on its
    // element afterwards.
    explicit TransformObject(const double* values) { std::copy(values, values + 16, m_values); }
    Result GetData(double* values) override
    {
        if (!values)
            return kInvalidPointer;
        std::copy(m_values, m_values + 16, values);
        return kOk;
    }

private:
    double m_values[16];
};

// Works from its own copy of the camera data and needs no ModelPtr. Each getter makes a new object
// whose one reference passes to the caller.
class CameraObject : public Object<SketchUpCamera>
{
public:
    explicit CameraObject(const CameraData& data) : m_data(data) {}
    Result GetEye(SketchUpPoint3d** eye) override
    {
        return Hand<SketchUpPoint3d>(new PointObject(m_data.eye), eye);
    }
    Result GetTarget(SketchUpVector3d** direction) override
    {
        return Hand<SketchUpVector3d>(new VectorObject(m_data.direction), direction);
    }
    Result GetUp(SketchUpVector3d** up) override
    {
        return Hand<SketchUpVector3d>(new VectorObject(m_data.up), up);
    }
    Result GetFieldOfView(double* degrees) override { return Put(degrees, m_data.fieldOfView); }

private:
    CameraData m_data;
};

// Holds a full copy of the face data, because the constructor changes the UVQ values and the same
// face may be meshed again with another texture size. The mesh therefore outlives both face and
// model.
class MeshObject : public Object<SketchUpPolygonMesh>
{
public:
    // u and v of both sides divided by the size. A size that is zero, too small to divide by
    // (subnormal) or not finite leaves them as stored: dividing would write infinities.
    MeshObject(const FaceData& face, double width, double height) : m_face(face)
    {
        if (!std::isnormal(width) || !std::isnormal(height))
            return;
        // With a width of 2, a stored u of 3 becomes 1.5. The third value, q, is left alone.
        for (auto* side : {&m_face.frontUVQ, &m_face.backUVQ})
            for (Vec3& uvq : *side)
            {
                uvq.x /= width;
                uvq.y /= height;
            }
    }
    Result GetPolygonCount(int* count) override { return Put(count, m_face.polygons.size()); }
    Result GetPointCount(int* count) override { return Put(count, m_face.points.size()); }
    Result GetPoint(int point, SketchUpPoint3d** position) override
    {
        return Item<SketchUpPoint3d, PointObject>(m_face.points, point, position, {});
    }
    Result GetPolygonVertexCount(int polygon, int* count) override
    {
        // The sign is tested first because a negative number converted to size_t turns into a huge
        // one. The same order is used for corners and points below, all of which count from 1.
        if (polygon < 1 || std::size_t(polygon) > m_face.polygons.size())
            return kInvalidArgument;
        return Put(count, m_face.polygons[std::size_t(polygon) - 1].size());
    }
    Result GetPolygonVertexIndex(int polygon, int corner, int* point) override
    {
        if (polygon < 1 || std::size_t(polygon) > m_face.polygons.size())
            return kInvalidArgument;
        const std::vector<int>& corners = m_face.polygons[std::size_t(polygon) - 1];
        if (corner < 1 || std::size_t(corner) > corners.size())
            return kInvalidArgument;
        return Put(point, corners[std::size_t(corner) - 1]);
    }
    Result GetFrontUVQ(int point, SketchUpPoint3d** uvq) override
    {
        return Item<SketchUpPoint3d, PointObject>(m_face.frontUVQ, point, uvq, {0, 0, 1});
    }
    Result GetBackUVQ(int point, SketchUpPoint3d** uvq) override
    {
        return Item<SketchUpPoint3d, PointObject>(m_face.backUVQ, point, uvq, {0, 0, 1});
    }
    Result GetNormal(int point, SketchUpVector3d** normal) override
    {
        return Item<SketchUpVector3d, VectorObject>(m_face.normals, point, normal, {0, 0, 1});
    }

private:
    // Values the description leaves out (normals, UVQ) take the fallback.
    template <class I, class O>
    Result Item(const std::vector<Vec3>& values, int index, I** out, const Vec3& fallback)
    {
        // The limit is the number of points and not the length of the list being read. With four
        // points and two normals, point 3 gets the fallback (0, 0, 1), while point 5 is an invalid
        // argument. For GetPoint the two lists are the same, so its fallback is not reached.
        if (index < 1 || std::size_t(index) > m_face.points.size())
            return kInvalidArgument;
        const std::size_t i = std::size_t(index) - 1;
        return Hand<I>(new O(i < values.size() ? values[i] : fallback), out);
    }
    FaceData m_face;
};

// Carries the size of a texture from CreateUVMapper to CreateMeshWithUVMapper and nothing else, so
// it depends on neither the face nor the texture writer that were used to make it.
class UVMapperObject : public Object<SketchUpUVMapper>
{
public:
    UVMapperObject(double width, double height) : width(width), height(height) {}
    const double width, height;
};

// ---- Faces, groups, instances, entity lists ------------------------------------------------

Result HandMaterial(const ModelPtr& model, int index, SketchUpMaterial** material)
{
    if (!material)
        return kInvalidPointer;
    *material = nullptr;
    // Having no material is not an error: the caller gets null with kOk and must test the pointer
    // as well as the result.
    if (index < 0)
        return kOk;
    MaterialObject* object = model->materials[std::size_t(index)];
    // The object is the model's and not a new one, so the caller needs a reference of its own.
    // Without this its Release would take away the one that ModelData releases later.
    object->AddRef();
    *material = object;
    return kOk;
}

class TextureWriterObject;
// Faces need the texture writer to make a UV mapper, and the texture writer needs faces to find
// their materials. This function and the later definition of CreateUVMapper break the circle.
TextureWriterObject* AsTextureWriter(SketchUpTextureWriterAux* aux);

// A view of one face in the model data. Two objects made for the same face are distinct but share
// the data, and the ModelPtr keeps the materials that the indices refer to.
class FaceObject : public Object<SketchUpFace, SketchUpDrawingElement>
{
public:
    FaceObject(ModelPtr model, std::shared_ptr<const FaceData> face)
        : m_model(std::move(model)), m_face(std::move(face))
    {
    }
    // Any side other than 0 means the front. The pointer is borrowed from the model, with no
    // reference added, and is null for a side without material.
    const MaterialObject* Side(int side) const
    {
        const int index = side ? m_face->front : m_face->back;
        return index < 0 ? nullptr : m_model->materials[std::size_t(index)];
    }

    Result IsVisible(bool* visible) override
    {
        if (Result r = Forced("SketchUpDrawingElement::IsVisible"))
            return r;
        return Put(visible, m_face->visible);
    }
    // As a drawing element a face answers for its front alone; a material on the back is found
    // through GetBackMaterial.
    Result HasMaterial(bool* has) override { return Put(has, m_face->front >= 0); }
    Result GetMaterial(SketchUpMaterial** material) override
    {
        return HandMaterial(m_model, m_face->front, material);
    }
    // Flags and writer are not looked at: the mesh carries points, normals and both sets of UVQ in
    // any case. Dividing by 1.0 leaves the UVQ values as the description gives them.
    Result CreateMesh(int, SketchUpTextureWriterAux*, SketchUpPolygonMesh** mesh) override
    {
        if (Result r = Forced("SketchUpFace::CreateMesh"))
            return r;
        return Hand<SketchUpPolygonMesh>(new MeshObject(*m_face, 1.0, 1.0), mesh);
    }
    Result GetBackMaterial(SketchUpMaterial** material) override
    {
        return HandMaterial(m_model, m_face->back, material);
    }
    Result GetFrontMaterial(SketchUpMaterial** material) override
    {
        return HandMaterial(m_model, m_face->front, material);
    }
    Result CreateUVMapper(int, int, SketchUpTextureWriterAux* writer, int textureHandle,
                          SketchUpUVMapper** mapper) override;
    Result CreateMeshWithUVMapper(int, SketchUpUVMapper* mapper,
                                  SketchUpPolygonMesh** mesh) override
    {
        if (Result r = Forced("SketchUpFace::CreateMeshWithUVMapper"))
            return r;
        // The size can be taken only from a mapper made by this library, so a null pointer or an
        // object of another class is an invalid argument.
        auto* own = dynamic_cast<UVMapperObject*>(mapper);
        if (!own)
            return kInvalidArgument;
        return Hand<SketchUpPolygonMesh>(new MeshObject(*m_face, own->width, own->height), mesh);
    }

private:
    ModelPtr m_model;
    std::shared_ptr<const FaceData> m_face;
};

// MakeList uses these values as positions in its array of method names, so the order here and
// there must stay the same.
enum class ListKind
{
    Faces,
    Groups,
    Instances
};

Result MakeList(const ModelPtr& model, const EntitiesData& entities, ListKind kind,
                SketchUpEntityList** list);

// What groups, instances and their entity objects share.
class ElementBase
{
public:
    ElementBase(ModelPtr model, std::shared_ptr<const ElementData> element)
        : m_model(std::move(model)), m_element(std::move(element))
    {
    }
    // Borrowed from the model like FaceObject::Side, and null when the element has no material.
    const MaterialObject* Material() const
    {
        return m_element->material < 0 ? nullptr
                                       : m_model->materials[std::size_t(m_element->material)];
    }

protected:
    ModelPtr m_model;
    std::shared_ptr<const ElementData> m_element;
};

// The three lists of an entities object over the given entities.
#define SKP_ENTITIES_METHODS(entities)                                                             \
    Result GetFaces(SketchUpEntityList** list) override                                            \
    {                                                                                              \
        return MakeList(m_model, entities, ListKind::Faces, list);                                 \
    }                                                                                              \
    Result GetComponentInstances(SketchUpEntityList** list) override                               \
    {                                                                                              \
        return MakeList(m_model, entities, ListKind::Instances, list);                             \
    }                                                                                              \
    Result GetGroups(SketchUpEntityList** list) override                                           \
    {                                                                                              \
        return MakeList(m_model, entities, ListKind::Groups, list);                                \
    }

// Stands for the contents of a group, which the interfaces treat as an object separate from the
// group itself.
class EntitiesObject : public Object<SketchUpEntities>
{
public:
    EntitiesObject(ModelPtr model, const EntitiesData* entities, std::shared_ptr<const void> keep)
        : m_model(std::move(model)), m_entities(entities), m_keep(std::move(keep))
    {
    }
    SKP_ENTITIES_METHODS(*m_entities)

private:
    ModelPtr m_model;
    const EntitiesData* m_entities;
    // Owns what m_entities points into, so the plain pointer stays valid after the group object is
    // released. Its type is left open because it is kept and not used.
    std::shared_ptr<const void> m_keep;
};

// The methods shared by groups and instances. ElementBase cannot hold them as overrides because it
// derives from none of the interfaces, and the two classes inherit GetTransform from different
// ones. A class using this needs m_model and m_element.
#define SKP_ELEMENT_METHODS                                                                        \
    Result IsVisible(bool* visible) override                                                       \
    {                                                                                              \
        if (Result r = Forced("SketchUpDrawingElement::IsVisible"))                                \
            return r;                                                                              \
        if (!visible)                                                                              \
            return kInvalidPointer;                                                                \
        *visible = m_element->visible;                                                             \
        return kOk;                                                                                \
    }                                                                                              \
    Result HasMaterial(bool* has) override                                                         \
    {                                                                                              \
        if (!has)                                                                                  \
            return kInvalidPointer;                                                                \
        *has = m_element->material >= 0;                                                           \
        return kOk;                                                                                \
    }                                                                                              \
    Result GetMaterial(SketchUpMaterial** material) override                                       \
    {                                                                                              \
        return HandMaterial(m_model, m_element->material, material);                               \
    }                                                                                              \
    Result GetTransform(SketchUpTransform** transform) override                                    \
    {                                                                                              \
        return Hand<SketchUpTransform>(new TransformObject(m_element->transform), transform);      \
    }

class GroupObject : public Object<SketchUpGroup, SketchUpDrawingElement>, public ElementBase
{
public:
    using ElementBase::ElementBase;
    SKP_ELEMENT_METHODS
    Result GetEntities(SketchUpUnknown** entities) override
    {
        // Gives the element as the owner to keep, since the entities are a member inside it.
        auto* object = new EntitiesObject(m_model, &m_element->entities, m_element);
        return Hand<SketchUpUnknown>(object->Identity(), entities);
    }
};

// Unlike a group, an instance answers for its contents itself: the caller queries it for
// SketchUpEntities and does not ask for a second object.
class InstanceObject
    : public Object<SketchUpComponentInstance, SketchUpDrawingElement, SketchUpEntities>,
      public ElementBase
{
public:
    using ElementBase::ElementBase;
    SKP_ELEMENT_METHODS
    SKP_ENTITIES_METHODS(m_element->entities)
};

#undef SKP_ELEMENT_METHODS

// Creates an element object each time one is asked for and keeps none. Asking twice for the same
// index gives two objects over the same data, and the caller releases both.
class ListObject : public Object<SketchUpEntityList>
{
public:
    ListObject(ModelPtr model, const EntitiesData& entities, ListKind kind)
        : m_model(std::move(model)), m_entities(entities), m_kind(kind)
    {
    }
    Result GetCount(int* count) override { return Put(count, Size()); }
    Result GetItem(int index, SketchUpUnknown** element) override
    {
        // Counts from 0, unlike the points and polygons of a mesh.
        if (index < 0 || std::size_t(index) >= Size())
            return kInvalidArgument;
        const std::size_t i = std::size_t(index);
        SketchUpUnknown* object = nullptr;
        switch (m_kind)
        {
        case ListKind::Faces:
            object = (new FaceObject(m_model, m_entities.faces[i]))->Identity();
            break;
        case ListKind::Groups:
            object = (new GroupObject(m_model, m_entities.groups[i]))->Identity();
            break;
        case ListKind::Instances:
            object = (new InstanceObject(m_model, m_entities.instances[i]))->Identity();
            break;
        }
        return Hand(object, element);
    }

private:
    std::size_t Size() const
    {
        return m_kind == ListKind::Faces    ? m_entities.faces.size()
               : m_kind == ListKind::Groups ? m_entities.groups.size()
                                            : m_entities.instances.size();
    }
    // The entities live in the model data, which the list keeps.
    ModelPtr m_model;
    const EntitiesData& m_entities;
    ListKind m_kind;
};

Result MakeList(const ModelPtr& model, const EntitiesData& entities, ListKind kind,
                SketchUpEntityList** list)
{
    // In the order of ListKind. These are also the names under which a description can make each
    // of the three calls fail.
    const char* names[] = {"SketchUpEntities::GetFaces", "SketchUpEntities::GetGroups",
                           "SketchUpEntities::GetComponentInstances"};
    if (Result r = Forced(names[static_cast<int>(kind)]))
        return r;
    return Hand<SketchUpEntityList>(new ListObject(model, entities, kind), list);
}

// The model's top-level contents are reached by querying it for SketchUpEntities, as with an
// instance.
class ModelObject : public Object<SketchUpModel, SketchUpEntities>
{
public:
    explicit ModelObject(ModelPtr model) : m_model(std::move(model)) {}
    Result GetCamera(SketchUpCamera** camera) override
    {
        if (Result r = Forced("SketchUpModel::GetCamera"))
            return r;
        return Hand<SketchUpCamera>(new CameraObject(m_model->camera), camera);
    }
    SKP_ENTITIES_METHODS(m_model->root)

private:
    ModelPtr m_model;
};

// ---- Texture writer --------------------------------------------------------------------------

// The name a texture's copy gets, the one the converter's MTL line gives it: the base name of
// its file name (after the last '\\' or '/'), every control character made '_' (no MTL line
// can hold one), and a Targa name (".tga") made a PNG one, as the library writes Targa
// textures.
std::string CopyName(const std::string& textureFile)
{
    // Both separators count, since the name may have been written on another system:
    // "C:\maps\wood.tga" gives "wood.png" and "maps/brick.jpg" gives "brick.jpg". A name ending in
    // a separator gives an empty text, which WriteAllTextures refuses.
    const std::size_t cut = textureFile.find_last_of("\\/");
    std::string name = cut == std::string::npos ? textureFile : textureFile.substr(cut + 1);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    const std::size_t dot = name.rfind('.');
    // Without the test for npos, dot + 1 would wrap round to 0 and a file called just "tga" would
    // be renamed. The comparison is exact, so ".TGA" stays. Only the name changes; CopyImage
    // copies the bytes as they are.
    if (dot != std::string::npos && name.compare(dot + 1, std::string::npos, "tga") == 0)
        name.replace(dot + 1, std::string::npos, "png");
    return name;
}

// Every method forgets the description of an earlier failure first, so that the one asked for
// is always that of the call that failed last.
class TextureWriterObject : public Object<SketchUpTextureWriterEx, SketchUpTextureWriterAux,
                                          SketchUpErrorInfo, SketchUpTextureImage>
{
public:
    Result GetTextureImagePath(int handle, SystemText* path) override
    {
        // A handle exists only for a texture whose image Load found to be a readable file, so a
        // valid handle has a path to report.
        const MaterialData* texture = Texture(handle);
        if (!texture)
            return kInvalidArgument;
        return PutText(path, texture->image.string());
    }
    Result LoadFaceTexture(SketchUpFace* face, int side) override
    {
        m_failure.clear();
        // The material is reached through this library's own class, which the interface does not
        // offer. A null pointer or a face of another origin gives kInvalidArgument.
        auto* own = dynamic_cast<FaceObject*>(face);
        return own ? Load(own->Side(side)) : kInvalidArgument;
    }
    Result LoadGroupTexture(SketchUpGroup* group) override
    {
        m_failure.clear();
        auto* own = dynamic_cast<GroupObject*>(group);
        return own ? Load(own->Material()) : kInvalidArgument;
    }
    Result LoadInstanceTexture(SketchUpComponentInstance* instance) override
    {
        m_failure.clear();
        auto* own = dynamic_cast<InstanceObject*>(instance);
        return own ? Load(own->Material()) : kInvalidArgument;
    }
    Result GetFaceTextureHandle(SketchUpFace* face, int side, int* handle) override
    {
        m_failure.clear();
        auto* own = dynamic_cast<FaceObject*>(face);
        return own ? Handle(own->Side(side), handle) : kInvalidArgument;
    }
    Result GetGroupTextureHandle(SketchUpGroup* group, int* handle) override
    {
        m_failure.clear();
        auto* own = dynamic_cast<GroupObject*>(group);
        return own ? Handle(own->Material(), handle) : kInvalidArgument;
    }
    Result GetInstanceTextureHandle(SketchUpComponentInstance* instance, int* handle) override
    {
        m_failure.clear();
        auto* own = dynamic_cast<InstanceObject*>(instance);
        return own ? Handle(own->Material(), handle) : kInvalidArgument;
    }
    Result GetTextureFileName(int handle, SystemText* name) override
    {
        m_failure.clear();
        if (Result r = Forced("SketchUpTextureWriter::GetTextureFileName"))
            return r;
        const MaterialData* texture = Texture(handle);
        if (!texture)
            return kInvalidArgument;
        // The name as the model has it, folders included. The file written by WriteAllTextures is
        // named by CopyName instead.
        return PutText(name, texture->textureFile);
    }
    // Each loaded image is copied into the folder under its copy name (CopyName). Names that
    // would leave the folder are refused.
    Result WriteAllTextures(SystemText folder) override
    {
        m_failure.clear();
        if (Result r = Forced("SketchUpTextureWriter::WriteAllTextures"))
            return r;
        if (!folder)
            return kInvalidPointer;
        // The length comes from the count stored before the text, so the conversion does not rely
        // on the terminating zero.
        const fs::path target(support::wide_to_utf8(
            support::utf16_to_wide(std::u16string_view(folder, SystemTextLength(folder)))));
        for (const auto& texture : m_textures)
        {
            const std::string name = CopyName(texture->textureFile);
            // CopyName has already removed everything up to the last separator, so these are the
            // names left that would mean the folder itself or its parent.
            if (name.empty() || name == "." || name == "..")
            {
                m_failure = "the texture \"" + support::printable_path(texture->textureFile) +
                            "\" names no file";
                return kInvalidArgument;
            }
            // The first failure ends the work, and copies made before it stay in the folder. An
            // empty answer means success and leaves no description behind.
            m_failure = CopyImage(texture->image, texture->textureFile, target / name);
            if (!m_failure.empty())
                return kFail;
        }
        return kOk;
    }
    Result GetDescription(SystemText* description) override
    {
        if (!description)
            return kInvalidPointer;
        *description = nullptr;
        return m_failure.empty() ? kFalse : PutText(description, m_failure);
    }

private:
    // Gives a material's texture its place in the list, which becomes its handle. A missing
    // material or one without texture is an invalid argument without further words, while an
    // unusable image also leaves a description in m_failure.
    Result Load(const MaterialObject* material)
    {
        if (Result r = Forced("SketchUpTextureWriter::LoadTexture"))
            return r;
        if (!material || !material->Data().hasTexture)
            return kInvalidArgument;
        // Loading the same material again succeeds without a second entry, so callers may load
        // once per face. Materials are compared by the address of their data: two that name the
        // same file are two textures.
        for (const auto& texture : m_textures)
            if (texture == material->Shared())
                return kOk;
        // The image is read when its texture is loaded, so that a model whose image is
        // missing fails while it is read, before any copy is written.
        const MaterialData& texture = material->Data();
        m_failure = ImageProblem(texture.image, texture.textureFile);
        if (!m_failure.empty())
            return kFail;
        // Entries are added at the end and not removed, so a handle stays valid for as long as the
        // writer lives.
        m_textures.push_back(material->Shared());
        return kOk;
    }
    Result Handle(const MaterialObject* material, int* handle)
    {
        // The first texture loaded has handle 1, which leaves 0 free to mean none. A null material
        // skips the loop and fails in the same way as one that was not loaded.
        for (std::size_t i = 0; material && i < m_textures.size(); ++i)
            if (m_textures[i] == material->Shared())
                return Put(handle, i + 1);
        return kFail;
    }

public:
    // Null for a handle that names no loaded texture.
    const MaterialData* Texture(int handle) const
    {
        if (handle < 1 || std::size_t(handle) > m_textures.size())
            return nullptr;
        // Borrowed from the writer and valid while it lives; CreateUVMapper copies the size out at
        // once.
        return m_textures[std::size_t(handle) - 1].get();
    }

private:
    // Handle n is entry n - 1.
    std::vector<std::shared_ptr<const MaterialData>> m_textures;
    // Why the last call failed, when it said more than its result code.
    std::string m_failure;
};

TextureWriterObject* AsTextureWriter(SketchUpTextureWriterAux* aux)
{
    return dynamic_cast<TextureWriterObject*>(aux);
}

// The texture must have been loaded into this same writer, because the handle is a position in its
// list. The order is therefore load the texture, ask for its handle, make the mapper, then call
// CreateMeshWithUVMapper. Which side is meant does not matter here, as the handle already
// determines the size.
Result FaceObject::CreateUVMapper(int, int, SketchUpTextureWriterAux* writer, int textureHandle,
                                  SketchUpUVMapper** mapper)
{
    if (Result r = Forced("SketchUpFace::CreateUVMapper"))
        return r;
    const TextureWriterObject* own = AsTextureWriter(writer);
    if (!own)
        return kInvalidArgument;
    const MaterialData* texture = own->Texture(textureHandle);
    if (!texture)
        return kInvalidArgument;
    return Hand<SketchUpUVMapper>(new UVMapperObject(texture->width, texture->height), mapper);
}

// ---- Application -------------------------------------------------------------------------------

class ApplicationObject : public Object<SketchUpApplication, SketchUpModelLoader, SketchUpErrorInfo>
{
public:
    // Why the last OpenModel failed.
    Result GetDescription(SystemText* description) override
    {
        if (!description)
            return kInvalidPointer;
        *description = nullptr;
        return m_failure.empty() ? kFalse : PutText(description, m_failure);
    }
    Result CreateTextureWriter(SketchUpUnknown** writer) override
    {
        m_failure.clear();
        if (Result r = Forced("SketchUpApplication::CreateTextureWriter"))
            return r;
        auto* object = new TextureWriterObject();
        // The caller gets the unknown pointer and queries it for the writer interfaces. The writer
        // refers to neither the application nor a model, so it can be released before or after
        // them.
        return Hand(object->Identity(), writer);
    }
    Result OpenModel(SystemText path, SketchUpModel** model) override
    {
        if (!path)
            return kInvalidPointer;
        if (!model)
            return kInvalidPointer;
        *model = nullptr;
        const std::string file = support::wide_to_utf8(
            support::utf16_to_wide(std::u16string_view(path, SystemTextLength(path))));
        m_failure.clear();
        Result failure = kFail;
        ModelPtr data = ReadDescription(fs::path(file), failure, m_failure);
        if (!data)
            return failure;
        // Asked after reading, because the table was filled by the description just opened. Asked
        // earlier, it would answer for the previous one. When a failure is forced, the model just
        // read is freed on return.
        if (Result r = Forced("SketchUpModelLoader::OpenModel"))
            return r;
        *model = new ModelObject(std::move(data));
        return kOk;
    }

private:
    std::string m_failure;
};

#undef SKP_ENTITIES_METHODS

} // namespace
} // namespace skp

// C linkage keeps the exported name plain, so it can be looked up by the text in
// kGetApplicationExport. Each call makes a separate application object, whose single reference the
// caller releases.
extern "C" __attribute__((visibility("default"))) skp::Result
GetSketchUpSkpApplication(skp::SketchUpApplication** application)
{
    if (!application)
        return skp::kInvalidPointer;
    *application = new (std::nothrow) skp::ApplicationObject();
    return *application ? skp::kOk : skp::kOutOfMemory;
}

// Exported under the name in kLiveObjectCountExport. A test compares the count after releasing
// everything with the count before; a model still held shows up with its materials as well.
extern "C" __attribute__((visibility("default"))) int SketchUpReaderLiveObjectCount()
{
    return skp::g_liveObjects.load();
}
