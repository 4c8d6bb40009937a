#pragma once
// The object interfaces of the SketchUp reader library, as the converter calls them. Every
// interface is a reference-counted object whose first three methods are query interface, add
// reference and release; a method's position in its interface is fixed, so positions the
// converter does not call are held by reserved methods. No interface has a virtual destructor:
// it would take slots. Both sides of the library boundary include this header.
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace skp
{

using Result = std::int32_t;

constexpr Result kOk = 0;
constexpr Result kFalse = 1;
constexpr Result kNotImplemented = static_cast<Result>(0x80004001u);
constexpr Result kNoInterface = static_cast<Result>(0x80004002u);
constexpr Result kInvalidPointer = static_cast<Result>(0x80004003u);
constexpr Result kFail = static_cast<Result>(0x80004005u);
constexpr Result kOutOfMemory = static_cast<Result>(0x8007000Eu);
constexpr Result kInvalidArgument = static_cast<Result>(0x80070057u);

constexpr bool Failed(Result result)
{
    return result < 0;
}

struct InterfaceId
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    friend bool operator==(const InterfaceId& a, const InterfaceId& b)
    {
        return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
               std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
    }
};

// System text: UTF-16 code units preceded by their byte count (32 bits) and followed by a
// terminating zero; the pointer points at the first unit. Both sides allocate and free it with
// this one pair, so a string may be freed by the side that did not make it.
using SystemText = char16_t*;

inline SystemText AllocSystemText(const char16_t* units, std::uint32_t count)
{
    if (count > (UINT32_MAX - 8) / 2)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(4 + 2 * std::size_t(count) + 2));
    if (!block)
        return nullptr;
    const std::uint32_t bytes = count * 2;
    std::memcpy(block, &bytes, 4);
    auto* text = reinterpret_cast<char16_t*>(block + 4);
    if (count)
        std::memcpy(text, units, 2 * std::size_t(count));
    text[count] = 0;
    return text;
}

inline std::uint32_t SystemTextLength(const char16_t* text)
{
    if (!text)
        return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - 4, 4);
    return bytes / 2;
}

inline void FreeSystemText(SystemText text)
{
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - 4);
}

#define SKP_RESERVED(n)                                                                            \
    virtual Result Reserved##n()                                                                   \
    {                                                                                              \
        return kNotImplemented;                                                                    \
    }

class SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual Result QueryInterface(const InterfaceId& id, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~SketchUpUnknown() = default;
};

class SketchUpPoint3d : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x797A86D9, 0x8EC2, 0x4064, {0xBE, 0x94, 0xD4, 0xF5, 0x89, 0xFC, 0x1A, 0x53}};
    SKP_RESERVED(3)
    virtual Result GetX(double* value) = 0;
    virtual Result GetY(double* value) = 0;
    virtual Result GetZ(double* value) = 0;

protected:
    ~SketchUpPoint3d() = default;
};

class SketchUpVector3d : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x1D2F07F1, 0x6BC9, 0x44E8, {0xA2, 0x28, 0x48, 0x9E, 0x0C, 0x63, 0x93, 0xA0}};
    SKP_RESERVED(3)
    virtual Result GetX(double* value) = 0;
    virtual Result GetY(double* value) = 0;
    virtual Result GetZ(double* value) = 0;

protected:
    ~SketchUpVector3d() = default;
};

class SketchUpTransform : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x0EBA7013, 0x9266, 0x4F35, {0x90, 0x56, 0xB3, 0x18, 0x70, 0x00, 0x97, 0x3B}};
    // Fills 16 doubles.
    virtual Result GetData(double* values) = 0;

protected:
    ~SketchUpTransform() = default;
};

class SketchUpCamera : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x62DFE658, 0xE514, 0x4797, {0xAD, 0xBC, 0xFA, 0x7A, 0x0A, 0x2A, 0x22, 0xAB}};
    SKP_RESERVED(3)
    SKP_RESERVED(4)
    SKP_RESERVED(5)
    SKP_RESERVED(6)
    SKP_RESERVED(7)
    virtual Result GetEye(SketchUpPoint3d** eye) = 0;
    // The viewing direction.
    virtual Result GetTarget(SketchUpVector3d** direction) = 0;
    virtual Result GetUp(SketchUpVector3d** up) = 0;
    SKP_RESERVED(11)
    SKP_RESERVED(12)
    SKP_RESERVED(13)
    SKP_RESERVED(14)
    SKP_RESERVED(15)
    virtual Result GetFieldOfView(double* degrees) = 0;

protected:
    ~SketchUpCamera() = default;
};

class SketchUpMaterial : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0xE405969E, 0x3C7C, 0x4E74, {0xB7, 0x3C, 0x5E, 0xA2, 0x78, 0xE9, 0xEB, 0x71}};
    virtual Result GetName(SystemText* name) = 0;
    virtual Result HasColor(bool* has) = 0;
    virtual Result HasTexture(bool* has) = 0;
    // Byte 0 red, byte 1 green, byte 2 blue.
    virtual Result GetColor(std::uint32_t* color) = 0;
    SKP_RESERVED(7)
    virtual Result GetOpacity(double* opacity) = 0;
    virtual Result HasOpacity(bool* has) = 0;

protected:
    ~SketchUpMaterial() = default;
};

class SketchUpDrawingElement : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x85195406, 0x7341, 0x443C, {0xAF, 0xCD, 0x39, 0x5E, 0xF3, 0x09, 0x54, 0xF6}};
    virtual Result IsVisible(bool* visible) = 0;
    SKP_RESERVED(4)
    virtual Result HasMaterial(bool* has) = 0;
    virtual Result GetMaterial(SketchUpMaterial** material) = 0;

protected:
    ~SketchUpDrawingElement() = default;
};

class SketchUpEntityList : public SketchUpUnknown
{
public:
    virtual Result GetCount(int* count) = 0;
    // Index from 0.
    virtual Result GetItem(int index, SketchUpUnknown** element) = 0;

protected:
    ~SketchUpEntityList() = default;
};

class SketchUpEntities : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x16BB046B, 0x9742, 0x4670, {0x81, 0xC0, 0x77, 0xC0, 0x80, 0x4E, 0x29, 0x31}};
    SKP_RESERVED(3)
    SKP_RESERVED(4)
    virtual Result GetFaces(SketchUpEntityList** faces) = 0;
    SKP_RESERVED(6)
    SKP_RESERVED(7)
    SKP_RESERVED(8)
    SKP_RESERVED(9)
    SKP_RESERVED(10)
    virtual Result GetComponentInstances(SketchUpEntityList** instances) = 0;
    SKP_RESERVED(12)
    SKP_RESERVED(13)
    SKP_RESERVED(14)
    virtual Result GetGroups(SketchUpEntityList** groups) = 0;

protected:
    ~SketchUpEntities() = default;
};

class SketchUpPolygonMesh : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x54860340, 0x05E1, 0x4837, {0xAE, 0xFC, 0xBD, 0x26, 0x5F, 0x7D, 0x93, 0x75}};
    virtual Result GetPolygonCount(int* count) = 0;
    virtual Result GetPointCount(int* count) = 0;
    SKP_RESERVED(5)
    SKP_RESERVED(6)
    SKP_RESERVED(7)
    SKP_RESERVED(8)
    SKP_RESERVED(9)
    // Points, polygons and corners count from 1.
    virtual Result GetPoint(int point, SketchUpPoint3d** position) = 0;
    virtual Result GetPolygonVertexCount(int polygon, int* count) = 0;
    // A point index from 1; its sign marks a hidden edge.
    virtual Result GetPolygonVertexIndex(int polygon, int corner, int* point) = 0;
    SKP_RESERVED(13)
    virtual Result GetFrontUVQ(int point, SketchUpPoint3d** uvq) = 0;
    virtual Result GetBackUVQ(int point, SketchUpPoint3d** uvq) = 0;
    virtual Result GetNormal(int point, SketchUpVector3d** normal) = 0;

protected:
    ~SketchUpPolygonMesh() = default;
};

// The texture writer's third interface: handed to mesh and UV-mapper creation.
class SketchUpTextureWriterAux : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0xB1808685, 0xCEF0, 0x42E2, {0xAA, 0x0F, 0x8F, 0x95, 0x70, 0xC6, 0xF0, 0x9D}};

protected:
    ~SketchUpTextureWriterAux() = default;
};

// A UV mapper is only handed back to the face that made it.
class SketchUpUVMapper : public SketchUpUnknown
{
protected:
    ~SketchUpUVMapper() = default;
};

class SketchUpFace : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x02228DDC, 0x5252, 0x499A, {0xB8, 0xDA, 0xEC, 0x7F, 0x1B, 0xBA, 0x1E, 0xD8}};
    SKP_RESERVED(3)
    SKP_RESERVED(4)
    SKP_RESERVED(5)
    SKP_RESERVED(6)
    SKP_RESERVED(7)
    SKP_RESERVED(8)
    SKP_RESERVED(9)
    SKP_RESERVED(10)
    virtual Result CreateMesh(int flags, SketchUpTextureWriterAux* writer,
                              SketchUpPolygonMesh** mesh) = 0;
    // Null (with success) when the side has no material.
    virtual Result GetBackMaterial(SketchUpMaterial** material) = 0;
    virtual Result GetFrontMaterial(SketchUpMaterial** material) = 0;
    SKP_RESERVED(14)
    SKP_RESERVED(15)
    virtual Result CreateUVMapper(int frontFlag, int scaleFlag, SketchUpTextureWriterAux* writer,
                                  int textureHandle, SketchUpUVMapper** mapper) = 0;
    virtual Result CreateMeshWithUVMapper(int flags, SketchUpUVMapper* mapper,
                                          SketchUpPolygonMesh** mesh) = 0;

protected:
    ~SketchUpFace() = default;
};

class SketchUpGroup : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0xCE351997, 0xABF3, 0x434F, {0x88, 0xD9, 0xCD, 0xA0, 0x79, 0xFA, 0x68, 0x73}};
    // An object to be queried for SketchUpEntities.
    virtual Result GetEntities(SketchUpUnknown** entities) = 0;
    virtual Result GetTransform(SketchUpTransform** transform) = 0;

protected:
    ~SketchUpGroup() = default;
};

class SketchUpComponentInstance : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x92868017, 0x548A, 0x40AA, {0x84, 0x3E, 0x19, 0xF2, 0x01, 0x14, 0xD0, 0x0A}};
    SKP_RESERVED(3)
    SKP_RESERVED(4)
    virtual Result GetTransform(SketchUpTransform** transform) = 0;

protected:
    ~SketchUpComponentInstance() = default;
};

class SketchUpTextureWriter : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0xBBD2EED1, 0x8DA6, 0x4F4D, {0x8E, 0x92, 0x8A, 0x18, 0x08, 0x31, 0x04, 0xB7}};
    // Side 1 front, 0 back.
    virtual Result LoadFaceTexture(SketchUpFace* face, int side) = 0;
    SKP_RESERVED(4)
    virtual Result LoadGroupTexture(SketchUpGroup* group) = 0;
    SKP_RESERVED(6)
    virtual Result GetFaceTextureHandle(SketchUpFace* face, int side, int* handle) = 0;
    virtual Result GetGroupTextureHandle(SketchUpGroup* group, int* handle) = 0;
    SKP_RESERVED(9)
    virtual Result GetTextureFileName(int handle, SystemText* name) = 0;
    virtual Result WriteAllTextures(SystemText folder) = 0;

protected:
    ~SketchUpTextureWriter() = default;
};

class SketchUpTextureWriterEx : public SketchUpTextureWriter
{
public:
    static constexpr InterfaceId kId{
        0x5470F0F3, 0x7883, 0x4EF2, {0x88, 0x1F, 0x9C, 0xA1, 0xDA, 0x8D, 0xD0, 0xE8}};
    SKP_RESERVED(12)
    SKP_RESERVED(13)
    SKP_RESERVED(14)
    SKP_RESERVED(15)
    SKP_RESERVED(16)
    virtual Result LoadInstanceTexture(SketchUpComponentInstance* instance) = 0;
    SKP_RESERVED(18)
    virtual Result GetInstanceTextureHandle(SketchUpComponentInstance* instance, int* handle) = 0;

protected:
    ~SketchUpTextureWriterEx() = default;
};

class SketchUpModel : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0xE6E72823, 0xA815, 0x4760, {0x91, 0xA1, 0x76, 0xCE, 0xD4, 0xF4, 0xAA, 0x60}};
    SKP_RESERVED(3)
    SKP_RESERVED(4)
    SKP_RESERVED(5)
    SKP_RESERVED(6)
    SKP_RESERVED(7)
    SKP_RESERVED(8)
    SKP_RESERVED(9)
    virtual Result GetCamera(SketchUpCamera** camera) = 0;

protected:
    ~SketchUpModel() = default;
};

class SketchUpModelLoader : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0xD9B338BF, 0x6B14, 0x4813, {0xAB, 0x17, 0xDA, 0x7E, 0x7C, 0x64, 0xCA, 0xB5}};
    virtual Result OpenModel(SystemText path, SketchUpModel** model) = 0;

protected:
    ~SketchUpModelLoader() = default;
};

class SketchUpApplication : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x06E0C968, 0x19B6, 0x4973, {0x98, 0xCF, 0xE0, 0x56, 0xE6, 0xD1, 0x57, 0xAA}};
    SKP_RESERVED(3)
    SKP_RESERVED(4)
    SKP_RESERVED(5)
    SKP_RESERVED(6)
    SKP_RESERVED(7)
    SKP_RESERVED(8)
    // An object to be queried for SketchUpTextureWriterEx.
    virtual Result CreateTextureWriter(SketchUpUnknown** writer) = 0;

protected:
    ~SketchUpApplication() = default;
};

// Not one of the library's published interfaces but the stand-in's own, after the error
// objects of such libraries: a result code says only that a call failed, so an object may also
// say why in words. A caller asks the object whose call failed, right after the failure; an
// object without it (the real library's) answers kNoInterface, and the code is all there is.
class SketchUpErrorInfo : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x3E1D5A47, 0x9C20, 0x4B8E, {0xA5, 0x61, 0x2F, 0x7B, 0xC4, 0x0D, 0x93, 0xE8}};
    // Why the object's last call failed, in plain words; kFalse and no text when that call did
    // not fail or the object has nothing to say about it.
    virtual Result GetDescription(SystemText* description) = 0;

protected:
    ~SketchUpErrorInfo() = default;
};

// The stand-in's own as well: the stand-in reads each texture's image from a file of its own,
// which a caller writing files must not write over. The real library reads its images from the
// model itself and answers kNoInterface.
class SketchUpTextureImage : public SketchUpUnknown
{
public:
    static constexpr InterfaceId kId{
        0x6A2F9C14, 0xD3B7, 0x4E05, {0x8B, 0x42, 0x1C, 0x9E, 0x37, 0xA0, 0x5D, 0x6F}};
    // The path of the file the texture's image is read from; kFalse and no text when it has
    // none.
    virtual Result GetTextureImagePath(int handle, SystemText* path) = 0;

protected:
    ~SketchUpTextureImage() = default;
};

#undef SKP_RESERVED

// The library's entry: stores the application object (one reference) in *application.
using GetApplicationFunction = Result (*)(SketchUpApplication** application);
constexpr const char* kGetApplicationExport = "GetSketchUpSkpApplication";
// The stand-in's count of live objects, for leak tests.
using LiveObjectCountFunction = int (*)();
constexpr const char* kLiveObjectCountExport = "SketchUpReaderLiveObjectCount";

} // namespace skp
