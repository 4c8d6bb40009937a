// The toolkit calls: arguments checked here, answered by the active backend (the process-wide
// session of described models, or a remote session).
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/ProToolkit.h"
#include "platform/protoolkit/ToolkitBackend.h"
#include "platform/protoolkit/ToolkitHost.h"
#include "support/TextConversion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>

namespace protoolkit::detail
{
void WriteConsole(const std::string& text);
void Abort();
// The started remote session, null when none was started (or it was reset).
std::shared_ptr<ToolkitBackend> ActiveRemote();
void KillRemote();
} // namespace protoolkit::detail

using namespace protoolkit;

namespace
{
// Item type of a feature in a ProModelitem (surfaces use PRO_SURFACE).
constexpr int kFeatureItem = 91;

// A model handle is the address of the session's own Model object. The session is asked whether it
// owns that address before the pointer is handed on, so a stale or foreign handle comes back as
// null here and callers turn that into PRO_TK_BAD_INPUTS instead of reading through it.
Model* ModelOf(ProMdl handle)
{
    Model* model = reinterpret_cast<Model*>(handle);
    return CurrentSession().Owns(model) ? model : nullptr;
}

// The reverse of ModelOf, with no check of its own. The handle carries no ownership: it stays
// usable only as long as the session owns the model behind it.
ProMdl HandleOf(Model* model)
{
    return reinterpret_cast<ProMdl>(model);
}

// Finds a feature from its owner handle and id. The item's type is not looked at, so a caller that
// accepts several kinds of item has to sort them out first, as ModelitemIsHidden does. Null stands
// for a null item, an unknown owner or an id the owner does not have.
const Feature* FeatureOf(const ProModelitem* item)
{
    if (!item)
        return nullptr;
    const Model* owner = ModelOf(item->owner);
    if (!owner)
        return nullptr;
    for (const Feature& f : owner->features)
        if (f.id == item->id)
            return &f;
    return nullptr;
}

// Surface ids are looked up within one model, so an id means nothing without its owner. The
// returned pointer is borrowed: the model's list keeps the surface.
const Surface* SurfaceById(const Model& model, int id)
{
    for (const auto& s : model.surfaces)
        if (s->id == id)
            return s.get();
    return nullptr;
}

// p' = p M with the translation in the fourth row.
void Transform(const double in[3], const double m[4][4], double out[3], bool point)
{
    // The result is built in a local array because in and out may be the same place; writing
    // straight to out would spoil coordinates still needed for the next column. With a fourth row
    // of (10, 0, 0), the point (1, 0, 0) becomes (11, 0, 0), while a vector (1, 0, 0) stays as it
    // is.
    double r[3];
    for (int c = 0; c < 3; ++c)
        r[c] = in[0] * m[0][c] + in[1] * m[1][c] + in[2] * m[2][c] + (point ? m[3][c] : 0.0);
    std::copy(r, r + 3, out);
}

// With row vectors the left matrix acts first: p (A B) is p moved by A, then by B. The product is
// collected in r and copied at the end, so out may be one of the operands; AsmcomppathTrfGet
// relies on this when it multiplies m into itself.
void Multiply(const double a[4][4], const double b[4][4], double out[4][4])
{
    double r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            r[i][j] = 0;
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
        }
    std::memcpy(out, r, sizeof r);
}

// Starts inside out, low at plus infinity and high at minus infinity, so the first point added
// sets both corners. A box that got no point keeps low above high, which is how SolidOutlineGet
// recognises an empty model.
struct Box
{
    double low[3] = {std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    double high[3] = {-std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()};
    void Add(const double p[3])
    {
        for (int k = 0; k < 3; ++k)
        {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
};

// Every placed point of the model under the matrix; a cylinder by its exact box: its two end
// centres widened by the extent of the (transformed) circle along each axis.
void AddOutline(const Model& model, const double m[4][4], Box& box, int depth)
{
    // Bounds the recursion through component models, so an assembly that leads back to itself
    // cannot recurse without end. The top model is depth 0; what lies below depth 64 adds nothing
    // to the box.
    if (depth > 64)
        return;
    for (const auto& s : model.surfaces)
    {
        if (s->cylinder)
        {
            // The cylinder stands on the origin of its model and runs along z. Its two centres are
            // transformed as points; the two radius vectors are transformed without the
            // translation, since they are directions from a centre.
            const double base[3] = {0, 0, 0}, top[3] = {0, 0, s->height};
            const double ux[3] = {s->radius, 0, 0}, uy[3] = {0, s->radius, 0};
            double b[3], t[3], u[3], v[3];
            Transform(base, m, b, true);
            Transform(top, m, t, true);
            Transform(ux, m, u, false);
            Transform(uy, m, v, false);
            for (const double* end : {b, t})
            {
                double lo[3], hi[3];
                for (int k = 0; k < 3; ++k)
                {
                    // A circle point is centre + u cos t + v sin t, whose largest reach along axis
                    // k is sqrt(u[k]² + v[k]²). Radius 2 and height 5 under the identity give
                    // reaches of 2, 2 and 0, so the two ends together span (-2, -2, 0) to (2, 2,
                    // 5). Using the formula rather than mesh points keeps the outline independent
                    // of the tessellation accuracy.
                    const double e = std::sqrt(u[k] * u[k] + v[k] * v[k]);
                    lo[k] = end[k] - e;
                    hi[k] = end[k] + e;
                }
                box.Add(lo);
                box.Add(hi);
            }
            continue;
        }
        // Points are stored flat, three doubles to a vertex. The condition i + 3 <= size leaves
        // out an incomplete triple at the end instead of reading past it.
        for (size_t i = 0; i + 3 <= s->mesh.points.size(); i += 3)
        {
            double p[3];
            Transform(&s->mesh.points[i], m, p, true);
            box.Add(p);
        }
    }
    for (const Feature& f : model.features)
        if (f.model)
        {
            double placed[4][4];
            // The component's own placement is the left operand, so its points go into the parent
            // first and then through the parent's matrix. Swapping the operands would misplace
            // components in rotated assemblies. Visibility and hidden flags play no part in the
            // outline.
            Multiply(f.matrix, m, placed);
            AddOutline(*f.model, placed, box, depth + 1);
        }
}

// The features along a component path, from the top assembly down; false when the path does
// not lead through components.
bool WalkPath(const ProAsmcomppath* path, std::vector<const Feature*>& along)
{
    // The length is checked before the id table is read. A length equal to PRO_ASM_COMP_PATH_MAX
    // is refused as well, matching the limit in ProAsmcomppathInit.
    if (!path || path->table_num < 0 || path->table_num >= PRO_ASM_COMP_PATH_MAX)
        return false;
    const Model* model = ModelOf(path->owner);
    if (!model)
        return false;
    // Each id is looked up in the model reached so far, not in the top assembly: the path {5, 9}
    // means feature 5 of the owner, then feature 9 of the model that feature 5 places. An empty
    // path succeeds with no features.
    for (int i = 0; i < path->table_num; ++i)
    {
        const Feature* found = nullptr;
        for (const Feature& f : model->features)
            if (f.id == path->comp_id_table[i])
                found = &f;
        // A feature without a model is not a component, so the path cannot lead through it or end
        // at it. Features found before the failure stay in the list, which is why callers must
        // drop it when the result is false.
        if (!found || !found->model)
            return false;
        along.push_back(found);
        model = found->model;
    }
    return true;
}

// Copies at most PRO_PATH_SIZE - 1 bytes and then writes the terminator, so out must have room for
// PRO_PATH_SIZE bytes. A longer name is cut silently.
void CopyName(char* out, const std::string& name)
{
    const size_t n = std::min(name.size(), static_cast<size_t>(PRO_PATH_SIZE - 1));
    std::memcpy(out, name.data(), n);
    out[n] = 0;
}

void FillAppearance(const Appearance& a, int textureType, ProSurfaceAppearanceProps* props)
{
    *props = ProSurfaceAppearanceProps{};
    props->ambient = a.ambient;
    props->diffuse = a.diffuse;
    props->specular = a.specular;
    std::copy(a.color.begin(), a.color.end(), props->color_rgb);
    // The names of all three texture kinds are filled in whatever type was asked for. The order of
    // this list has to match the slots of a.textures and the slot choice below: colour, decal,
    // bump.
    char* names[3] = {props->color_texture_name, props->decal_texture_name,
                      props->bump_texture_name};
    for (int k = 0; k < 3; ++k)
        if (a.textures[k])
            CopyName(names[k], a.textures[k]->name);
    // Only the requested type decides the flag and the placement. For PRO_TEXTURE_BUMP the slot is
    // 2; if that texture is absent, or the type is none of the three, texture_flag and placement
    // keep their reset values even though other texture names may be set.
    const int slot = textureType == PRO_TEXTURE_COLOR   ? 0
                     : textureType == PRO_TEXTURE_DECAL ? 1
                     : textureType == PRO_TEXTURE_BUMP  ? 2
                                                        : -1;
    if (slot >= 0 && a.textures[slot])
    {
        props->texture_flag = 1;
        props->placement = a.textures[slot]->placement;
    }
}

// Toolkit arrays: a header in front of the objects.
struct ArrayHeader
{
    int count;
    int capacity;
    int objectSize;
    int grow;
};
// The distance from the start of the allocated block to the first object. Callers hold the address
// of the first object, so allocation, growth and release must all step over the same distance; the
// assertion below fails the build if the header outgrows it.
constexpr size_t kArrayHeader = 16;
static_assert(sizeof(ArrayHeader) <= kArrayHeader);

// Valid only for a non-null pointer that ProArrayAlloc or ProArrayObjectAdd gave out. Nothing in
// the block marks it as a toolkit array, so another pointer would make this read unrelated memory.
ArrayHeader* HeaderOf(void* array)
{
    return reinterpret_cast<ArrayHeader*>(static_cast<char*>(array) - kArrayHeader);
}
} // namespace

namespace
{
// Answers from the current session, which owns the models, surfaces and the tessellation buffer;
// the class has no data of its own. Handles are resolved through ModelOf, FeatureOf or the
// session's Owns before use, and one that does not resolve gives PRO_TK_BAD_INPUTS, while
// PRO_TK_E_NOT_FOUND means the question was valid but there is nothing to return.
class LocalToolkit final : public ToolkitBackend
{
public:
    ProError MdlLoad(const std::wstring& path, ProMdl* model) override
    {
        Model* loaded = CurrentSession().Load(support::wide_to_utf8(path));
        if (!loaded)
            return PRO_TK_E_NOT_FOUND;
        *model = HandleOf(loaded);
        return PRO_TK_NO_ERROR;
    }

    ProError MdlTypeGet(ProMdl handle, int* type) override
    {
        const Model* model = ModelOf(handle);
        if (!model)
            return PRO_TK_BAD_INPUTS;
        *type = model->type;
        return PRO_TK_NO_ERROR;
    }

    ProError MdlDataGet(ProMdl handle, ProMdldata* data) override
    {
        const Model* model = ModelOf(handle);
        if (!model)
            return PRO_TK_BAD_INPUTS;
        *data = ProMdldata{};
        std::wstring name = support::utf8_to_wide(model->name);
        for (wchar_t& c : name)
            c = static_cast<wchar_t>(std::towupper(c));
        // Leaves room for the terminator. None is written explicitly: the reset of *data has
        // already zeroed the places after the copied characters.
        name.resize(std::min(name.size(), static_cast<size_t>(PRO_PATH_SIZE - 1)));
        std::copy(name.begin(), name.end(), data->name);
        // A type that is neither part nor assembly is reported as a drawing.
        const wchar_t* type = model->type == PRO_MDL_PART       ? L"PRT"
                              : model->type == PRO_MDL_ASSEMBLY ? L"ASM"
                                                                : L"DRW";
        std::wcscpy(data->type, type);
        return PRO_TK_NO_ERROR;
    }

    ProError MdlCurrentGet(ProMdl* model) override
    {
        Model* current = CurrentSession().Current();
        if (!current)
            return PRO_TK_E_NOT_FOUND;
        *model = HandleOf(current);
        return PRO_TK_NO_ERROR;
    }

    bool IsModel(ProMdl handle) override { return ModelOf(handle) != nullptr; }

    ProError SolidOutlineGet(ProSolid solid, double outline[2][3]) override
    {
        const Model* model = ModelOf(solid);
        if (!model)
            return PRO_TK_BAD_INPUTS;
        const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        Box box;
        AddOutline(*model, identity, box, 0);
        for (int k = 0; k < 3; ++k)
        {
            // Low above high on an axis means no point was added, as for a model without surfaces
            // or components. Zeros are returned then, so the infinities of the untouched box never
            // reach the caller.
            const bool empty = box.low[k] > box.high[k];
            outline[0][k] = empty ? 0 : box.low[k];
            outline[1][k] = empty ? 0 : box.high[k];
        }
        return PRO_TK_NO_ERROR;
    }

    ProError PartTessellate(ProSolid part, double chordHeight, double angleControl,
                            std::vector<ProSurfaceTessellationData>* surfaces) override
    {
        const Model* model = ModelOf(part);
        if (!model || model->type != PRO_MDL_PART)
            return PRO_TK_BAD_INPUTS;
        // Written as !(x > 0) rather than x <= 0 so that NaN is refused too, since comparisons
        // with NaN are false.
        if (!(chordHeight > 0) || !(angleControl > 0))
            return PRO_TK_BAD_INPUTS;
        surfaces->clear();
        for (const auto& s : model->surfaces)
        {
            // The surface's address serves as its handle, which SurfaceIdGet later turns back into
            // an id. It is borrowed from the model and must not be freed by the caller.
            ProSurfaceTessellationData entry{reinterpret_cast<ProSurface>(s.get()), 0, 0};
            if (s->cylinder)
            {
                // The counts follow from the number of segments without building a mesh: two rows
                // of n + 1 vertices and two triangles to a segment. With n = 12 that is 26
                // vertices and 24 facets.
                const int n = *CylinderSegments(s->radius, chordHeight, angleControl);
                entry.n_vertices = 2 * (n + 1);
                entry.n_facets = 2 * n;
            }
            else
            {
                entry.n_vertices = static_cast<int>(s->mesh.points.size() / 3);
                entry.n_facets = static_cast<int>(s->mesh.triangles.size() / 3);
            }
            surfaces->push_back(entry);
        }
        return PRO_TK_NO_ERROR;
    }

    ProError SurfaceIdGet(ProSurface handle, int* id) override
    {
        const Surface* surface = reinterpret_cast<const Surface*>(handle);
        // Ownership is tested on the bare address before surface->id is read, so an unknown handle
        // is refused without being dereferenced.
        if (!CurrentSession().Owns(surface))
            return PRO_TK_BAD_INPUTS;
        *id = surface->id;
        return PRO_TK_NO_ERROR;
    }

    int SurfaceTessellation(ProMdl handle, int surfaceId, double chordHeight, double angleControl,
                            const ProTexturePlacement*, const Mesh** mesh) override
    {
        const Model* model = ModelOf(handle);
        if (!model)
            return PRO_TK_BAD_INPUTS;
        const Surface* surface = SurfaceById(*model, surfaceId);
        if (!surface)
            return PRO_TK_E_NOT_FOUND;
        // The result goes into a single buffer kept by the session, and the caller gets pointers
        // into it. The next successful tessellation overwrites it, whichever surface it is for, so
        // a caller who needs the data longer has to copy it.
        Mesh& out = CurrentSession().lastTessellation;
        if (surface->cylinder)
        {
            const std::optional<int> n =
                CylinderSegments(surface->radius, chordHeight, angleControl);
            if (!n)
                return PRO_TK_BAD_INPUTS;
            out = CylinderMesh(surface->radius, surface->height, *n);
        }
        else
        {
            // A described mesh is returned as it stands, whatever the accuracy. The values are
            // still checked so that an invalid accuracy is refused here as it is for a cylinder.
            if (!(chordHeight > 0) || !(angleControl > 0))
                return PRO_TK_BAD_INPUTS;
            out = surface->mesh;
        }
        // The described delay blocks the calling thread. It comes after the checks, so a refused
        // call returns without waiting.
        if (surface->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(surface->delayMs));
        // Two coordinates belong to a vertex, so 26 vertices need 52 values. Any other length is
        // replaced by zeros of the right length, so a caller can index uv by vertex without a
        // check.
        const size_t vertices = out.points.size() / 3;
        // Texture coordinates only with a placement: as given, zeros when the surface has none.
        if (out.uv.size() != 2 * vertices)
            out.uv.assign(2 * vertices, 0.0f);
        *mesh = &out;
        return PRO_TK_NO_ERROR;
    }

    int SurfaceProps(ProMdl handle, int itemKind, int itemId, int textureType,
                     ProSurfaceAppearanceProps* props) override
    {
        const Model* model = ModelOf(handle);
        if (!model)
            return PRO_TK_BAD_INPUTS;
        // Two levels of absence meet here: a null pointer means the item was not found or its kind
        // is not handled, and an empty optional means it exists but has no appearance. Both end in
        // reset props and the result 0. A surface without an appearance does not fall back to the
        // model's; the caller has to ask for that with PRO_PART and id -1.
        const std::optional<Appearance>* appearance = nullptr;
        if (itemKind == PRO_SURFACE)
        {
            if (const Surface* s = SurfaceById(*model, itemId))
                appearance = &s->appearance;
        }
        else if (itemKind == PRO_PART && itemId == -1)
            appearance = &model->appearance;
        if (!appearance || !*appearance)
        {
            *props = ProSurfaceAppearanceProps{};
            return 0;
        }
        FillAppearance(**appearance, textureType, props);
        // On this call 1 means an appearance was filled in and 0 means there is none, unlike the
        // status codes of the neighbouring methods. An unknown model still gives
        // PRO_TK_BAD_INPUTS.
        return 1;
    }

    ProError FeatureIds(ProSolid solid, std::vector<int>* ids) override
    {
        const Model* model = ModelOf(solid);
        if (!model)
            return PRO_TK_BAD_INPUTS;
        ids->clear();
        for (const Feature& f : model->features)
            ids->push_back(f.id);
        return PRO_TK_NO_ERROR;
    }

    ProError FeatureTypeGet(const ProModelitem& feature, int* type) override
    {
        const Feature* f = FeatureOf(&feature);
        if (!f)
            return PRO_TK_BAD_INPUTS;
        *type = f->type;
        return PRO_TK_NO_ERROR;
    }

    ProError FeatureVisibilityGet(const ProModelitem& feature, int* visible) override
    {
        const Feature* f = FeatureOf(&feature);
        if (!f)
            return PRO_TK_BAD_INPUTS;
        *visible = f->visible ? 1 : 0;
        return PRO_TK_NO_ERROR;
    }

    ProError ModelitemIsHidden(const ProModelitem& item, int* hidden) override
    {
        // Surfaces and features are kept in separate lists, so the type must choose the list
        // before the id is used. Any type other than PRO_SURFACE is looked up as a feature.
        if (item.type == PRO_SURFACE)
        {
            const Model* owner = ModelOf(item.owner);
            const Surface* s = owner ? SurfaceById(*owner, item.id) : nullptr;
            if (!s)
                return PRO_TK_BAD_INPUTS;
            *hidden = s->hidden ? 1 : 0;
            return PRO_TK_NO_ERROR;
        }
        const Feature* f = FeatureOf(&item);
        if (!f)
            return PRO_TK_BAD_INPUTS;
        *hidden = f->hidden ? 1 : 0;
        return PRO_TK_NO_ERROR;
    }

    ProError AsmcompMdlGet(const ProModelitem& component, ProMdl* model) override
    {
        const Feature* f = FeatureOf(&component);
        if (!f)
            return PRO_TK_BAD_INPUTS;
        // The feature exists but places no model, which is a different answer from an unknown
        // feature.
        if (!f->model)
            return PRO_TK_E_NOT_FOUND;
        *model = HandleOf(f->model);
        return PRO_TK_NO_ERROR;
    }

    ProError AsmcomppathMdlGet(const ProAsmcomppath& path, ProMdl* model) override
    {
        std::vector<const Feature*> along;
        if (!WalkPath(&path, along))
            return PRO_TK_BAD_INPUTS;
        *model = along.empty() ? path.owner : HandleOf(along.back()->model);
        return PRO_TK_NO_ERROR;
    }

    ProError AsmcomppathTrfGet(const ProAsmcomppath& path, ProMatrix matrix) override
    {
        std::vector<const Feature*> along;
        if (!WalkPath(&path, along))
            return PRO_TK_BAD_INPUTS;
        // Starting from the identity makes the empty path return the identity, the placement of
        // the top assembly in itself. For a path A, B the loop gives B's matrix times A's.
        double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        // A point of the component goes through its own placement first, then its parents'.
        for (auto it = along.rbegin(); it != along.rend(); ++it)
            Multiply(m, (*it)->matrix, m);
        std::memcpy(matrix, m, sizeof m);
        return PRO_TK_NO_ERROR;
    }

    ProError AsmcompVisibilityGet(const ProAsmcomppath& path, int* visible) override
    {
        std::vector<const Feature*> along;
        if (!WalkPath(&path, along))
            return PRO_TK_BAD_INPUTS;
        *visible =
            std::all_of(along.begin(), along.end(), [](const Feature* f) { return f->inSimprep; });
        return PRO_TK_NO_ERROR;
    }

    // Passes on whatever FindTexture answers and reports success in any case, so a caller has to
    // look at the path rather than the status to learn whether something was found.
    ProError TexturePathGet(const std::wstring& name, std::wstring* path) override
    {
        *path = support::utf8_to_wide(CurrentSession().FindTexture(support::wide_to_utf8(name)));
        return PRO_TK_NO_ERROR;
    }
};

// The remote session while one is started, else the in-process one; the remote stays alive
// for the length of the call even when another thread starts a new one.
class Active
{
public:
    // Takes a shared reference once, at construction. In Active()->Call(...) the temporary lives
    // until the end of the full expression, so the backend cannot be destroyed in the middle of
    // the call. Keeping the plain pointer beyond that expression would lose this protection.
    Active() : m_remote(detail::ActiveRemote()) {}
    ToolkitBackend* operator->() { return m_remote ? m_remote.get() : &LocalBackend(); }

private:
    std::shared_ptr<ToolkitBackend> m_remote;
};
} // namespace

ToolkitBackend& protoolkit::LocalBackend()
{
    // Created at the first call and shared from then on; the language guarantees one construction
    // even when threads arrive together.
    static LocalToolkit local;
    return local;
}

extern "C"
{

    ProError ProMdlLoad(const wchar_t* path, int, int, ProMdl* model)
    {
        if (!path || !model)
            return PRO_TK_BAD_INPUTS;
        return Active()->MdlLoad(path, model);
    }

    ProError ProMdlTypeGet(ProMdl handle, int* type)
    {
        if (!type)
            return PRO_TK_BAD_INPUTS;
        return Active()->MdlTypeGet(handle, type);
    }

    ProError ProMdlDataGet(ProMdl handle, ProMdldata* data)
    {
        if (!data)
            return PRO_TK_BAD_INPUTS;
        return Active()->MdlDataGet(handle, data);
    }

    ProError ProMdlCurrentGet(ProMdl* model)
    {
        if (!model)
            return PRO_TK_BAD_INPUTS;
        return Active()->MdlCurrentGet(model);
    }

    ProError ProSolidOutlineGet(ProSolid solid, double outline[2][3])
    {
        if (!outline)
            return PRO_TK_BAD_INPUTS;
        return Active()->SolidOutlineGet(solid, outline);
    }

    ProError ProPartTessellate(ProSolid part, double chordHeight, double angleControl, int,
                               ProSurfaceTessellationData** surfaces)
    {
        if (!surfaces)
            return PRO_TK_BAD_INPUTS;
        std::vector<ProSurfaceTessellationData> entries;
        const ProError status = Active()->PartTessellate(part, chordHeight, angleControl, &entries);
        if (status != PRO_TK_NO_ERROR)
            return status;
        // The array is built only after the backend has succeeded, and *surfaces is set last, so a
        // failing call leaves the caller's pointer unchanged. On success the caller owns the array
        // and releases it with ProArrayFree; a part without surfaces gives an allocated array of
        // count 0, not null.
        void* array = nullptr;
        if (ProArrayAlloc(0, sizeof(ProSurfaceTessellationData), 8, &array) != PRO_TK_NO_ERROR)
            return PRO_TK_GENERAL_ERROR;
        // Index -1 appends. The empty case is skipped, as there is nothing to add.
        if (!entries.empty() && ProArrayObjectAdd(&array, -1, static_cast<int>(entries.size()),
                                                  entries.data()) != PRO_TK_NO_ERROR)
        {
            ProArrayFree(&array);
            return PRO_TK_GENERAL_ERROR;
        }
        *surfaces = static_cast<ProSurfaceTessellationData*>(array);
        return PRO_TK_NO_ERROR;
    }

    ProError ProSurfaceIdGet(ProSurface handle, int* id)
    {
        if (!id)
            return PRO_TK_BAD_INPUTS;
        return Active()->SurfaceIdGet(handle, id);
    }

    int prodb_surface_tessellation(ProMdl handle, int surfaceId, double chordHeight,
                                   double angleControl, const ProTexturePlacement* placement,
                                   int* nVertices, double** points, double** normals, float** uv,
                                   int* nTriangles, int** triangles)
    {
        // uv is missing from this check on purpose: it is optional and is written only when the
        // caller supplies a place for it.
        if (!nVertices || !points || !normals || !nTriangles || !triangles)
            return PRO_TK_BAD_INPUTS;
        const Mesh* mesh = nullptr;
        const int status = Active()->SurfaceTessellation(handle, surfaceId, chordHeight,
                                                         angleControl, placement, &mesh);
        if (status != PRO_TK_NO_ERROR)
            return status;
        // The caller reads the buffers in place, as the toolkit hands them out.
        Mesh& out = const_cast<Mesh&>(*mesh);
        *nVertices = static_cast<int>(out.points.size() / 3);
        *nTriangles = static_cast<int>(out.triangles.size() / 3);
        *points = out.points.data();
        *normals = out.normals.data();
        *triangles = out.triangles.data();
        // The backend may have filled texture coordinates anyway; the placement alone decides
        // whether the caller sees them. Without one, *uv is set to null so that no old pointer is
        // left in it.
        if (uv)
            *uv = placement ? out.uv.data() : nullptr;
        return PRO_TK_NO_ERROR;
    }

    int prodb_get_surface_props(ProMdl handle, int itemKind, int itemId, int textureType,
                                ProSurfaceAppearanceProps* props)
    {
        if (!props)
            return PRO_TK_BAD_INPUTS;
        return Active()->SurfaceProps(handle, itemKind, itemId, textureType, props);
    }

    ProError ProSolidFeatVisit(ProSolid solid, ProFeatureVisitAction visit,
                               ProFeatureFilterAction filter, void* data)
    {
        if (!visit)
            return PRO_TK_BAD_INPUTS;
        // The ids first, so an action that loads models cannot disturb the walk.
        std::vector<int> ids;
        const ProError listed = Active()->FeatureIds(solid, &ids);
        if (listed != PRO_TK_NO_ERROR)
            return listed;
        for (int id : ids)
        {
            // The feature lives on the stack for one round of the loop. An action that wants to
            // keep it must copy the structure, not the pointer.
            ProFeature feature{kFeatureItem, id, solid};
            ProError status = PRO_TK_NO_ERROR;
            if (filter)
            {
                // PRO_TK_CONTINUE from the filter skips the feature. Any other filter result,
                // errors included, does not stop the walk but is passed to the action as its
                // status argument; without a filter the action gets PRO_TK_NO_ERROR.
                status = filter(&feature, data);
                if (status == PRO_TK_CONTINUE)
                    continue;
            }
            status = visit(&feature, status, data);
            // Any result other than PRO_TK_NO_ERROR ends the walk at once and becomes the result
            // of the whole call, which lets an action stop early once it has found what it wants.
            if (status != PRO_TK_NO_ERROR)
                return status;
        }
        return PRO_TK_NO_ERROR;
    }

    ProError ProFeatureTypeGet(ProFeature* feature, int* type)
    {
        if (!feature || !type)
            return PRO_TK_BAD_INPUTS;
        return Active()->FeatureTypeGet(*feature, type);
    }

    ProError ProFeatureVisibilityGet(ProFeature* feature, int* visible)
    {
        if (!feature || !visible)
            return PRO_TK_BAD_INPUTS;
        return Active()->FeatureVisibilityGet(*feature, visible);
    }

    ProError ProModelitemIsHidden(ProModelitem* item, int* hidden)
    {
        if (!item || !hidden)
            return PRO_TK_BAD_INPUTS;
        return Active()->ModelitemIsHidden(*item, hidden);
    }

    ProError ProAsmcompMdlGet(ProAsmcomp* component, ProMdl* model)
    {
        if (!component || !model)
            return PRO_TK_BAD_INPUTS;
        return Active()->AsmcompMdlGet(*component, model);
    }

    ProError ProAsmcomppathInit(ProSolid owner, const int* ids, int count, ProAsmcomppath* path)
    {
        // The entry after the last used one holds -1, so a path holds at most 24 levels.
        if (!path || count < 0 || count >= PRO_ASM_COMP_PATH_MAX || (count > 0 && !ids) ||
            !Active()->IsModel(owner))
            return PRO_TK_BAD_INPUTS;
        path->owner = owner;
        // The whole table is filled before the ids are copied, so no entry of an earlier use
        // survives. For the ids 5 and 9 the table reads 5, 9, -1 and so on, with table_num 2.
        std::fill(path->comp_id_table, path->comp_id_table + PRO_ASM_COMP_PATH_MAX, -1);
        std::copy(ids, ids + count, path->comp_id_table);
        path->table_num = count;
        return PRO_TK_NO_ERROR;
    }

    ProError ProAsmcomppathMdlGet(ProAsmcomppath* path, ProMdl* model)
    {
        if (!path || !model)
            return PRO_TK_BAD_INPUTS;
        return Active()->AsmcomppathMdlGet(*path, model);
    }

    ProError ProAsmcomppathTrfGet(ProAsmcomppath* path, int bottomUp, ProMatrix matrix)
    {
        // Only the bottom-up transform, from the component to the top assembly, is offered;
        // another value of bottomUp is refused rather than answered with the wrong direction.
        if (!path || !matrix || bottomUp != 1)
            return PRO_TK_BAD_INPUTS;
        return Active()->AsmcomppathTrfGet(*path, matrix);
    }

    ProError ProAsmcompVisibilityGet(ProAsmcomppath* path, ProSimprep rep, int* visible)
    {
        // The described visibility is that of the assembly's one representation, the master's
        // and the selected one alike.
        if (!path || !visible || (rep && !detail::IsSelectedRepresentation(rep, path->owner)))
            return PRO_TK_BAD_INPUTS;
        return Active()->AsmcompVisibilityGet(*path, visible);
    }

    ProError ProPntTrfEval(const ProPoint3d in, ProMatrix matrix, ProPoint3d out)
    {
        // Pure arithmetic on the caller's numbers, so no backend is asked and the result is the
        // same with or without a remote session. in and out may be the same point.
        if (!in || !matrix || !out)
            return PRO_TK_BAD_INPUTS;
        Transform(in, matrix, out, true);
        return PRO_TK_NO_ERROR;
    }

    ProError ProVectorTrfEval(const ProVector in, ProMatrix matrix, ProVector out)
    {
        if (!in || !matrix || !out)
            return PRO_TK_BAD_INPUTS;
        Transform(in, matrix, out, false);
        return PRO_TK_NO_ERROR;
    }

    ProError ProTexturePathGet(const wchar_t* name, int, wchar_t path[PRO_PATH_SIZE])
    {
        if (!name || !path)
            return PRO_TK_BAD_INPUTS;
        // Cleared before the backend is asked, so the caller finds an empty string, not old text,
        // when the call fails or the path is too long.
        path[0] = 0;
        std::wstring found;
        const ProError status = Active()->TexturePathGet(name, &found);
        if (status != PRO_TK_NO_ERROR)
            return status;
        if (found.size() >= PRO_PATH_SIZE)
            return PRO_TK_NO_ERROR; // too long to hand back: as if not found
        std::copy(found.begin(), found.end(), path);
        path[found.size()] = 0;
        return PRO_TK_NO_ERROR;
    }

    ProError ProArrayAlloc(int count, int objectSize, int grow, void** array)
    {
        // The product is formed in 64 bits, because two valid ints can overflow an int when
        // multiplied. The limit applies to the objects alone, without the header.
        if (!array || count < 0 || objectSize <= 0 || grow < 0 ||
            static_cast<long long>(count) * objectSize > (1LL << 31))
            return PRO_TK_BAD_INPUTS;
        // Room for at least one object is reserved even when count is 0. calloc zeroes the block,
        // so the counted objects start as zero bytes.
        const int capacity = std::max(count, 1);
        char* block = static_cast<char*>(std::calloc(
            1, kArrayHeader + static_cast<size_t>(capacity) * static_cast<size_t>(objectSize)));
        if (!block)
            return PRO_TK_GENERAL_ERROR;
        *reinterpret_cast<ArrayHeader*>(block) = {count, capacity, objectSize, std::max(grow, 1)};
        *array = block + kArrayHeader;
        return PRO_TK_NO_ERROR;
    }

    ProError ProArraySizeGet(void* array, int* count)
    {
        if (!array || !count)
            return PRO_TK_BAD_INPUTS;
        *count = HeaderOf(array)->count;
        return PRO_TK_NO_ERROR;
    }

    ProError ProArrayObjectAdd(void** array, int index, int count, const void* objects)
    {
        if (!array || !*array || count < 0 || (count > 0 && !objects))
            return PRO_TK_BAD_INPUTS;
        // Works on a copy of the header, because realloc may move the block and leave a pointer
        // into it dangling. The copy is written back at the very end, through the current *array.
        ArrayHeader header = *HeaderOf(*array);
        // An index outside 0 to count means append, which is how -1 is used.
        if (index < 0 || index > header.count)
            index = header.count;
        const long long needed = static_cast<long long>(header.count) + count;
        if (needed * header.objectSize > (1LL << 31))
            return PRO_TK_BAD_INPUTS;
        if (needed > header.capacity)
        {
            // Grows by half plus the grow step, or to the needed size if that is more, so repeated
            // small additions do not reallocate each time. With capacity 8 and grow 8, adding a
            // ninth object gives max(9, 8 + 4 + 8) = 20.
            const long long capacity =
                std::max<long long>(needed, header.capacity + header.capacity / 2 + header.grow);
            char* grown = static_cast<char*>(
                std::realloc(static_cast<char*>(*array) - kArrayHeader,
                             kArrayHeader + static_cast<size_t>(capacity) * header.objectSize));
            // When realloc fails the old block remains valid and *array still points to it, so the
            // caller keeps the array unchanged and still has to free it.
            if (!grown)
                return PRO_TK_GENERAL_ERROR;
            header.capacity = static_cast<int>(capacity);
            *array = grown + kArrayHeader;
        }
        char* data = static_cast<char*>(*array);
        const size_t size = static_cast<size_t>(header.objectSize);
        // Opens a gap by moving the tail up, and memmove is needed because the two ranges can
        // overlap. Adding two objects at index 1 of a, b, c moves b and c from places 1 and 2 to 3
        // and 4, then fills 1 and 2. When appending, the tail is empty and nothing moves.
        std::memmove(data + (index + count) * size, data + index * size,
                     (header.count - index) * size);
        std::memcpy(data + index * size, objects, count * size);
        header.count += count;
        *HeaderOf(*array) = header;
        return PRO_TK_NO_ERROR;
    }

    ProError ProArrayFree(void** array)
    {
        if (!array)
            return PRO_TK_BAD_INPUTS;
        // The allocated block begins kArrayHeader bytes before the pointer the caller holds, so
        // that is the address to free. An already null array is accepted, and clearing the pointer
        // lets the call be repeated without freeing twice.
        if (*array)
            std::free(static_cast<char*>(*array) - kArrayHeader);
        *array = nullptr;
        return PRO_TK_NO_ERROR;
    }

    // out must have room for PRO_PATH_SIZE bytes, as the function is given no length. A null input
    // yields an empty string.
    char* ProWstringToString(char* out, const wchar_t* in)
    {
        if (!out)
            return out;
        std::string text = in ? support::wide_to_utf8(in) : std::string();
        // Cut at a character boundary.
        size_t n = std::min(text.size(), static_cast<size_t>(PRO_PATH_SIZE - 1));
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If the first byte left out is
        // one, the cut would split a character, so n steps back to its lead byte and the whole
        // character is dropped. Text that fits has n equal to its size and skips the loop.
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(out, text.data(), n);
        out[n] = 0;
        return out;
    }

    wchar_t* ProStringToWstring(wchar_t* out, const char* in)
    {
        if (!out)
            return out;
        std::wstring text = in ? support::utf8_to_wide(in) : std::wstring();
        // The limit counts wchar_t units, not the bytes of the input, and leaves one place for the
        // terminator; out must have room for PRO_PATH_SIZE units.
        const size_t n = std::min(text.size(), static_cast<size_t>(PRO_PATH_SIZE - 1));
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
        out[n] = 0;
        return out;
    }

    void ProTKPrintf(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        // The text is formatted twice, first only to measure it and then into a string of that
        // size. A va_list cannot be reused after vsnprintf has consumed it, so the measuring pass
        // gets its own copy.
        va_list copy;
        va_copy(copy, args);
        const int size = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        // vsnprintf returns a negative number on a formatting error; the text then stays empty
        // instead of being sized from a negative value. The size excludes the terminator, which
        // the second pass writes over the string's own closing zero.
        std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
        if (size > 0)
            std::vsnprintf(text.data(), text.size() + 1, format, args);
        va_end(args);
        detail::WriteConsole(text);
    }

    void ProEngineerAbort()
    {
        // The remote Pro/ENGINEER dies with its caller.
        detail::KillRemote();
        detail::Abort();
    }

} // extern "C"
