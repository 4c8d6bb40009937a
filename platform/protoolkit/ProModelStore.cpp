/*
 * Loads JSON descriptions of parts, assemblies and drawings into models owned by a session, and
 * answers queries about them. Session::Load hands the path to a Loader, which reads the file,
 * descends into the components of an assembly and collects finished models in a map of its own;
 * the session takes that map over only when the whole tree has been read, so a failed load leaves
 * it unchanged. Surfaces come from inline meshes, OBJ files read on several threads, or cylinder
 * dimensions, for which CylinderSegments and CylinderMesh make triangles. The console and abort
 * hooks at the end fall back to stdout and std::abort.
 */
#include "platform/protoolkit/ProModelStore.h"

#include "platform/protoolkit/PlainObjReader.h"
#include "support/InputFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>

namespace protoolkit
{
namespace
{
namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
// Descriptions are small; anything larger is not one.
constexpr std::uintmax_t kMaxDescriptionBytes = 64u << 20;
// Helpers reading a part's OBJ files; more hardly helps, the disk and the memory are shared.
constexpr size_t kMaxReadThreads = 8;

// Carries the file at fault beside the reason, because a fault found deep in an assembly belongs
// to a component and not to the path that Session::Load was asked for.
struct LoadError : std::runtime_error
{
    LoadError(std::string file, const std::string& what)
        : std::runtime_error(what), file(std::move(file))
    {
    }
    std::string file;
};

// Returns the whole file as bytes or throws a LoadError. The size is checked before reading, so an
// oversized file is refused without being held in memory; one of exactly 64 MiB still passes.
std::string ReadText(const std::string& path)
{
    // Say what the path is when it is no file to read: a folder is not "no such file".
    std::string reason;
    std::uint64_t size = 0;
    if (support::inspect_input(path, reason, &size) != support::InputKind::Regular)
        throw LoadError(path, reason.empty() ? "not a regular file" : reason);
    if (size > kMaxDescriptionBytes)
        throw LoadError(path, "too large for a model description");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Copying an empty file sets the fail bit on `text`, not on `in`, so an empty file passes here
    // as an empty string and is refused later as not being JSON. A file that could not be opened
    // leaves `in` failed and throws.
    if (!in && !in.eof())
        throw LoadError(path, "cannot be read");
    return text.str();
}

// "bracket.prt.3" -> ("bracket", "prt").
std::pair<std::string, std::string> SplitModelName(const std::string& path)
{
    std::string name = fs::path(path).filename().string();
    // A trailing number counts as a version only when at least one digit follows the last dot and
    // nothing but digits do. For "bracket.prt.3" the name is cut to "bracket.prt" and the next
    // search finds the dot before "prt"; "bracket.3" becomes "bracket" with no extension, which
    // LoadFile then refuses.
    const size_t lastDot = name.rfind('.');
    if (lastDot != std::string::npos && lastDot + 1 < name.size() &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(lastDot) + 1, name.end(),
                    [](unsigned char c) { return std::isdigit(c); }))
        name.resize(lastDot);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {name, ""};
    std::string ext = name.substr(dot + 1);
    // Lower case lets "BRACKET.PRT" pass as a part. The unsigned char parameter matters here and
    // above: the cctype functions are undefined for negative char values, which bytes outside
    // ASCII can give.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return {name.substr(0, dot), ext};
}

// Reads one model and whatever it refers to. A throw leaves m_stack and m_file as they stood, so a
// Loader must not be used again after a failure; Session::Load makes a new one for each call.
class Loader
{
public:
    Loader(const std::map<std::string, std::unique_ptr<Model>>& loaded) : m_loaded(loaded) {}

    // Returns the model for the path, reading it on first use. An assembly comes back here through
    // ReadFeatures for each component that names a model, so the tree is read depth first. The
    // pointer is owned by m_loaded or m_pending, and a component used twice yields the same Model.
    // When `text` is given it is parsed in place of the file's contents, while the path still
    // decides name, type and folder.
    Model* LoadFile(const std::string& path, const std::string* text = nullptr)
    {
        const std::string key = Key(path);
        if (auto it = m_loaded.find(key); it != m_loaded.end())
            return it->second.get();
        if (auto it = m_pending.find(key); it != m_pending.end())
            return it->second.get();
        // A model enters m_pending only after its components are done, so one still being read is
        // found on the stack and nowhere else. If a.asm uses b.asm and b.asm uses a.asm, the
        // second request for a.asm stops here rather than recursing without end.
        if (std::find(m_stack.begin(), m_stack.end(), key) != m_stack.end())
            throw LoadError(path, "the assembly contains itself");
        m_stack.push_back(key);
        // Fault names m_file, so it has to be set before any of the reading below can throw.
        m_file = path;
        auto model = std::make_unique<Model>();
        model->path = path;
        // Must be set before the texture paths, OBJ files and components are read, since Resolve
        // takes relative paths from this folder.
        model->folder = fs::path(path).parent_path().string();
        const auto [name, ext] = SplitModelName(path);
        model->name = name;
        if (ext == "prt")
            model->type = PRO_MDL_PART;
        else if (ext == "asm")
            model->type = PRO_MDL_ASSEMBLY;
        else if (ext == "drw")
            model->type = PRO_MDL_DRAWING;
        else
            throw LoadError(path, "not named like a part (.prt), an assembly (.asm) or a "
                                  "drawing (.drw)");
        const std::string body = text ? *text : ReadText(path);
        // The last argument turns parse exceptions off; bad text gives a discarded value, which is
        // tested next so that the error names this file.
        json doc = json::parse(body, nullptr, false);
        if (doc.is_discarded())
            throw LoadError(path, "not JSON");
        if (!doc.is_object())
            throw LoadError(path, "not a JSON object");
        const std::string type = String(doc, "type", "");
        const char* named = model->type == PRO_MDL_PART       ? "part"
                            : model->type == PRO_MDL_ASSEMBLY ? "assembly"
                                                              : "drawing";
        // The extension and the "type" entry must agree. A missing entry reads as empty text,
        // which matches none of the three names, so it is refused too.
        if (type != named)
            throw LoadError(path,
                            "\"type\" is not \"" + std::string(named) + "\" as the file name says");
        if (doc.contains("appearance"))
            model->appearance = ReadAppearance(doc["appearance"]);
        if (doc.contains("texture_path"))
        {
            const json& paths = doc["texture_path"];
            if (!paths.is_array())
                throw Fault("\"texture_path\" is not a list");
            for (const json& p : paths)
            {
                if (!p.is_string())
                    throw Fault("\"texture_path\" holds something other than text");
                model->texturePaths.push_back(Resolve(*model, p.get<std::string>()));
            }
        }
        // Taken before the unique_ptr is moved into the map. The move passes on ownership but
        // leaves the Model where it is, so this pointer, the surfaces' owner pointers and the
        // features' model pointers stay valid.
        Model* raw = model.get();
        // A drawing holds neither surfaces nor components: the plug-in only needs to tell it
        // apart from the models it exports.
        if (model->type == PRO_MDL_PART)
            ReadSurfaces(doc, *model);
        else if (model->type == PRO_MDL_ASSEMBLY)
            ReadFeatures(doc, *model);
        m_pending[key] = std::move(model);
        m_stack.pop_back();
        m_file = m_stack.empty()                   ? std::string()
                 : m_pending.count(m_stack.back()) ? m_pending[m_stack.back()]->path
                                                   : m_file;
        return raw;
    }

    // Hands over the finished models and their ownership. The keys are ones that m_loaded lacked,
    // so merging them replaces no model already loaded.
    std::map<std::string, std::unique_ptr<Model>> Take() { return std::move(m_pending); }

private:
    // One key per file, however its path is spelled: "parts/../a.prt" and "a.prt" meet in the same
    // entry. Without this a shared component could be loaded twice and a cycle could go unnoticed.
    // If the path cannot be resolved, it serves as its own key.
    static std::string Key(const std::string& path)
    {
        std::error_code ec;
        fs::path canonical = fs::weakly_canonical(path, ec);
        return ec ? path : canonical.string();
    }

    LoadError Fault(const std::string& what) const { return LoadError(m_file, what); }

    // Relative paths start from the folder of the model that names them, not from the working
    // directory or the top assembly.
    static std::string Resolve(const Model& model, const std::string& relative)
    {
        fs::path p(relative);
        return p.is_absolute() ? relative : (fs::path(model.folder) / p).string();
    }

    double Number(const json& j, const char* key, double fallback) const
    {
        // The contains test has to come first here and in the readers below: operator[] on a const
        // json object requires the key to exist.
        if (!j.contains(key))
            return fallback;
        if (!j[key].is_number())
            throw Fault(std::string("\"") + key + "\" is not a number");
        const double v = j[key].get<double>();
        if (!std::isfinite(v))
            throw Fault(std::string("\"") + key + "\" is not a finite number");
        return v;
    }

    // x as an int: a whole number that an int holds, else the description cannot be read. Cut
    // or wrapped, the number would name another vertex or id than the one written. `what`
    // begins the reason: "\"id\" is".
    int WholeNumber(const json& x, const std::string& what) const
    {
        bool whole = true, held = false;
        // Unsigned is tested first because is_number_integer is true for it as well. Read as
        // int64, 18446744073709551615 would become -1 and pass the range test; here it is out of
        // range.
        if (x.is_number_unsigned())
            held = x.get<std::uint64_t>() <= INT32_MAX;
        else if (x.is_number_integer())
            held = x.get<std::int64_t>() >= INT32_MIN && x.get<std::int64_t>() <= INT32_MAX;
        else if (x.is_number_float())
        {
            const double v = x.get<double>();
            whole = v == std::trunc(v); // not for infinities and NaN
            held = v >= INT32_MIN && v <= INT32_MAX;
        }
        else
            throw Fault(what + " not a number");
        if (!whole)
            throw Fault(what + " not a whole number");
        if (!held)
            throw Fault(what + " out of range");
        // The value is whole and within int range by now, and a double holds every such number
        // exactly.
        return static_cast<int>(x.get<double>());
    }

    // Stricter than WholeNumber alone: a number written with a fraction, even 3.0, is refused
    // before it gets there. Numbers does accept 3.0 as a whole number, for instance as a triangle
    // index.
    int Integer(const json& j, const char* key, int fallback) const
    {
        if (!j.contains(key))
            return fallback;
        if (!j[key].is_number_integer())
            throw Fault(std::string("\"") + key + "\" is not a whole number");
        return WholeNumber(j[key], std::string("\"") + key + "\" is");
    }

    bool Flag(const json& j, const char* key, bool fallback) const
    {
        if (!j.contains(key))
            return fallback;
        if (!j[key].is_boolean())
            throw Fault(std::string("\"") + key + "\" is not true or false");
        return j[key].get<bool>();
    }

    std::string String(const json& j, const char* key, const char* fallback) const
    {
        if (!j.contains(key))
            return fallback;
        if (!j[key].is_string())
            throw Fault(std::string("\"") + key + "\" is not text");
        return j[key].get<std::string>();
    }

    // A list of `width` numbers, or of lists of `width` numbers.
    template <typename T>
    void Numbers(const json& j, const char* what, size_t width, std::vector<T>& out) const
    {
        if (!j.is_array())
            throw Fault(std::string("\"") + what + "\" is not a list");
        for (const json& item : j)
        {
            if (!item.is_array() || item.size() != width)
                throw Fault(std::string("\"") + what + "\" holds an entry that is not " +
                            std::to_string(width) + " numbers");
            for (const json& x : item)
            {
                if (!x.is_number() || !std::isfinite(x.get<double>()))
                    throw Fault(std::string("\"") + what +
                                "\" holds something other than a number");
                // The element type of `out` decides: indices must be whole and fit an int, other
                // values are converted to T.
                if constexpr (std::is_integral_v<T>)
                    out.push_back(
                        WholeNumber(x, std::string("\"") + what + "\" holds a number that is"));
                else
                    out.push_back(static_cast<T>(x.get<double>()));
            }
        }
    }

    std::array<double, 2> Pair(const json& j, const char* key, std::array<double, 2> fallback) const
    {
        if (!j.contains(key))
            return fallback;
        std::vector<double> v;
        Numbers(json::array({j[key]}), key, 2, v);
        // Numbers has accepted exactly one entry of two numbers, so both elements exist.
        return {v[0], v[1]};
    }

    // Entries that are absent keep the values a fresh Appearance starts with. The same reader
    // serves whole models and single surfaces.
    Appearance ReadAppearance(const json& j) const
    {
        if (!j.is_object())
            throw Fault("an appearance is not an object");
        Appearance a;
        a.ambient = Number(j, "ambient", a.ambient);
        a.diffuse = Number(j, "diffuse", a.diffuse);
        a.specular = Number(j, "specular", a.specular);
        if (j.contains("color"))
        {
            std::vector<double> c;
            Numbers(json::array({j["color"]}), "color", 3, c);
            a.color = {c[0], c[1], c[2]};
        }
        if (j.contains("textures"))
        {
            const json& t = j["textures"];
            if (!t.is_object())
                throw Fault("\"textures\" is not an object");
            // The position in this list is the index into Appearance::textures, so "color" goes to
            // 0, "decal" to 1 and "bump" to 2. Reordering the names would put textures into the
            // wrong slots.
            const char* slots[3] = {"color", "decal", "bump"};
            for (auto it = t.begin(); it != t.end(); ++it)
            {
                const auto slot = std::find_if(std::begin(slots), std::end(slots),
                                               [&](const char* s) { return it.key() == s; });
                if (slot == std::end(slots))
                    throw Fault("unknown texture \"" + it.key() + "\"");
                const json& tex = it.value();
                if (!tex.is_object())
                    throw Fault("a texture is not an object");
                Texture texture;
                texture.name = String(tex, "name", "");
                if (texture.name.empty() || texture.name.size() >= PRO_PATH_SIZE)
                    throw Fault("a texture needs a name shorter than 260 bytes");
                const auto offset = Pair(tex, "offset", {0, 0});
                const auto scale = Pair(tex, "scale", {1, 1});
                // Given as two numbers, not booleans; a value other than zero flips that
                // direction.
                const auto flip = Pair(tex, "flip", {0, 0});
                texture.placement = {static_cast<float>(offset[0]),
                                     static_cast<float>(offset[1]),
                                     static_cast<float>(Number(tex, "angle", 0)),
                                     static_cast<float>(scale[0]),
                                     static_cast<float>(scale[1]),
                                     flip[0] != 0,
                                     flip[1] != 0};
                a.textures[static_cast<size_t>(slot - std::begin(slots))] = texture;
            }
        }
        return a;
    }

    // Checks what code indexing the mesh relies on: one normal per point, texture coordinates for
    // all points or for none, and triangle indices within the points. Dividing by three loses
    // nothing, as both Numbers and ReadObj add coordinates in threes.
    void CheckMesh(const Mesh& m) const
    {
        const size_t vertices = m.points.size() / 3;
        if (m.normals.size() != m.points.size())
            throw Fault("a mesh has " + std::to_string(vertices) + " points but " +
                        std::to_string(m.normals.size() / 3) + " normals");
        if (!m.uv.empty() && m.uv.size() / 2 != vertices)
            throw Fault("a mesh has " + std::to_string(vertices) + " points but " +
                        std::to_string(m.uv.size() / 2) + " texture coordinates");
        // Up to this bound the vertex count times three still fits an int, and so does the number
        // of triangle indices.
        if (vertices > INT32_MAX / 3 || m.triangles.size() > INT32_MAX)
            throw Fault("a mesh is too large");
        // Negative indices are sorted out before the cast, which would turn them into huge
        // unsigned values. With 4 vertices the valid indices are 0 to 3.
        for (int index : m.triangles)
            if (index < 0 || static_cast<size_t>(index) >= vertices)
                throw Fault("a triangle names vertex " + std::to_string(index) + " of " +
                            std::to_string(vertices));
    }

    // One vertex per distinct position, normal and texture coordinate of the corners, in the
    // order they first appear.
    Mesh ReadObj(const std::string& path) const
    {
        ObjTriangles obj;
        std::string error;
        if (!ReadObjTriangles(path, obj, error))
            throw Fault("cannot read \"" + path +
                        "\": " + (error.empty() ? "no such file" : error));
        const size_t positions = obj.positions.size() / 3, normals = obj.normals.size() / 3,
                     uvs = obj.uv.size() / 2;
        Mesh m;
        // One index per corner is exact. The point and normal sizes are estimates that assume one
        // vertex per position; sharp edges and texture seams add more.
        m.triangles.reserve(obj.corners.size());
        m.points.reserve(obj.positions.size());
        m.normals.reserve(obj.positions.size());
        // The vertices made so far from each position, chained: first[position] is the newest,
        // earlier[vertex] the one before; few positions carry more than one.
        std::vector<int> first(positions, -1), earlier;
        std::vector<ObjCorner> made;
        earlier.reserve(positions);
        made.reserve(positions);
        for (const ObjCorner& c : obj.corners)
        {
            if (c.normal < 0)
                throw Fault("\"" + path + "\" has a corner without a normal");
            // The reader passes indices on as the file gives them, so they must be checked before
            // `first` and the coordinate lists are indexed. For uv, -1 is valid and means that the
            // corner has none.
            if (c.position < 0 || static_cast<size_t>(c.position) >= positions ||
                static_cast<size_t>(c.normal) >= normals || c.uv < -1 ||
                (c.uv >= 0 && static_cast<size_t>(c.uv) >= uvs))
                throw Fault("\"" + path + "\" names a vertex, normal or texture coordinate " +
                            "that it does not hold");
            int vertex = first[static_cast<size_t>(c.position)];
            while (vertex >= 0 && (made[static_cast<size_t>(vertex)].normal != c.normal ||
                                   made[static_cast<size_t>(vertex)].uv != c.uv))
                vertex = earlier[static_cast<size_t>(vertex)];
            if (vertex < 0)
            {
                vertex = static_cast<int>(made.size());
                // Keeps the vertex number within an int, with the same bound that CheckMesh
                // applies.
                if (made.size() >= static_cast<size_t>(INT32_MAX / 3))
                    throw Fault("\"" + path + "\" is too large");
                made.push_back(c);
                earlier.push_back(first[static_cast<size_t>(c.position)]);
                first[static_cast<size_t>(c.position)] = vertex;
                const float* p = &obj.positions[3 * static_cast<size_t>(c.position)];
                const float* n = &obj.normals[3 * static_cast<size_t>(c.normal)];
                m.points.insert(m.points.end(), {p[0], p[1], p[2]});
                m.normals.insert(m.normals.end(), {n[0], n[1], n[2]});
                if (c.uv >= 0)
                {
                    const float* t = &obj.uv[2 * static_cast<size_t>(c.uv)];
                    m.uv.insert(m.uv.end(), {t[0], t[1]});
                }
            }
            m.triangles.push_back(vertex);
        }
        // Coordinates are added only for vertices that have them, so a mixture leaves the list
        // short: 4 vertices of which 3 have uv give 3 against 4. Such a list would no longer line
        // up with the points.
        if (!m.uv.empty() && m.uv.size() / 2 != m.points.size() / 3)
            throw Fault("\"" + path + "\" gives texture coordinates to some corners only");
        return m;
    }

    // A surface whose OBJ file is still to be read. The pointer is not owning: the Surface belongs
    // to the model and stays in place when the model's list of surfaces grows.
    struct PendingObj
    {
        Surface* surface;
        std::string path;
    };

    // Reads the OBJ files of a part's surfaces side by side (they are the bulk of a large
    // model's load), then reports the first fault in the order of the surfaces, as reading
    // them one after the other would.
    void ReadPending(std::vector<PendingObj>& pending) const
    {
        std::vector<std::exception_ptr> faults(pending.size());
        // Hands out the indices. Each one goes to a single thread, which alone writes that surface
        // and that entry of `faults`, so neither needs a lock. The helpers also read m_file
        // through Fault, which holds because the loading thread does not change it until they are
        // done.
        std::atomic<size_t> next{0};
        auto work = [&]
        {
            for (size_t i; (i = next++) < pending.size();)
                try
                {
                    Surface& surface = *pending[i].surface;
                    surface.mesh = ReadObj(pending[i].path);
                    CheckMesh(surface.mesh);
                }
                catch (...)
                {
                    // An exception leaving a thread's function would end the process, so it is
                    // kept under the surface's index and rethrown on the calling thread.
                    faults[i] = std::current_exception();
                }
        };
        // This thread is counted too: 20 files on 4 cores give 4 readers, of which 3 are helpers.
        // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of
        // 1. With nothing pending no helper starts and work returns at once.
        const size_t threads = std::min<size_t>(
            {pending.size(), std::max(1u, std::thread::hardware_concurrency()), kMaxReadThreads});
        {
            // The enclosing block ends the helpers' lives: the jthread destructors join, so the
            // reads are complete before `faults` is looked at.
            std::vector<std::jthread> helpers;
            for (size_t t = 1; t < threads; ++t)
                try
                {
                    helpers.emplace_back(work);
                }
                catch (const std::system_error&)
                {
                    break; // fewer helpers; this thread reads the rest
                }
            work();
        }
        pending.clear();
        for (const std::exception_ptr& fault : faults)
            if (fault)
                std::rethrow_exception(fault);
    }

    // Goes through the descriptions in order and only queues the OBJ files, which are then read
    // together. A part without "surfaces" is valid and stays empty.
    void ReadSurfaces(const json& doc, Model& model)
    {
        if (doc.contains("features"))
            throw Fault("a part holds no features");
        if (!doc.contains("surfaces"))
            return;
        const json& list = doc["surfaces"];
        if (!list.is_array())
            throw Fault("\"surfaces\" is not a list");
        std::set<int> ids;
        std::vector<PendingObj> pending;
        try
        {
            for (const json& s : list)
                ReadSurface(s, model, ids, pending);
        }
        catch (...)
        {
            // If surface 0 names an unreadable OBJ file and surface 1 repeats an id, the id is
            // noticed first, but this call throws the fault of surface 0 in its place. When the
            // queued files read well, the original exception goes on.
            ReadPending(pending); // an earlier surface's fault comes first
            throw;
        }
        ReadPending(pending);
    }

    void ReadSurface(const json& s, Model& model, std::set<int>& ids,
                     std::vector<PendingObj>& pending) const
    {
        if (!s.is_object())
            throw Fault("a surface is not an object");
        auto surface = std::make_unique<Surface>();
        surface->owner = &model;
        surface->id = Integer(s, "id", -1);
        // A missing id reads as -1 and fails the first test; insert reports false for an id this
        // part has already used.
        if (surface->id < 0 || !ids.insert(surface->id).second)
            throw Fault("surface ids must be given, not negative and not repeated");
        surface->hidden = Flag(s, "hidden", false);
        surface->delayMs = Integer(s, "delay_ms", 0);
        if (surface->delayMs < 0 || surface->delayMs > 60000)
            throw Fault("\"delay_ms\" is out of range");
        if (s.contains("appearance"))
            surface->appearance = ReadAppearance(s["appearance"]);
        // Each contains adds 0 or 1, so a surface with no shape and one with several are both
        // refused.
        const int kinds = s.contains("mesh") + s.contains("obj") + s.contains("cylinder");
        if (kinds != 1)
            throw Fault("a surface needs exactly one of \"mesh\", \"obj\" and \"cylinder\"");
        if (s.contains("cylinder"))
        {
            const json& c = s["cylinder"];
            if (!c.is_object())
                throw Fault("\"cylinder\" is not an object");
            surface->cylinder = true;
            // The fallback of 0 makes a missing radius or height fail the positive test below.
            surface->radius = Number(c, "radius", 0);
            surface->height = Number(c, "height", 0);
            if (!(surface->radius > 0) || !(surface->height > 0))
                throw Fault("a cylinder needs a positive radius and height");
        }
        else if (s.contains("obj"))
        {
            if (!s["obj"].is_string())
                throw Fault("\"obj\" is not text");
            // Queued after the rest of the surface's description has been checked, so ReadPending
            // has only the file itself left to read and check.
            pending.push_back({surface.get(), Resolve(model, s["obj"].get<std::string>())});
        }
        else
        {
            const json& m = s["mesh"];
            if (!m.is_object())
                throw Fault("\"mesh\" is not an object");
            if (!m.contains("points") || !m.contains("normals") || !m.contains("triangles"))
                throw Fault("a mesh needs \"points\", \"normals\" and \"triangles\"");
            Numbers(m["points"], "points", 3, surface->mesh.points);
            Numbers(m["normals"], "normals", 3, surface->mesh.normals);
            Numbers(m["triangles"], "triangles", 3, surface->mesh.triangles);
            if (m.contains("uv"))
                Numbers(m["uv"], "uv", 2, surface->mesh.uv);
        }
        // An inline mesh is complete here and can be checked. An OBJ mesh is still empty and is
        // checked in ReadPending after reading; a cylinder has no mesh yet.
        if (!surface->cylinder && !s.contains("obj"))
            CheckMesh(surface->mesh);
        model.surfaces.push_back(std::move(surface));
    }

    // Builds the table of named models first, then the features in file order, loading the model
    // of each feature that names one. Both "models" and "features" may be absent.
    void ReadFeatures(const json& doc, Model& model)
    {
        if (doc.contains("surfaces"))
            throw Fault("an assembly holds no surfaces");
        std::map<std::string, std::string> table;
        if (doc.contains("models"))
        {
            const json& models = doc["models"];
            if (!models.is_object())
                throw Fault("\"models\" is not an object");
            for (auto it = models.begin(); it != models.end(); ++it)
            {
                if (!it.value().is_string())
                    throw Fault("the path of model \"" + it.key() + "\" is not text");
                table[it.key()] = Resolve(model, it.value().get<std::string>());
            }
        }
        if (!doc.contains("features"))
            return;
        const json& list = doc["features"];
        if (!list.is_array())
            throw Fault("\"features\" is not a list");
        std::set<int> ids;
        for (const json& f : list)
        {
            if (!f.is_object())
                throw Fault("a feature is not an object");
            Feature feature;
            feature.id = Integer(f, "id", -1);
            if (feature.id < 0 || !ids.insert(feature.id).second)
                throw Fault("feature ids must be given, not negative and not repeated");
            feature.type = Integer(f, "type", PRO_FEAT_COMPONENT);
            feature.visible = Flag(f, "visible", true);
            feature.hidden = Flag(f, "hidden", false);
            feature.inSimprep = Flag(f, "in_simprep", true);
            if (f.contains("matrix"))
            {
                std::vector<double> m;
                Numbers(f["matrix"], "matrix", 4, m);
                // Numbers has ensured four numbers per row but not the number of rows; three rows
                // would give 12 values. They lie row by row, so row 1, column 2 is m[6].
                if (m.size() != 16)
                    throw Fault("\"matrix\" is not four rows of four numbers");
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        feature.matrix[r][c] = m[static_cast<size_t>(4 * r + c)];
            }
            if (f.contains("model"))
            {
                const std::string name = String(f, "model", "");
                std::string path;
                // The "models" table wins. Otherwise the name is tried as a file in the assembly's
                // own folder, with ".prt" before ".asm", so a part hides an assembly of the same
                // name.
                if (auto it = table.find(name); it != table.end())
                    path = it->second;
                else
                {
                    const fs::path base = fs::path(model.folder) / name;
                    if (fs::exists(base.string() + ".prt"))
                        path = base.string() + ".prt";
                    else if (fs::exists(base.string() + ".asm"))
                        path = base.string() + ".asm";
                    else
                        throw Fault("unknown model \"" + name + "\"");
                }
                // Reading the component leaves m_file at its path. Putting the old value back
                // makes later faults in this assembly name the assembly.
                const std::string parent = m_file;
                feature.model = LoadFile(path);
                m_file = parent;
            }
            else if (feature.type == PRO_FEAT_COMPONENT)
                throw Fault("component " + std::to_string(feature.id) + " names no model");
            model.features.push_back(feature);
        }
    }

    // The session's own map, held by reference. It must outlive the Loader, and the session adds
    // to it only after LoadFile has returned.
    const std::map<std::string, std::unique_ptr<Model>>& m_loaded;
    std::map<std::string, std::unique_ptr<Model>> m_pending;
    // Keys of the models being read, outermost first.
    std::vector<std::string> m_stack;
    // Path of the model being read, which Fault puts into its errors.
    std::string m_file;
};

std::function<void(const std::string&)> g_console;
std::function<void()> g_abort;
} // namespace

// Returns the least number of segments that meets both limits: the gap between chord and arc,
// radius * (1 - cos(pi / n)), and the angle of one segment, with angleControl counted in units of
// pi. For radius 10, chord height 0.5 and angle control 0.5 the angle needs 4 segments but the gap
// needs 10, so 10 is returned; an angle control of 0.15 raises it to 14. If no smaller number will
// do, the maximum is returned though the limits may not be met.
std::optional<int> CylinderSegments(double radius, double chordHeight, double angleControl)
{
    // The negated comparisons also catch NaN, for which a plain "<= 0" would be false.
    if (!(chordHeight > 0) || !(angleControl > 0) || !std::isfinite(chordHeight) ||
        !std::isfinite(angleControl))
        return std::nullopt;
    for (int n = 3; n < kMaxCylinderSegments; ++n)
        if (radius * (1 - std::cos(kPi / n)) <= chordHeight && 2 * kPi / n <= angleControl * kPi)
            return n;
    return kMaxCylinderSegments;
}

// Makes the side wall only, without end caps, along z from 0 to the height. Each ring has n + 1
// points, because the last repeats the first position with u = 1 instead of 0; sharing one point
// would run the texture backwards across the last segment. That gives 2(n + 1) vertices and 2n
// triangles. n must be positive, as it is divided by.
Mesh CylinderMesh(double radius, double height, int n)
{
    Mesh m;
    for (int ring = 0; ring < 2; ++ring)
        for (int j = 0; j <= n; ++j)
        {
            const double a = 2 * kPi * j / n;
            // The closing point is set exactly, since the rounded sine of 2 pi is not 0 and the
            // seam would not quite meet.
            const double c = j == n ? 1.0 : std::cos(a), s = j == n ? 0.0 : std::sin(a);
            m.points.insert(m.points.end(), {radius * c, radius * s, ring * height});
            m.normals.insert(m.normals.end(), {c, s, 0.0});
            m.uv.insert(m.uv.end(), {static_cast<float>(j) / n, static_cast<float>(ring)});
        }
    const int top = n + 1;
    // Two triangles per segment, counterclockwise seen from outside to agree with the normals. For
    // n = 4, top is 5 and the first segment gives (0, 1, 6) and (0, 6, 5).
    for (int j = 0; j < n; ++j)
        m.triangles.insert(m.triangles.end(), {j, j + 1, top + j + 1, j, top + j + 1, top + j});
    return m;
}

// Returns null after writing the reason to stderr; exceptions derived from std::exception do not
// get past it. Loading a path a second time returns the model already held without reading the
// file again.
Model* Session::Load(const std::string& path)
{
    Loader loader(m_models);
    try
    {
        Model* model = loader.LoadFile(path);
        for (auto& [key, loaded] : loader.Take())
        {
            // The raw pointer is taken before the move on the next line, which empties `loaded`.
            // Models from one call are added in the order of their keys, not in the order they
            // were read, and FindTexture searches in that order.
            m_loadOrder.push_back(loaded.get());
            m_models[key] = std::move(loaded);
        }
        if (std::find(m_loadOrder.begin(), m_loadOrder.end(), model) == m_loadOrder.end())
            m_loadOrder.push_back(model);
        return model;
    }
    catch (const LoadError& e)
    {
        std::fprintf(stderr, "cannot load \"%s\": %s\n", e.file.c_str(), e.what());
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "cannot load \"%s\": %s\n", path.c_str(), e.what());
    }
    return nullptr;
}

// Compares addresses without looking into the model, so a pointer that did not come from this
// session can be asked about. Null is not owned.
bool Session::Owns(const Model* model) const
{
    return model && std::find(m_loadOrder.begin(), m_loadOrder.end(), model) != m_loadOrder.end();
}

// Looks through the surfaces of the loaded models one by one, so the cost grows with their number.
// The pointer is only compared, not followed.
bool Session::Owns(const Surface* surface) const
{
    if (!surface)
        return false;
    for (const Model* m : m_loadOrder)
        for (const auto& s : m->surfaces)
            if (s.get() == surface)
                return true;
    return false;
}

// Takes a bare file name and returns the first match, or an empty string. Names with a slash, "."
// and ".." are refused so that the search stays in the listed folders.
std::string Session::FindTexture(const std::string& name) const
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return {};
    std::vector<std::string> folders;
    for (const Model* m : m_loadOrder)
        folders.push_back(m->folder);
    // A second loop, so that the models' own folders come before the texture paths of all models.
    // A file beside the last model is found before one in a texture path of the first.
    for (const Model* m : m_loadOrder)
        folders.insert(folders.end(), m->texturePaths.begin(), m->texturePaths.end());
    for (const std::string& folder : folders)
    {
        const fs::path candidate = fs::path(folder) / name;
        // With an error code, a folder that is missing or cannot be read is passed over instead of
        // throwing.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec))
            return candidate.string();
    }
    return {};
}

// Destroys the models, so Model and Surface pointers handed out earlier become invalid. The load
// order and the current model are bare pointers into them and must be reset along with the map.
void Session::Clear()
{
    m_models.clear();
    m_loadOrder.clear();
    m_current = nullptr;
    lastTessellation = Mesh();
}

namespace detail
{
void DropRemote();
}

Session& CurrentSession()
{
    static Session* session = new Session; // lives to the end of the process
    return *session;
}

// Empties the session but keeps the object, so references obtained from CurrentSession remain
// valid.
void ResetSession()
{
    detail::DropRemote();
    CurrentSession().Clear();
}

// Passing an empty function brings back output to stdout.
void SetConsole(std::function<void(const std::string&)> console)
{
    g_console = std::move(console);
}

void SetAbortHandler(std::function<void()> handler)
{
    g_abort = std::move(handler);
}

} // namespace protoolkit

// The console and abort hooks are read by the toolkit calls.
namespace protoolkit::detail
{
void WriteConsole(const std::string& text)
{
    if (g_console)
        g_console(text);
    else
    {
        std::fputs(text.c_str(), stdout);
        // Flushed at once because std::abort need not write out buffered text, so a message just
        // before an abort could be lost.
        std::fflush(stdout);
    }
}

// Returns to the caller if the handler returns; without a handler it ends the process.
void Abort()
{
    if (g_abort)
        g_abort();
    else
        std::abort();
}
} // namespace protoolkit::detail
