/*
 * Writes a document as an OBJ file with its MTL file. Write settles both paths, opens a temporary
 * file for each and collects the scene's tables once for all later steps. Materials go straight
 * into the MTL buffer, while vertices, normals, texture coordinates and faces are gathered in an
 * ObjBodyLines and written together at the end. LeaveOutUnwritableObjects has to run before those
 * four steps, because they all consult m_leftOut. FinishFiles moves the files into place, and
 * DiscardFiles clears up after a write that fails earlier.
 */
#include "core/QuorinObjWriter.h"

#include "core/QuorinObjWriterLines.h"

#include "core/Quorin3DObject.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinCollectedTables.h"
#include "core/QuorinDocument.h"
#include "core/QuorinErrorLog.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinTransform.h"
#include "support/InterruptCleanup.h"
#include "support/NumberText.h"
#include "support/ReplacingFile.h"
#include "support/TextConversion.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

constexpr std::string_view kLineEnd = "\r\n";
constexpr const char* kObjOpenError = "couldn't open The Supplied .obj File for writing";
constexpr const char* kMtlOpenError = "couldn't open The .mtl File for writing";
// Our own: the original logged nothing when a write failed.
constexpr const char* kWriteError = "couldn't write";

bool isControl(std::uint32_t c)
{
    // Also fit for single UTF-8 bytes: those of a multi-byte character are 0x80 or above and never
    // match.
    return c < 0x20 || c == 0x7f;
}

// Names are one byte per character. A character beyond that range becomes '?', and a control
// character '_', so that no name can end a line of the file early.
void appendName(std::string& out, const CQuorinString& name)
{
    for (wchar_t wc : name.GetStdWString())
    {
        // For example, U+00E9 becomes the single byte E9, U+20AC becomes '?' and a tab becomes
        // '_'.
        const auto c = static_cast<std::uint32_t>(wc);
        if (isControl(c))
            out.push_back('_');
        else if (c > 0xff)
            out.push_back('?');
        else
            out.push_back(static_cast<char>(c));
    }
}

// Paths are written in their narrow form (UTF-8), as they are named on disk.
void appendPath(std::string& out, const CQuorinString& path, bool forwardSlashes)
{
    for (char c : support::wide_to_utf8(path.GetStdWString()))
    {
        if (isControl(static_cast<unsigned char>(c)))
            c = '_';
        else if (forwardSlashes && c == '\\')
            c = '/';
        out.push_back(c);
    }
}

void appendNumbers(std::string& out, std::string_view keyword, std::initializer_list<double> values)
{
    // The keyword brings its own trailing space; the loop puts spaces only between the numbers, so
    // four values get three.
    out.append(keyword);
    bool first = true;
    for (double value : values)
    {
        if (!first)
            out.push_back(' ');
        first = false;
        support::append_g(out, value);
    }
    out.append(kLineEnd);
}

// A number no MTL line can hold (an infinity or a NaN) is written as the fallback, and said.
double writable(double value, double fallback, bool& replaced)
{
    if (std::isfinite(value))
        return value;
    // The flag is only ever set, never cleared, so one variable can collect the outcome of several
    // calls.
    replaced = true;
    return fallback;
}

// A component that cannot be written becomes that of the fallback colour.
void appendColor(std::string& out, std::string_view keyword, const CQuorinColor& color,
                 const CQuorinColor& fallback, bool& replaced)
{
    appendNumbers(out, keyword,
                  {writable(color.GetRed(), fallback.GetRed(), replaced),
                   writable(color.GetGreen(), fallback.GetGreen(), replaced),
                   writable(color.GetBlue(), fallback.GetBlue(), replaced),
                   writable(color.GetAlpha(), fallback.GetAlpha(), replaced)});
}

// Names in messages: UTF-8, with no character that could end or garble the line.
std::string printable(const CQuorinString& text)
{
    std::string out = text.ToNarrow();
    for (char& c : out)
        if (isControl(static_cast<unsigned char>(c)))
            c = '_';
    return out;
}

// Whether the node was named by its maker, not by the "<type>::<index>" a new entity gets.
bool hasGivenName(const CQuorinSceneNode& node)
{
    const CQuorinString name = node.GetName();
    // A node of type "Light Source" with index 7 counts as unnamed while it is called "Light
    // Source::7".
    return !name.IsEmpty() &&
           name != node.GetTypeName() + CQuorinString(L"::") + CQuorinString(node.GetIndex());
}

// The name the user knows an object by: its own, else that of the nearest node above it that
// was given one (readers name the node and leave its geometry's objects unnamed), else the
// name the document gave it.
std::string objectName(const CQuorin3DObject& object)
{
    // The search begins with the object itself. An object with a default name below a node named
    // "Wheel" is reported as "Wheel".
    for (const CQuorinSceneNode* node = &object; node; node = node->GetParentNode(false))
        if (hasGivenName(*node))
            return printable(node->GetName());
    return printable(object.GetName());
}

std::string fileNameOf(const CQuorinString& path)
{
    CQuorinString name = path;
    name.RemoveFolder();
    return name.ToNarrow();
}

} // namespace

CQuorinObjWriter::CQuorinObjWriter(EQuorinObjWriterSetting setting) : m_setting(setting) {}

CQuorinObjWriter::~CQuorinObjWriter()
{
    // Removes the temporary files of a write that did not finish. FinishFiles forgets their names,
    // so files already in place are not touched.
    DiscardFiles();
}

bool CQuorinObjWriter::Write(CQuorinDocument* document, CQuorinString path,
                             const CQuorinTransform* root)
{
    if (!document)
    {
        DiscardFiles();
        return false;
    }
    // Done before the try block, because the catch below names m_objPath in its message.
    SetOutputPaths(path);
    try
    {
        const CQuorinMatrix rootMatrix = root ? root->GetMatrix() : CQuorinMatrix();
        // Normals are brought up to date before CollectTables gathers them.
        document->UpdateNormals(false);
        if (path.IsEmpty() || !OpenFiles())
        {
            DiscardFiles();
            return false;
        }

        CQuorinCollectedTables tables;
        document->CollectTables(rootMatrix, tables);
        // A writer can be used more than once, so names made for an earlier document must not
        // carry over.
        m_materialNames.clear();
        m_nameUseCounts.clear();
        if (m_setting == EQuorinObjWriterSetting::SolidWorks)
            MakeMaterialNames(tables);

        WriteMaterials(tables);
        quorin::ObjBodyLines body(tables);
        LeaveOutUnwritableObjects(tables, body);
        WriteVertices(tables, body);
        WriteNormals(tables, body);
        WriteTextureCoordinates(tables, body);
        WriteFaces(tables, body);
        // Up to here the OBJ file has received only its header lines. A thread count of zero or
        // less means as many threads as are available.
        body.WriteTo(m_obj,
                     m_threadCount > 0 ? m_threadCount : quorin::ObjBodyLines::AvailableThreads());
        return FinishFiles();
    }
    catch (const std::exception& error)
    {
        DiscardFiles();
        LogError(kWriteError, m_objPath, error.what());
        return false;
    }
}

void CQuorinObjWriter::SetOutputPaths(const CQuorinString& path)
{
    m_outputPath = path;
    m_objPath = path;
    // An extension that is present stays, whatever it is: "part" becomes "part.obj" with
    // "part.mtl", while "part.txt" keeps its name and also gets "part.mtl".
    if (m_objPath.GetExtension().IsEmpty())
        m_objPath.SetExtension(CQuorinString(L"obj"));
    m_mtlPath = m_objPath;
    m_mtlPath.SetExtension(CQuorinString(L"mtl"));
}

bool CQuorinObjWriter::OpenFiles()
{
    // A path given as "part.mtl" keeps its extension, so both files would have the same name and
    // one would take the other's place.
    if (m_mtlPath == m_objPath)
    {
        LogError(kObjOpenError, m_objPath, "it is named like its .mtl File");
        return false;
    }
    // A folder, device, pipe or socket of either name is never replaced: refused before anything
    // is written.
    for (const CQuorinString* path : {&m_objPath, &m_mtlPath})
        if (const int problem = support::replacement_problem(path->ToNarrow()))
        {
            LogError(path == &m_objPath ? kObjOpenError : kMtlOpenError, *path,
                     support::error_text(problem));
            return false;
        }
    // The mtllib line gets the bare file name without its folder, so the two files can be moved
    // together.
    const std::string mtlName = fileNameOf(m_mtlPath);
    m_objTemporary = support::open_temporary_beside(m_obj, m_objPath.ToNarrow());
    if (m_objTemporary.empty())
    {
        LogError(kObjOpenError, m_objPath, support::error_text(m_obj.error()));
        return false;
    }
    m_mtlTemporary = support::open_temporary_beside(m_mtl, m_mtlPath.ToNarrow());
    if (m_mtlTemporary.empty())
    {
        // The error is read before DiscardFiles abandons the stream. The OBJ temporary already
        // exists at this point and has to be removed too.
        LogError(kMtlOpenError, m_mtlPath, support::error_text(m_mtl.error()));
        DiscardFiles();
        return false;
    }
    std::string& out = m_obj.buffer();
    out.append("# Generated By Quorin Studio").append(kLineEnd);
    out.append("mtllib ");
    appendPath(out, CQuorinString(mtlName.c_str()), false);
    out.append(kLineEnd);
    return true;
}

bool CQuorinObjWriter::FinishFiles()
{
    // Each file is closed in a statement of its own, so that the second is closed even when the
    // first fails. If both fail, the OBJ file is the one reported.
    const bool objWritten = m_obj.close();
    const bool mtlWritten = m_mtl.close();
    if (!objWritten || !mtlWritten)
    {
        const int reason = objWritten ? m_mtl.error() : m_obj.error();
        LogError(kWriteError, objWritten ? m_mtlPath : m_objPath, support::error_text(reason));
        DiscardFiles();
        return false;
    }
    // The MTL file goes first, so that an OBJ file is never seen without the library it names;
    // either both take their places or neither does.
    std::vector<support::Placement> placements = {{m_mtlTemporary, m_mtlPath.ToNarrow()},
                                                  {m_objTemporary, m_objPath.ToNarrow()}};
    // Companions are added after the two main files. The error report below relies on this order:
    // index 0 is the MTL file, 1 the OBJ file, and 2 or more a companion.
    placements.insert(placements.end(), m_companions.begin(), m_companions.end());
    int reason = 0;
    std::size_t failed = 0;
    const bool placed = support::put_in_place(placements, &reason, &failed);
    // The names are forgotten whatever the outcome, so that a later DiscardFiles or the destructor
    // no longer acts on them. The messages below use the copies in placements.
    m_objTemporary.clear();
    m_mtlTemporary.clear();
    m_companions.clear();
    if (!placed)
    {
        if (failed < 2)
            LogError(failed == 0 ? kMtlOpenError : kObjOpenError,
                     failed == 0 ? m_mtlPath : m_objPath, support::error_text(reason));
        else
            LogError(kWriteError, CQuorinString(placements[failed].target.c_str()),
                     support::error_text(reason));
        return false;
    }
    return true;
}

void CQuorinObjWriter::DiscardFiles()
{
    // This can run twice for one write: OpenFiles calls it when the MTL file cannot be opened, and
    // Write calls it again on the false result. Clearing the names and companions keeps the second
    // run from acting on the same files. Both streams are abandoned before their files are
    // removed.
    m_obj.abandon();
    m_mtl.abandon();
    for (std::string* temporary : {&m_objTemporary, &m_mtlTemporary})
    {
        support::remove_temporary(*temporary);
        temporary->clear();
    }
    for (const support::Placement& companion : m_companions)
        support::remove_temporary(companion.temporary);
    m_companions.clear();
}

void CQuorinObjWriter::Warn(const std::string& text) const
{
    // A reporter replaces both other outputs. Without one the text goes to the standard error
    // stream and also to the error log, whereas LogError uses the log alone.
    if (m_warningReporter)
    {
        m_warningReporter(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    quorin::AppendToErrorLog(m_objPath, text);
}

void CQuorinObjWriter::LeaveOutUnwritableObjects(const CQuorinCollectedTables& tables,
                                                 const quorin::ObjBodyLines& body)
{
    // Sets one flag per object, in table order, and wipes those of an earlier write.
    m_leftOut.assign(static_cast<std::size_t>(tables.GetObjectsCount()), false);
    for (int i = 0; i < tables.GetObjectsCount(); ++i)
    {
        // The check gives a single kind of problem, so an object gets one warning even if both its
        // positions and its texture coordinates are bad.
        const quorin::ObjUnwritableNumbers found = body.FindUnwritableNumbers(i);
        if (found == quorin::ObjUnwritableNumbers::None)
            continue;
        m_leftOut[static_cast<std::size_t>(i)] = true;
        const std::string name = objectName(*tables.GetObjects()[static_cast<std::size_t>(i)]);
        Warn("the object \"" + name + "\" is left out of \"" + m_objPath.ToNarrow() + "\": " +
             (found == quorin::ObjUnwritableNumbers::Positions
                  ? "a position of it, placed in the scene, is not a finite number"
                  : "a texture coordinate of it is not a finite number"));
    }
}

void CQuorinObjWriter::LogError(const std::string& text, const CQuorinString& path,
                                const char* reason) const
{
    // Gives messages of the form: couldn't write: "part.obj": reason.
    LogError(text + ": \"" + path.ToNarrow() + "\": " + reason);
}

void CQuorinObjWriter::LogError(const std::string& text) const
{
    // The log is chosen by the OBJ path even when the message concerns the MTL file or a
    // companion.
    if (m_errorReporter)
        m_errorReporter(text);
    else
        quorin::AppendToErrorLog(m_objPath, text);
}

CQuorinString CQuorinObjWriter::GetMaterialName(const CQuorinMaterial* material) const
{
    if (!material)
        return CQuorinString();
    CQuorinString unique = GetUniqueMaterialName(material);
    // Both the newmtl and the usemtl lines take their names from here. They have to agree, or
    // faces would refer to a material the library does not define.
    return unique.IsEmpty() ? material->GetReferenceName() : unique;
}

void CQuorinObjWriter::WriteMaterials(const CQuorinCollectedTables& tables)
{
    const bool rhino = m_setting == EQuorinObjWriterSetting::Rhino;
    // What a number that cannot be written stands in for: that of a fresh material.
    const CQuorinBasicGeneralMaterial fresh;
    for (const CQuorinMaterial* material : tables.GetMaterials())
    {
        if (!material)
            continue;
        std::string& out = m_mtl.buffer();
        out.append(kLineEnd).append("newmtl ");
        appendName(out, GetMaterialName(material));
        out.append(kLineEnd);
        // A basic material of another kind gets its newmtl line and nothing more.
        if (const CQuorinBasicGeneralMaterial* general = material->GetGeneralMaterial())
        {
            bool replaced = false;
            appendColor(out, "Kd ", general->GetDiffuseColor(), fresh.GetDiffuseColor(), replaced);
            appendColor(out, "Ka ", general->GetAmbientColor(), fresh.GetAmbientColor(), replaced);
            appendColor(out, "Ks ", general->GetSpecularColor(), fresh.GetSpecularColor(),
                        replaced);
            appendNumbers(out, "d ", {writable(general->GetAlpha(), fresh.GetAlpha(), replaced)});
            // One warning covers the whole material, however many of its values were replaced. A
            // material without a name is reported under the name written to the file.
            if (replaced)
            {
                const CQuorinString name =
                    material->GetName().IsEmpty() ? GetMaterialName(material) : material->GetName();
                Warn("the material \"" + printable(name) + "\" of \"" + m_mtlPath.ToNarrow() +
                     "\" holds a colour or alpha that is not a finite number; that of a fresh "
                     "material is written in its place");
            }
            // Only the texture in slot 0 is written.
            const CQuorinTexture& texture = general->GetTexture(0);
            // A texture line without a file would name no image, so no setting writes one.
            if (texture.HasFilename())
            {
                if (rhino)
                {
                    // The name as stored (the reader has completed a relative one). The scene
                    // core keeps texture names with '\' separators, which no renderer here can
                    // open: every setting writes '/'.
                    out.append("map_kd ");
                    appendPath(out, texture.GetFilename(), true);
                }
                else
                {
                    out.append("map_Kd ");
                    appendPath(out, texture.GetFullPath(), true);
                }
                out.append(kLineEnd);
            }
        }
        // Flushing after each material keeps the buffer from growing to the size of the whole
        // library.
        m_mtl.flush();
    }
}

void CQuorinObjWriter::WriteVertices(const CQuorinCollectedTables& tables,
                                     quorin::ObjBodyLines& body) const
{
    // OBJ numbers its vertex lines through the whole file, so objects must be added in the same
    // order in which WriteFaces advances its offsets. The same holds for normals and texture
    // coordinates.
    for (int i = 0; i < tables.GetObjectsCount(); ++i)
        if (tables.GetVerticiesTables()[i] && !m_leftOut[static_cast<std::size_t>(i)])
            body.AddVertices(i);
}

void CQuorinObjWriter::WriteNormals(const CQuorinCollectedTables& tables,
                                    quorin::ObjBodyLines& body) const
{
    for (int i = 0; i < tables.GetObjectsCount(); ++i)
        if (tables.GetVerticiesNormalsTables()[i] && !m_leftOut[static_cast<std::size_t>(i)])
            body.AddNormals(i);
}

void CQuorinObjWriter::WriteTextureCoordinates(const CQuorinCollectedTables& tables,
                                               quorin::ObjBodyLines& body) const
{
    for (int i = 0; i < tables.GetObjectsCount(); ++i)
        if (tables.GetTextureCoordinatesTables()[i] && !m_leftOut[static_cast<std::size_t>(i)])
            body.AddTextureCoordinates(i);
}

void CQuorinObjWriter::WriteFaces(const CQuorinCollectedTables& tables,
                                  quorin::ObjBodyLines& body) const
{
    const std::vector<int> vertexCounts = tables.GetTableSizes(eQuorinTypeVerticiesTable);
    const std::vector<int> normalCounts = tables.GetTableSizes(eQuorinTypeVerticiesNormalsTable);
    const std::vector<int> textureCounts = tables.GetTableSizes(eQuorinTypeTextureCoordinatesTable);
    // The offsets carry over from object to object. After a first object with 8 vertices
    // vertexOffset has grown by 8, and the next object's first vertex is number 9 in the file, as
    // OBJ counts from 1.
    quorin::ObjFaceNumbering numbering;
    for (int i = 0; i < tables.GetObjectsCount(); ++i)
    {
        // An object left out has no lines, so it takes no indices either.
        if (m_leftOut[static_cast<std::size_t>(i)])
            continue;
        // Without positions of its own an object's indices would point at other objects'.
        if (tables.GetPolygonsTables()[i] && tables.GetVerticiesTables()[i])
        {
            const CQuorinMaterial* material = tables.GetMaterials()[tables.GetMaterialIndices()[i]];
            std::string header;
            header.append(kLineEnd).append("usemtl ");
            appendName(header, GetMaterialName(material));
            header.append(kLineEnd);
            // Texture coordinates are used only when there is exactly one per vertex: 24 for 24
            // vertices are referred to, 20 are not. Their lines are written either way, which is
            // why textureOffset grows regardless.
            numbering.textured = textureCounts[i] != 0 && textureCounts[i] == vertexCounts[i];
            numbering.withNormals = normalCounts[i] != 0;
            body.AddFaces(i, std::move(header), numbering);
        }
        // The offsets also advance for an object without polygons, because its vertex, normal and
        // texture lines are still in the file and count for the objects after it.
        numbering.vertexOffset += static_cast<unsigned>(vertexCounts[i]);
        numbering.normalOffset += static_cast<unsigned>(normalCounts[i]);
        numbering.textureOffset += static_cast<unsigned>(textureCounts[i]);
    }
}
