#pragma once

// The COLLADA DOM as this layer uses it: its 1.4.1 classes, and the one way references are
// followed. Only sources of the layer include this header.

#include "CrtBase.h"

#include <dae.h>
#include <dae/daeErrorHandler.h>
#include <dom/domCOLLADA.h>
#include <dom/domCommon_color_or_texture_type.h>
#include <dom/domCommon_float_or_param_type.h>
#include <dom/domCommon_newparam_type.h>
#include <dom/domCommon_transparent_type.h>
#include <dom/domConstants.h>
#include <dom/domProfile_COMMON.h>

#include <optional>
#include <string>

namespace quorin::collada
{

using namespace ColladaDOM141;

// A file URI for a local path: made absolute against the working folder and every byte
// outside the unreserved characters percent-encoded, so "#", "%" and spaces in folder names
// stay part of the path.
std::string MakeFileUri(const std::string& path);

// The local path of a file URI (percent escapes decoded, query and fragment dropped), or
// none for another scheme or a remote host.
std::optional<std::string> FileUriToPath(const std::string& uri);

// Whether a reference may be followed: a file URI on this machine. The DOM loads what a
// reference names by itself, and would try the network for an http URI.
bool IsLocalUri(const daeURI& uri);

// The element a reference names, when it may be followed and exists. A reference into
// another local file loads that file (checked) into the same DOM.
daeElement* ResolveElement(const daeURI& uri);

// The same, only when the element is of the kind asked for: never a node taken for a
// geometry.
template <class T> T* ResolveElementAs(const daeURI& uri)
{
    daeElement* element = ResolveElement(uri);
    if (!element || element->typeID() != T::ID())
        return nullptr;
    return static_cast<T*>(element);
}

// The element of an element id reference (IDREF), of the kind asked for.
template <class T> T* ResolveIdRefAs(const daeIDRef& ref)
{
    daeElement* element = ref.getElement();
    if (!element || element->typeID() != T::ID())
        return nullptr;
    return static_cast<T*>(element);
}

// Process-wide DOM settings, made before every load: the DOM's own errors and warnings go
// through the layer's message channel, and it loads no document by itself (references to
// other files go through LoadDocumentInto, which checks them first).
void ConfigureDom();

// Whether the text is well-formed XML. The DOM builds elements while it parses and is not
// safe on broken XML (a cut file crashed it), so nothing reaches it unchecked.
bool IsWellFormedXml(const std::string& text);
// The name of the root element of well-formed XML; none otherwise.
std::optional<std::string> WellFormedXmlRoot(const std::string& text);
// The root element every COLLADA document has.
inline constexpr const char* kColladaRoot = "COLLADA";

// Hands a document to the DOM under the given URI once it is known to be well-formed XML with
// a COLLADA root; its root, or none.
daeElement* OpenDocumentText(DAE& dom, const std::string& uri, const std::string& text);

// Reads a local file whole; none when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// What identifies an element that is read once: its id and its document's URI.
struct CrtElementKey
{
    std::string m_id;
    std::string m_documentUri;

    // None for no element or one without an id, which are not read.
    static std::optional<CrtElementKey> Of(const daeElement* element);
    void ApplyTo(CrtBase& object) const
    {
        object.m_id = m_id;
        object.m_documentUri = m_documentUri;
    }
};

// The URI text of the document that holds an element ("" when none).
std::string DocumentUriOf(const daeElement* element);

} // namespace quorin::collada
