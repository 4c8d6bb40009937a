#include "core/QuorinObjWriter.h"

#include "core/QuorinObjWriterLines.h"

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
#include <cstdint>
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
    return c < 0x20 || c == 0x7f;
}

// Names are one byte per character. A character beyond that range becomes '?', and a control
// character '_', so that no name can end a line of the file early.
void appendName(std::string& out, const CQuorinString& name)
{
    for (wchar_t wc : name.GetStdWString())
    {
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

void appendColor(std::string& out, std::string_view keyword, const CQuorinColor& color)
{
    appendNumbers(out, keyword,
                  {color.GetRed(), color.GetGreen(), color.GetBlue(), color.GetAlpha()});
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
    SetOutputPaths(path);
    try
    {
        const CQuorinMatrix rootMatrix = root ? root->GetMatrix() : CQuorinMatrix();
        document->UpdateNormals(false);
        if (path.IsEmpty() || !OpenFiles())
        {
            DiscardFiles();
            return false;
        }

        CQuorinCollectedTables tables;
        document->CollectTables(rootMatrix, tables);
        m_materialNames.clear();
        m_nameUseCounts.clear();
        if (m_setting == EQuorinObjWriterSetting::SolidWorks)
            MakeMaterialNames(tables);

        WriteMaterials(tables);
        quorin::ObjBodyLines body(tables);
        WriteVertices(tables, body);
        WriteNormals(tables, body);
        WriteTextureCoordinates(tables, body);
        WriteFaces(tables, body);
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
    if (m_objPath.GetExtension().IsEmpty())
        m_objPath.SetExtension(CQuorinString(L"obj"));
    m_mtlPath = m_objPath;
    m_mtlPath.SetExtension(CQuorinString(L"mtl"));
}

bool CQuorinObjWriter::OpenFiles()
{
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
    placements.insert(placements.end(), m_companions.begin(), m_companions.end());
    int reason = 0;
    std::size_t failed = 0;
    const bool placed = support::put_in_place(placements, &reason, &failed);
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

void CQuorinObjWriter::LogError(const std::string& text, const CQuorinString& path,
                                const char* reason) const
{
    LogError(text + ": \"" + path.ToNarrow() + "\": " + reason);
}

void CQuorinObjWriter::LogError(const std::string& text) const
{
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
    return unique.IsEmpty() ? material->GetReferenceName() : unique;
}

void CQuorinObjWriter::WriteMaterials(const CQuorinCollectedTables& tables)
{
    const bool rhino = m_setting == EQuorinObjWriterSetting::Rhino;
    for (const CQuorinMaterial* material : tables.GetMaterials())
    {
        if (!material)
            continue;
        std::string& out = m_mtl.buffer();
        out.append(kLineEnd).append("newmtl ");
        appendName(out, GetMaterialName(material));
        out.append(kLineEnd);
        if (const CQuorinBasicGeneralMaterial* general = material->GetGeneralMaterial())
        {
            appendColor(out, "Kd ", general->GetDiffuseColor());
            appendColor(out, "Ka ", general->GetAmbientColor());
            appendColor(out, "Ks ", general->GetSpecularColor());
            appendNumbers(out, "d ", {general->GetAlpha()});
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
        m_mtl.flush();
    }
}

void CQuorinObjWriter::WriteVertices(const CQuorinCollectedTables& tables,
                                     quorin::ObjBodyLines& body) const
{
    for (int i = 0; i < tables.GetObjectsCount(); ++i)
        if (tables.GetVerticiesTables()[i])
            body.AddVertices(i);
}

void CQuorinObjWriter::WriteNormals(const CQuorinCollectedTables& tables,
                                    quorin::ObjBodyLines& body) const
{
    for (int i = 0; i < tables.GetObjectsCount(); ++i)
        if (tables.GetVerticiesNormalsTables()[i])
            body.AddNormals(i);
}

void CQuorinObjWriter::WriteTextureCoordinates(const CQuorinCollectedTables& tables,
                                               quorin::ObjBodyLines& body) const
{
    for (int i = 0; i < tables.GetObjectsCount(); ++i)
        if (tables.GetTextureCoordinatesTables()[i])
            body.AddTextureCoordinates(i);
}

void CQuorinObjWriter::WriteFaces(const CQuorinCollectedTables& tables,
                                  quorin::ObjBodyLines& body) const
{
    const std::vector<int> vertexCounts = tables.GetTableSizes(eQuorinTypeVerticiesTable);
    const std::vector<int> normalCounts = tables.GetTableSizes(eQuorinTypeVerticiesNormalsTable);
    const std::vector<int> textureCounts = tables.GetTableSizes(eQuorinTypeTextureCoordinatesTable);
    quorin::ObjFaceNumbering numbering;
    for (int i = 0; i < tables.GetObjectsCount(); ++i)
    {
        // Without positions of its own an object's indices would point at other objects'.
        if (tables.GetPolygonsTables()[i] && tables.GetVerticiesTables()[i])
        {
            const CQuorinMaterial* material = tables.GetMaterials()[tables.GetMaterialIndices()[i]];
            std::string header;
            header.append(kLineEnd).append("usemtl ");
            appendName(header, GetMaterialName(material));
            header.append(kLineEnd);
            numbering.textured = textureCounts[i] != 0 && textureCounts[i] == vertexCounts[i];
            numbering.withNormals = normalCounts[i] != 0;
            body.AddFaces(i, std::move(header), numbering);
        }
        numbering.vertexOffset += static_cast<unsigned>(vertexCounts[i]);
        numbering.normalOffset += static_cast<unsigned>(normalCounts[i]);
        numbering.textureOffset += static_cast<unsigned>(textureCounts[i]);
    }
}
