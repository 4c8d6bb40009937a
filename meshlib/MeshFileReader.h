#pragma once
// Reading the binary triangle-mesh file ("kyvT") into a trimesh_file.
#include <cstddef>

class trimesh_file;
struct kyvFile;

namespace kyvgeo
{

// Where the reader's bytes come from. read() delivers all n bytes or fails.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual bool read(void* buffer, size_t n) = 0;
};

class KyvFileSource : public ByteSource
{
public:
    explicit KyvFileSource(kyvFile* file) : m_file(file) {}
    bool read(void* buffer, size_t n) override;

private:
    kyvFile* m_file;
};

class MemorySource : public ByteSource
{
public:
    MemorySource(const unsigned char* data, size_t size) : m_data(data), m_left(size) {}
    bool read(void* buffer, size_t n) override;

private:
    const unsigned char* m_data;
    size_t m_left;
};

// Reads a whole mesh file; `name` is used in messages. Returns 1 on success; 0 or a
// negative value on failure, in which case `out` holds nothing.
int read_kyv_mesh(ByteSource& source, const char* name, trimesh_file& out);

} // namespace kyvgeo
