#pragma once
// The body of an OBJ file, its v, vn, vt and f lines, which hold almost all of its bytes. The
// lines are cut into blocks of a few thousand that are formatted independently, on several
// threads where the machine has them, and handed to the file strictly in order, so the bytes
// are the same whatever the number of threads. At most two blocks per thread are held at
// once, whatever the size of the model.
#include "core/QuorinMatrix.h"

#include <string>
#include <vector>

class CQuorinCollectedTables;

namespace support
{
class BufferedOutputFile;
}

namespace quorin
{

// How the corners of one object's faces become file-wide indices: the corner's position in
// the object's used-vertex list, plus one, plus the lines of the kind written before it.
struct ObjFaceNumbering
{
    unsigned vertexOffset = 0;
    unsigned normalOffset = 0;
    unsigned textureOffset = 0;
    // v/t/n when true, else v//n.
    bool textured = false;
    bool withNormals = false;
};

// Numbers of an object that no OBJ line can hold (an infinity or a NaN).
enum class ObjUnwritableNumbers
{
    None,
    // A position once placed in the scene.
    Positions,
    TextureCoordinates,
};

class ObjBodyLines
{
public:
    explicit ObjBodyLines(const CQuorinCollectedTables& tables);

    // Whether the object's positions (placed as its lines place them) and texture coordinates
    // can all be written; the first kind that cannot. One pass over the object's numbers,
    // placing them only where its placement could take a number past the doubles.
    ObjUnwritableNumbers FindUnwritableNumbers(int object) const;

    // Lines of one collected object, appended in file order.
    // "v x y z" for every used vertex, placed by the object's world matrix.
    void AddVertices(int object);
    // "vn x y z" for every used vertex, turned by the inverse transpose of the world matrix.
    void AddNormals(int object);
    // "vt u v" for every used vertex.
    void AddTextureCoordinates(int object);
    // The header ("usemtl" and its line ends), then "f" for every polygon, reversed where the
    // polygon does not face its normals.
    void AddFaces(int object, std::string header, const ObjFaceNumbering& numbering);

    // Formats every line and writes it to the file, on threadCount threads: the calling one,
    // which writes, and threadCount - 1 that format (none for 1: the calling thread does
    // both). Stops early once the file has failed; an exception of a formatting
    // thread comes out here, after every thread has ended.
    void WriteTo(support::BufferedOutputFile& file, int threadCount) const;

    // The processors this process may run on: the default thread count.
    static int AvailableThreads();

private:
    enum class Kind
    {
        Vertices,
        Normals,
        TextureCoordinates,
        Faces,
    };
    // One object's lines of one kind. Faces count their header as line 0.
    struct Run
    {
        Kind kind;
        int object;
        std::size_t lines;
        CQuorinMatrix normalMatrix;
        std::string header;
        ObjFaceNumbering numbering;
    };
    // A stretch of lines that may cross runs: the unit of work of one thread.
    struct Block
    {
        std::size_t run;
        std::size_t firstLine;
        std::size_t lines;
    };
    class Text;
    class NumberTexts;

    void AddRun(Run run);
    std::vector<Block> CutBlocks() const;
    void Format(const Block& block, std::string& text, NumberTexts& numbers) const;
    void FormatRun(const Run& run, std::size_t first, std::size_t count, Text& text,
                   NumberTexts& numbers) const;
    // The blocks formatted on formatterCount threads while this one writes; false, with
    // nothing written, when no thread could be started.
    bool WriteInOrder(support::BufferedOutputFile& file, const std::vector<Block>& blocks,
                      int formatterCount) const;

    const CQuorinCollectedTables& m_tables;
    std::vector<Run> m_runs;
};

} // namespace quorin
