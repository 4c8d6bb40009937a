#pragma once
// How the converter reaches SketchUp's reader library: the one process-wide application
// object, method calls that turn failure codes into exceptions, references that release
// themselves, and the library's text strings.
#include "core/QuorinString.h"
#include "platform/sketchup/SketchUpInterfaces.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorin::sketchup
{

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
std::string FormatInterfaceId(const skp::InterfaceId& id);

// A library call that failed: its result code, the object it was called on, the interface's
// identifier and what the object said about the failure, if anything. The text reads
// "SketchUp library error 0x80004005 in {...}", followed by ": " and the description when
// there is one.
class CQuorinSketchUpLibraryError : public std::runtime_error
{
public:
    CQuorinSketchUpLibraryError(skp::Result code, const void* object, const skp::InterfaceId& id,
                                std::string description = {});
    skp::Result GetCode() const { return m_code; }
    const void* GetObject() const { return m_object; }
    const skp::InterfaceId& GetInterfaceId() const { return m_id; }
    const std::string& GetDescription() const { return m_description; }

private:
    skp::Result m_code;
    const void* m_object;
    skp::InterfaceId m_id;
    std::string m_description;
};

// What the object says about why its last call failed (SketchUpErrorInfo), as UTF-8; empty
// when it does not say. Never raises.
std::string DescribeFailure(skp::SketchUpUnknown* object);

template <class T> constexpr skp::InterfaceId InterfaceIdOf()
{
    if constexpr (requires { T::kId; })
        return T::kId;
    else
        return skp::SketchUpUnknown::kId;
}

// Holds one reference to a library object and releases it when it goes.
template <class T> class CQuorinSkpRef
{
public:
    CQuorinSkpRef() = default;
    CQuorinSkpRef(const CQuorinSkpRef& other) : m_object(other.m_object)
    {
        if (m_object)
            m_object->AddRef();
    }
    CQuorinSkpRef(CQuorinSkpRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    CQuorinSkpRef& operator=(CQuorinSkpRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~CQuorinSkpRef() { Reset(); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void Reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            object->Release();
    }
    // For a call that hands out a reference: what was held is released first.
    T** Out()
    {
        Reset();
        return &m_object;
    }

private:
    T* m_object = nullptr;
};

// Calls the method on the object; a missing object or a negative result code raises a
// CQuorinSketchUpLibraryError, which carries the object's own words on the failure.
template <class T, class Method, class... Args> void Call(T* object, Method method, Args&&... args)
{
    if (!object)
        throw CQuorinSketchUpLibraryError(skp::kInvalidPointer, nullptr, InterfaceIdOf<T>());
    const skp::Result result = (object->*method)(std::forward<Args>(args)...);
    if (skp::Failed(result))
        throw CQuorinSketchUpLibraryError(result, object, InterfaceIdOf<T>(),
                                          DescribeFailure(object));
}

// The object's interface T; raises on failure.
template <class T> CQuorinSkpRef<T> Query(skp::SketchUpUnknown* object)
{
    CQuorinSkpRef<T> result;
    Call(object, &skp::SketchUpUnknown::QueryInterface, T::kId,
         reinterpret_cast<void**>(result.Out()));
    return result;
}

// Whether two pointers denote one object: both ask for the base interface and compare; two
// missing pointers are the same object.
bool SameObject(skp::SketchUpUnknown* a, skp::SketchUpUnknown* b);

// A text handed to the library: converted on construction, freed when it goes. A failed
// allocation raises the out-of-memory library error.
class CQuorinSystemTextArgument
{
public:
    explicit CQuorinSystemTextArgument(const CQuorinString& text);
    CQuorinSystemTextArgument(const CQuorinSystemTextArgument&) = delete;
    CQuorinSystemTextArgument& operator=(const CQuorinSystemTextArgument&) = delete;
    ~CQuorinSystemTextArgument() { skp::FreeSystemText(m_text); }
    skp::SystemText Get() const { return m_text; }

private:
    skp::SystemText m_text;
};

// Copies a text the library handed out and frees it.
CQuorinString TakeSystemText(skp::SystemText text);

// The process-wide application object, binding the library on first use: the file
// "libSketchUpReader.so" from the program's own folder, else from the system's search path
// (never the working folder). Raises std::runtime_error when the library or its export is
// missing. The library stays loaded until the process ends.
CQuorinSkpRef<skp::SketchUpApplication> GetApplication();
// The application's model loader; missing (without an error) when the application does not
// offer one or there is no application.
CQuorinSkpRef<skp::SketchUpModelLoader> QueryModelLoader(skp::SketchUpApplication* application);

// Tests name the library files to try in place of the two places above.
void SetLibraryCandidates(std::vector<std::string> candidates);
// Releases the application object and forgets the candidates (a process reset step).
void ResetBinding();

} // namespace quorin::sketchup
