#pragma once
// Run-time class information and the root of every serialisable record.
//
// A record class declares itself with MFC_DECLARE_SERIAL inside its body and defines its
// class information with MFC_IMPLEMENT_SERIAL in its source file. The class information
// is constant-initialised, so registration tables built at load time may point at it
// from any translation unit without ordering concerns.
#include <memory>
#include <string_view>

namespace mfc
{

class CArchive;
class CObject;

// Set in a class's schema to accept objects stored with any schema number; the record
// then decides what to read (typically by the file version) and may ask the archive
// for the stored number with CArchive::GetObjectSchema.
inline constexpr unsigned VERSIONABLE_SCHEMA = 0x80000000u;

struct CRuntimeClass
{
    const char* m_lpszClassName;
    unsigned m_wSchema;
    std::unique_ptr<CObject> (*m_pfnCreateObject)();
    // The base that kind tests follow. It is the registered base, which need not be the
    // C++ base of the class.
    const CRuntimeClass* m_pBaseClass;

    std::unique_ptr<CObject> CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    bool IsVersionable() const { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }
    unsigned GetSchemaNumber() const { return m_wSchema & ~VERSIONABLE_SCHEMA; }
    std::string_view GetName() const { return m_lpszClassName; }
};

class CObject
{
public:
    virtual ~CObject() = default;

    virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }

    // Reads the object's fields from a loading archive. The default reads nothing.
    virtual void Serialize(CArchive& ar);

    bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

    static const CRuntimeClass classCObject;
};

} // namespace mfc

#define MFC_RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define MFC_DECLARE_SERIAL(class_name)                                                             \
public:                                                                                            \
    static const ::mfc::CRuntimeClass class##class_name;                                           \
    static const ::mfc::CRuntimeClass* GetThisClass()                                              \
    {                                                                                              \
        return &class##class_name;                                                                 \
    }                                                                                              \
    const ::mfc::CRuntimeClass* GetRuntimeClass() const override                                   \
    {                                                                                              \
        return &class##class_name;                                                                 \
    }                                                                                              \
    static std::unique_ptr<::mfc::CObject> CreateObject();

// registered_base is the class whose information kind tests follow; schema may carry
// mfc::VERSIONABLE_SCHEMA.
#define MFC_IMPLEMENT_SERIAL(class_name, registered_base, schema)                                  \
    std::unique_ptr<::mfc::CObject> class_name::CreateObject()                                     \
    {                                                                                              \
        return std::make_unique<class_name>();                                                     \
    }                                                                                              \
    const ::mfc::CRuntimeClass class_name::class##class_name = {                                   \
        #class_name, (schema), &class_name::CreateObject, MFC_RUNTIME_CLASS(registered_base)};
