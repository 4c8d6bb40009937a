#include "core/QuorinObjWriter.h"

#include "core/Quorin3DVectorsTable.h"
#include "core/Quorin3DVertex.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinCollectedTables.h"
#include "core/QuorinDocument.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinPolygon.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "support/NumberText.h"
#include "support/TextConversion.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <span>
#include <unistd.h>

namespace
{

constexpr std::string_view kLineEnd = "\r\n";
constexpr const char* kObjOpenError = "couldn't open The Supplied .obj File for writing";
constexpr const char* kMtlOpenError = "couldn't open The .mtl File for writing";
constexpr const char* kSameFileError =
    "couldn't open The Supplied .obj File for writing: it is named like its .mtl File";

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

void appendIndex(std::string& out, unsigned value)
{
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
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

void appendVector(std::string& out, std::string_view keyword, const CQuorin3DVertex& v)
{
    appendNumbers(out, keyword, {v.GetX(), v.GetY(), v.GetZ()});
}

CQuorinString objPathFor(const CQuorinString& path)
{
    CQuorinString obj = path;
    if (obj.GetExtension().IsEmpty())
        obj.SetExtension(CQuorinString(L"obj"));
    return obj;
}

// Where a vertex index sits in an object's sorted list of used indices. Lists that cover a
// whole range (the usual case) are answered without a search.
class UsedIndexLookup
{
public:
    explicit UsedIndexLookup(const std::vector<int>& used)
        : m_used(used),
          m_dense(!used.empty() &&
                  static_cast<std::size_t>(used.back()) - used.front() + 1 == used.size())
    {
    }
    unsigned PositionOf(int index) const
    {
        if (m_dense)
            return static_cast<unsigned>(index - m_used.front());
        return static_cast<unsigned>(std::lower_bound(m_used.begin(), m_used.end(), index) -
                                     m_used.begin());
    }

private:
    const std::vector<int>& m_used;
    bool m_dense;
};

} // namespace

CQuorinObjWriter::CQuorinObjWriter(EQuorinObjWriterSetting setting) : m_setting(setting) {}

CQuorinObjWriter::~CQuorinObjWriter() = default;

bool CQuorinObjWriter::Write(CQuorinDocument* document, CQuorinString path,
                             const CQuorinTransform* root)
{
    if (!document)
        return false;
    m_outputPath = path;
    m_objPath = objPathFor(path);
    try
    {
        const CQuorinMatrix rootMatrix = root ? root->GetMatrix() : CQuorinMatrix();
        document->UpdateNormals(false);
        if (!OpenFiles(path))
            return false;

        CQuorinCollectedTables tables;
        document->CollectTables(rootMatrix, tables);
        m_materialNames.clear();
        m_nameUseCounts.clear();
        if (m_setting == EQuorinObjWriterSetting::SolidWorks)
            MakeMaterialNames(tables);

        WriteMaterials(tables);
        WriteVertices(tables);
        WriteNormals(tables);
        WriteTextureCoordinates(tables);
        WriteFaces(tables);
        return CloseFiles();
    }
    catch (const std::exception& error)
    {
        CloseFiles();
        LogError(error.what());
        return false;
    }
}

bool CQuorinObjWriter::OpenFiles(const CQuorinString& path)
{
    m_outputPath = path;
    if (path.IsEmpty())
        return false;
    m_objPath = objPathFor(path);
    CQuorinString mtlPath = m_objPath;
    mtlPath.SetExtension(CQuorinString(L"mtl"));
    CQuorinString mtlName = mtlPath;
    mtlName.RemoveFolder();

    if (mtlPath == m_objPath)
    {
        LogError(kSameFileError);
        return false;
    }
    if (!m_obj.Open(m_objPath.ToNarrow()))
    {
        LogError(kObjOpenError);
        return false;
    }
    if (!m_mtl.Open(mtlPath.ToNarrow()))
    {
        LogError(kMtlOpenError);
        return false;
    }
    std::string& out = m_obj.Buffer();
    out.append("# Generated By Quorin Studio").append(kLineEnd);
    out.append("mtllib ");
    appendPath(out, mtlName, false);
    out.append(kLineEnd);
    return true;
}

bool CQuorinObjWriter::CloseFiles()
{
    const bool objOk = m_obj.Close();
    const bool mtlOk = m_mtl.Close();
    return objOk && mtlOk;
}

void CQuorinObjWriter::LogError(const std::string& text) const
{
    const CQuorinString folder = m_objPath.GetFolder();
    const CQuorinString beside = folder + CQuorinString(L"error_log.txt");
    // Rewritten as a whole, so no tail of an older, longer message survives.
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    int fd = ::open(beside.ToNarrow(), flags, 0666);
    if (fd < 0 && !folder.IsEmpty())
        fd = ::open("error_log.txt", flags, 0666);
    if (fd < 0)
        return;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0)
    {
        const ssize_t written = ::write(fd, data, left);
        if (written <= 0)
            break;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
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
        std::string& out = m_mtl.Buffer();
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
                    out.append("map_kd ");
                    appendPath(out, texture.GetFilename(), false);
                }
                else
                {
                    out.append("map_Kd ");
                    appendPath(
                        out, m_completeTexturePaths ? texture.GetFullPath() : texture.GetFilename(),
                        true);
                }
                out.append(kLineEnd);
            }
        }
        m_mtl.Flush();
    }
}

namespace
{

// Calls write(table, world matrix, whether it is the identity, index) for every used index of
// every object that has a table in the list, in object order.
template <class Table, class Write>
void forEachUsedIndex(const CQuorinCollectedTables& tables, const std::vector<Table*>& list,
                      Write write)
{
    for (int i = 0; i < tables.GetObjectsCount(); ++i)
    {
        const Table* table = list[static_cast<std::size_t>(i)];
        if (!table)
            continue;
        const CQuorinMatrix& world = tables.GetWorldMatrices()[static_cast<std::size_t>(i)];
        const bool identity = world.IsIdentity();
        for (int index : tables.GetUsedVertexIndices()[static_cast<std::size_t>(i)])
            write(*table, world, identity, index);
    }
}

} // namespace

void CQuorinObjWriter::WriteVertices(const CQuorinCollectedTables& tables)
{
    forEachUsedIndex(tables, tables.GetVerticiesTables(),
                     [this](const CQuorinVerticiesTable& vertices, const CQuorinMatrix& world,
                            bool identity, int index)
                     {
                         CQuorin3DVertex vertex = *vertices.GetVectorConst(index);
                         if (!identity)
                             vertex.Transform(world);
                         appendVector(m_obj.Buffer(), "v ", vertex);
                         m_obj.Commit();
                     });
}

void CQuorinObjWriter::WriteNormals(const CQuorinCollectedTables& tables)
{
    // Normals follow the transpose of the inverse; it is made once per placement.
    const CQuorinMatrix* lastWorld = nullptr;
    CQuorinMatrix normalMatrix;
    forEachUsedIndex(tables, tables.GetVerticiesNormalsTables(),
                     [&](const CQuorinVerticiesNormalsTable& normals, const CQuorinMatrix& world,
                         bool identity, int index)
                     {
                         if (!identity && &world != lastWorld)
                         {
                             lastWorld = &world;
                             normalMatrix = world.GetInverse().GetTransposed();
                         }
                         CQuorin3DVertex normal = *normals.GetVectorConst(index);
                         if (!identity)
                         {
                             normal.Transform(normalMatrix);
                             normal.Normalize();
                         }
                         appendVector(m_obj.Buffer(), "vn ", normal);
                         m_obj.Commit();
                     });
}

void CQuorinObjWriter::WriteTextureCoordinates(const CQuorinCollectedTables& tables)
{
    forEachUsedIndex(tables, tables.GetTextureCoordinatesTables(),
                     [this](const CQuorinTextureCoordinatesTable& coordinates, const CQuorinMatrix&,
                            bool, int index)
                     {
                         const CQuorinTextureCoordinate& pair = coordinates.GetCoordinate(index);
                         appendNumbers(m_obj.Buffer(), "vt ", {pair.u, pair.v});
                         m_obj.Commit();
                     });
}

struct CQuorinObjWriter::FaceNumbering
{
    UsedIndexLookup lookup;
    unsigned vertexOffset;
    unsigned normalOffset;
    unsigned textureOffset;
    bool textured;
    bool withNormals;
};

void CQuorinObjWriter::WriteFaces(const CQuorinCollectedTables& tables)
{
    const std::vector<int> vertexCounts = tables.GetTableSizes(eQuorinTypeVerticiesTable);
    const std::vector<int> normalCounts = tables.GetTableSizes(eQuorinTypeVerticiesNormalsTable);
    const std::vector<int> textureCounts = tables.GetTableSizes(eQuorinTypeTextureCoordinatesTable);
    unsigned vertexOffset = 0;
    unsigned normalOffset = 0;
    unsigned textureOffset = 0;
    for (int i = 0; i < tables.GetObjectsCount(); ++i)
    {
        const CQuorinPolygonsTable* polygons = tables.GetPolygonsTables()[i];
        const CQuorinVerticiesTable* vertices = tables.GetVerticiesTables()[i];
        // Without positions of its own an object's indices would point at other objects'.
        if (polygons && vertices)
        {
            const CQuorinVerticiesNormalsTable* normals = tables.GetVerticiesNormalsTables()[i];
            const CQuorinMaterial* material = tables.GetMaterials()[tables.GetMaterialIndices()[i]];
            std::string& out = m_obj.Buffer();
            out.append(kLineEnd).append("usemtl ");
            appendName(out, GetMaterialName(material));
            out.append(kLineEnd);

            const FaceNumbering numbering{UsedIndexLookup(tables.GetUsedVertexIndices()[i]),
                                          vertexOffset,
                                          normalOffset,
                                          textureOffset,
                                          textureCounts[i] != 0 &&
                                              textureCounts[i] == vertexCounts[i],
                                          normalCounts[i] != 0};
            const int count = polygons->GetPolygonsCount();
            for (int p = 0; p < count; ++p)
            {
                const CQuorinPolygon* polygon = polygons->GetPolygonConst(p);
                WriteFace(*polygon, CQuorinPolygon::IsFacingNormals(vertices, polygon, normals),
                          numbering);
            }
        }
        vertexOffset += static_cast<unsigned>(vertexCounts[i]);
        normalOffset += static_cast<unsigned>(normalCounts[i]);
        textureOffset += static_cast<unsigned>(textureCounts[i]);
    }
}

void CQuorinObjWriter::WriteFace(const CQuorinPolygon& polygon, bool facing,
                                 const FaceNumbering& numbering)
{
    const std::span<const int> corners = polygon.GetIndices();
    std::string& line = m_obj.Buffer();
    line.append("f ");
    for (std::size_t c = 0; c < corners.size(); ++c)
    {
        const int index = facing ? corners[c] : corners[corners.size() - 1 - c];
        const unsigned g = numbering.lookup.PositionOf(index) + 1;
        appendIndex(line, numbering.vertexOffset + g);
        if (numbering.textured)
        {
            line.push_back('/');
            appendIndex(line, numbering.textureOffset + g);
        }
        if (numbering.withNormals)
        {
            line.append(numbering.textured ? "/" : "//");
            appendIndex(line, numbering.normalOffset + g);
        }
        line.push_back(' ');
    }
    line.append(kLineEnd);
    m_obj.Commit();
}
