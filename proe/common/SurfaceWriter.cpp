#include "proe/common/SurfaceWriter.h"

#include "proe/common/InterruptedRun.h"
#include "proe/common/ToolkitUtilities.h"
#include "support/InterruptCleanup.h"
#include "support/NumberText.h"
#include "support/ReplacingFile.h"
#include "support/TempFolder.h"
#include "support/TextConversion.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace proe
{
namespace
{

constexpr int kQueryCount = 6;
// The six appearance queries: the surface's colour texture, decal and bump map, then the part's.
constexpr int kTextureTypes[3] = {PRO_TEXTURE_COLOR, PRO_TEXTURE_DECAL, PRO_TEXTURE_BUMP};
// Without a found texture the material comes from the surface's colour query, then the part's,
// then the others in query order.
constexpr int kPlainMaterialOrder[kQueryCount] = {0, 3, 1, 2, 4, 5};
constexpr double kEqualityTolerance = 1e-6;
constexpr const char* kTextureKeywords[3] = {"map_Kd", "decal", "bump"};
constexpr const char* kConverterVariable = "PRO_IMAGE_CONVERT_EXE";
constexpr const char* kConverterFolders[2] = {"/i486_nt/obj/convert_image",
                                              "/x86e_win64/obj/convert_image"};

void AppendInt(std::string& out, long long value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void AppendTriple(std::string& out, const char* tag, const double v[3])
{
    out += tag;
    support::append_g(out, v[0]);
    out += ' ';
    support::append_g(out, v[1]);
    out += ' ';
    support::append_g(out, v[2]);
    out += '\n';
}

// Control characters would start new lines in the MTL file.
std::string WithoutControls(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The text after the last '.', empty when there is none.
std::string ExtensionOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The whole content of a regular file; false when there is none.
bool ReadRegularFile(const std::string& path, std::string* content)
{
    if (!IsRegularFile(path))
        return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof())
        return false;
    *content = std::move(text).str();
    return true;
}

std::string ConverterProgram(const ImportState& state)
{
    if (const char* named = std::getenv(kConverterVariable); named && *named)
        return named;
    const std::string first = state.installFolder + kConverterFolders[0];
    if (IsRegularFile(first))
        return first;
    return state.installFolder + kConverterFolders[1];
}

// Runs the converter with its argument list and waits for it; its exit code, or -1 when it
// could not be started or did not exit normally.
int RunConverter(const std::string& program, const std::string& source,
                 const std::string& destination)
{
    std::string args[] = {program, "-I", "cdrs", source, "-O", "TIFF", destination};
    char* argv[8];
    for (int i = 0; i < 7; ++i)
        argv[i] = args[i].data();
    argv[7] = nullptr;
    pid_t child = 0;
    {
        // An interrupted run ends the converter before its folder goes: it would write on.
        const support::InterruptsDeferred deferred;
        if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            return -1;
        support::end_on_interrupt(child);
    }
    int status = 0;
    if (support::reap_listed_child(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool EqualAppearance(const CachedAppearance& cached, const ProSurfaceAppearanceProps& r)
{
    const double numbers[6] = {r.ambient,      r.diffuse,      r.specular,
                               r.color_rgb[0], r.color_rgb[1], r.color_rgb[2]};
    const double stored[6] = {cached.ambient, cached.diffuse, cached.specular,
                              cached.rgb[0],  cached.rgb[1],  cached.rgb[2]};
    for (int k = 0; k < 6; ++k)
        if (!(std::fabs(numbers[k] - stored[k]) <= kEqualityTolerance))
            return false;
    const char* names[3] = {r.color_texture_name, r.decal_texture_name, r.bump_texture_name};
    for (int k = 0; k < 3; ++k)
        if (cached.textures[k] != names[k])
            return false;
    return true;
}

// A fixed-size text of the record as a string, even when the toolkit left it unterminated.
std::string FieldText(const char* field)
{
    return std::string(field, strnlen(field, PRO_PATH_SIZE));
}

// On standard error and, for the importer, in its log (the plug-in keeps none). The caller
// holds the stream lock.
void Warn(ImportState& state, const std::string& text)
{
    HoldIfInterrupted();
    std::fprintf(stderr, "%s\n", text.c_str());
    if (!state.logOn || !state.log.is_open())
        return;
    state.log.append("* " + text + "\n");
    state.log.file().flush();
}

bool AllFinite(const double* values, int count)
{
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(values[k]))
            return false;
    return true;
}

// "surface ID of NAME.TYPE", as the warnings name a surface of the current model.
std::string SurfaceName(const ImportState& state, int id)
{
    std::string text = "surface " + std::to_string(id);
    ProMdldata data;
    if (!state.model || ProMdlDataGet(state.model, &data) != PRO_TK_NO_ERROR)
        return text;
    data.name[PRO_PATH_SIZE - 1] = 0;
    data.type[7] = 0;
    return text + " of " + WithoutControls(ProUtilStrToLower(support::wide_to_utf8(data.name))) +
           "." + WithoutControls(ProUtilStrToLower(support::wide_to_utf8(data.type)));
}

} // namespace

void MapUpAxis(int upAxis, const double in[3], double out[3])
{
    const double x = in[0], y = in[1], z = in[2];
    switch (upAxis)
    {
    case 1:
        out[0] = -z, out[1] = y, out[2] = x;
        break;
    case 2:
        out[0] = z, out[1] = y, out[2] = -x;
        break;
    case 3:
        out[0] = x, out[1] = -z, out[2] = y;
        break;
    case 4:
        out[0] = x, out[1] = z, out[2] = -y;
        break;
    case 6:
        out[0] = x, out[1] = -y, out[2] = -z;
        break;
    default:
        out[0] = x, out[1] = y, out[2] = z;
        break;
    }
}

void PlacedTextureCoordinates(const ProTexturePlacement& p, float u, float v, double out[2])
{
    const double theta = p.angle * 3.1415926535 / 180;
    const double a = p.scale_u * std::cos(theta), b = -(p.scale_v * std::sin(theta));
    const double c = p.scale_u * std::sin(theta), d = p.scale_v * std::cos(theta);
    const double du = u - 0.5, dv = v - 0.5;
    const double U = du * a + dv * b - p.offset_u + 0.5;
    const double W = du * c + dv * d - p.offset_v + 0.5;
    out[0] = p.flip_u ? -U : U;
    out[1] = p.flip_v ? W : -W;
}

std::string ConvertTexture(ImportState& state, const std::string& sourcePath,
                           const std::string& textureName)
{
    // Only the file-name part names the TIFF: a name such as "../x.TX3" must not reach
    // outside the output folder.
    const size_t separator = textureName.find_last_of("/\\");
    std::string fileName =
        separator == std::string::npos ? textureName : textureName.substr(separator + 1);
    if (fileName.empty() || fileName == "." || fileName == "..")
    {
        std::fprintf(stderr, "texture \"%s\" names no file; no texture line\n",
                     WithoutControls(textureName).c_str());
        return {};
    }
    const size_t dot = fileName.rfind('.');
    fileName = WithoutControls(
        (dot == std::string::npos ? fileName + "." : fileName.substr(0, dot + 1)) + "tif");
    const std::string destination = state.outputFolder + fileName;
    const std::string program = ConverterProgram(state);
    auto failed = [&](const std::string& reason)
    {
        // An interrupted run ends the converter and empties its folder: that is no failure to
        // tell.
        HoldIfInterrupted();
        std::fprintf(stderr, "cannot convert \"%s\" into \"%s\": %s\n", sourcePath.c_str(),
                     destination.c_str(), reason.c_str());
        return std::string();
    };
    // What could never take its place (a folder, a device) costs this texture its line, not
    // the whole export; so does an OBJ file named like the copy (an output "wood.tif").
    if (const int problem = support::replacement_problem(destination))
        return failed(support::error_text(problem));
    if (state.obj.path() == destination)
        return failed("it is the OBJ file being written");
    // The converter writes into a folder of our own; its TIFF then replaces the destination as
    // a whole, so that a link planted there is replaced and its target never written.
    // An interrupted run takes the folder with it, and whatever the converter wrote there (its
    // TIFF, and its own temporary under a name we cannot know): it is listed as soon as it is
    // made, and taken off the list only once it is gone, since a signal that comes while the
    // converter's end wakes this thread must find it still listed.
    std::optional<support::TempFolder> scratch;
    std::string noFolder;
    {
        const support::InterruptsDeferred deferred;
        try
        {
            scratch.emplace("proe-texture-");
            support::remove_on_interrupt(scratch->path(), support::Removal::FolderAndContents);
        }
        catch (const std::system_error& error)
        {
            noFolder = error.what();
        }
    }
    // Said once signals no longer wait: a write to standard error may block.
    if (!scratch)
        return failed("no private folder for the converter: " + noFolder);
    struct RemovedBeforeForgotten
    {
        ~RemovedBeforeForgotten()
        {
            const std::string path = folder->path();
            folder.reset();
            support::forget_on_interrupt(path);
        }
        std::optional<support::TempFolder>& folder;
    } removed{scratch};
    const std::string converted = scratch->pathOf(fileName);
    const int exitCode = RunConverter(program, sourcePath, converted);
    if (exitCode < 0)
        return failed("cannot run \"" + program + "\"");
    if (exitCode != 0)
        return failed("the image converter failed");
    std::string image;
    if (!ReadRegularFile(converted, &image))
        return failed("the image converter made no file");
    // Written whole under a temporary name now, put in place with the OBJ and MTL files.
    auto copy = std::make_unique<support::ReplacingFile>();
    if (!copy->open(destination))
        return failed(support::error_text(copy->error()));
    copy->append(image);
    if (!copy->finish())
        return failed(support::error_text(copy->error()));
    // A texture met again (in another part) is converted again; its newer copy is the one kept.
    std::erase_if(state.textureCopies, [&](const std::unique_ptr<support::ReplacingFile>& earlier)
                  { return earlier->path() == destination; });
    state.textureCopies.push_back(std::move(copy));
    return fileName;
}

void WriteDefaultMaterial(ImportState& state, int partNumber)
{
    if (!state.defaultMaterials.insert(partNumber).second)
        return;
    std::string& out = state.mtl.file().buffer();
    out += "newmtl  pro_default_mtl_";
    AppendInt(out, partNumber);
    out += "\nKa 0.3 0.3 0.3\nKd 0.3 0.3 0.3\nKs 0.6 0.6 0.6\n\n\n";
    state.mtl.file().commit();
}

std::string WriteMaterial(ImportState& state, ProeBuild build, int partNumber,
                          const ProSurfaceAppearanceProps& record)
{
    std::vector<CachedAppearance>& cached = state.materialCache[partNumber];
    for (const CachedAppearance& c : cached)
        if (EqualAppearance(c, record))
            return c.material;

    CachedAppearance entry;
    entry.ambient = record.ambient;
    entry.diffuse = record.diffuse;
    entry.specular = record.specular;
    std::copy(record.color_rgb, record.color_rgb + 3, entry.rgb);
    entry.textures[kColorSlot] = FieldText(record.color_texture_name);
    entry.textures[kDecalSlot] = FieldText(record.decal_texture_name);
    entry.textures[kBumpSlot] = FieldText(record.bump_texture_name);
    entry.material = "MTL_" + std::to_string(state.materialCounter++);
    cached.push_back(entry);

    std::string& out = state.mtl.file().buffer();
    out += "newmtl ";
    out += entry.material;
    out += '\n';
    const double factors[3] = {record.ambient, record.diffuse, record.specular};
    const char* tags[3] = {"Ka ", "Kd ", "Ks "};
    bool overflowed = false;
    for (int k = 0; k < 3; ++k)
    {
        double colour[3] = {factors[k] * record.color_rgb[0], factors[k] * record.color_rgb[1],
                            factors[k] * record.color_rgb[2]};
        // A factor times a colour can overflow; no MTL line can hold what it gives.
        for (double& value : colour)
            if (!std::isfinite(value))
                value = 0, overflowed = true;
        AppendTriple(out, tags[k], colour);
    }
    if (overflowed)
    {
        const std::string why = ": a colour that is not a finite number is written as 0";
        Warn(state, "material " + entry.material + why);
    }

    const int slot = state.textureSlot;
    if (slot >= kColorSlot && slot <= kBumpSlot && !entry.textures[slot].empty())
    {
        const std::string& name = entry.textures[slot];
        std::string fileName = name;
        if (build != ProeBuild::Quillon2 && Upper(ExtensionOf(name)) == "TX3")
        {
            wchar_t wideName[PRO_PATH_SIZE], widePath[PRO_PATH_SIZE];
            char path[PRO_PATH_SIZE];
            ProStringToWstring(wideName, name.c_str());
            widePath[0] = 0;
            ProTexturePathGet(wideName, 1, widePath);
            ProWstringToString(path, widePath);
            fileName = path[0] ? ConvertTexture(state, path, name) : std::string();
        }
        if (!fileName.empty())
        {
            out += kTextureKeywords[slot];
            out += ' ';
            out += WithoutControls(fileName);
            out += '\n';
        }
    }
    out += "\n\n";
    state.mtl.file().commit();
    return entry.material;
}

void WriteSurface(ImportState& state, ProeBuild build, ProSurface surface, const ProMatrix* matrix)
{
    std::lock_guard<std::mutex> lock(state.streamLock);
    if (state.cancelled)
        return;
    int id = 0;
    if (ProSurfaceIdGet(surface, &id) != PRO_TK_NO_ERROR)
        return;

    ProSurfaceAppearanceProps records[kQueryCount];
    int statuses[kQueryCount];
    for (int q = 0; q < kQueryCount; ++q)
    {
        records[q] = ProSurfaceAppearanceProps{};
        const bool ofSurface = q < 3;
        statuses[q] =
            prodb_get_surface_props(state.model, ofSurface ? PRO_SURFACE : PRO_PART,
                                    ofSurface ? id : -1, kTextureTypes[q % 3], &records[q]);
    }
    const ProSurfaceAppearanceProps* material = nullptr;
    const ProTexturePlacement* placement = nullptr;
    state.textureSlot = kNoTextureSlot;
    for (int q = 0; q < kQueryCount && !placement; ++q)
        if (statuses[q] == 1 && records[q].texture_flag)
        {
            material = &records[q];
            placement = &records[q].placement;
            state.textureSlot = q % 3;
        }
    for (int k = 0; k < kQueryCount && !material; ++k)
        if (statuses[kPlainMaterialOrder[k]] == 1)
            material = &records[kPlainMaterialOrder[k]];

    int vertexCount = 0, triangleCount = 0;
    double *points = nullptr, *normals = nullptr;
    float* uv = nullptr;
    int* triangles = nullptr;
    if (prodb_surface_tessellation(state.model, id, state.chordHeight, state.angleControl,
                                   placement, &vertexCount, &points, &normals, &uv, &triangleCount,
                                   &triangles) != PRO_TK_NO_ERROR ||
        vertexCount < 0 || triangleCount < 0 || (vertexCount > 0 && (!points || !normals)) ||
        (triangleCount > 0 && !triangles))
        return;
    const bool textured = placement && (uv || vertexCount == 0);

    // Every number of the surface is worked out before any is written: a surface with a position
    // or texture coordinate that is not a finite number is left out whole, since no OBJ line can
    // hold one; a normal that is not is written as the zero normal.
    ProMatrix m;
    if (matrix)
        std::memcpy(m, *matrix, sizeof m);
    const size_t count = static_cast<size_t>(vertexCount);
    std::vector<double> written(6 * count);
    double* positions = written.data();
    double* writtenNormals = written.data() + 3 * count;
    bool finite = true;
    for (int pass = 0; pass < 2; ++pass)
    {
        const double* values = pass == 0 ? points : normals;
        double* target = pass == 0 ? positions : writtenNormals;
        for (size_t i = 0; i < count; ++i)
        {
            double placed[3];
            const double* value = values + 3 * i;
            if (matrix)
            {
                if (pass == 0)
                    ProPntTrfEval(value, m, placed);
                else
                    ProVectorTrfEval(value, m, placed);
                value = placed;
            }
            double* mapped = target + 3 * i;
            MapUpAxis(state.upAxis, value, mapped);
            if (AllFinite(mapped, 3))
                continue;
            if (pass == 0)
                finite = false;
            else
                mapped[0] = mapped[1] = mapped[2] = 0;
        }
    }
    std::vector<double> coordinates(textured ? 2 * count : 0);
    for (size_t i = 0; textured && i < count; ++i)
    {
        PlacedTextureCoordinates(*placement, uv[2 * i], uv[2 * i + 1], &coordinates[2 * i]);
        finite = finite && AllFinite(&coordinates[2 * i], 2);
    }
    if (!finite)
    {
        Warn(state, SurfaceName(state, id) +
                        " is left out: a position or texture coordinate is not a finite number");
        return;
    }

    support::BufferedOutputFile& obj = state.obj.file();
    std::string& out = obj.buffer();
    for (int pass = 0; pass < 2; ++pass)
    {
        const double* values = pass == 0 ? positions : writtenNormals;
        const char* tag = pass == 0 ? "v " : "vn ";
        for (size_t i = 0; i < count; ++i)
        {
            AppendTriple(out, tag, values + 3 * i);
            obj.commit();
        }
    }
    for (size_t i = 0; textured && i < count; ++i)
    {
        out += "vt ";
        support::append_g(out, coordinates[2 * i]);
        out += ' ';
        support::append_g(out, coordinates[2 * i + 1]);
        out += '\n';
        obj.commit();
    }

    if (material)
    {
        const std::string name = WriteMaterial(state, build, state.partNumber, *material);
        out += "\nusemtl ";
        out += name;
        out += '\n';
    }
    else
    {
        WriteDefaultMaterial(state, state.partNumber);
        out += "\nusemtl  pro_default_mtl_";
        AppendInt(out, state.partNumber);
        out += '\n';
    }

    const long long v = state.vertexBase, t = state.textureBase;
    for (int f = 0; f < triangleCount; ++f)
    {
        out += 'f';
        for (int c = 0; c < 3; ++c)
        {
            const long long corner = triangles[3 * static_cast<size_t>(f) + c];
            out += ' ';
            AppendInt(out, corner + v);
            if (textured)
            {
                out += '/';
                AppendInt(out, corner + t);
                out += '/';
            }
            else
                out += "//";
            AppendInt(out, corner + v);
        }
        out += '\n';
        obj.commit();
    }
    out += '\n';
    obj.commit();
    state.vertexBase += vertexCount;
    if (textured)
        state.textureBase += vertexCount;
}

} // namespace proe
