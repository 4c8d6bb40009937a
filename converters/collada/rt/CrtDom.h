#pragma once

// The COLLADA DOM as this layer uses it: its 1.4.1 classes, and the one way references are
// followed. Only sources of the layer include this header.

#include "CrtBase.h"
#include "CrtLeftOutReference.h"
#include "support/ExpansionBudget.h"

#include <dae.h>
#include <dae/daeErrorHandler.h>
#include <dom/domCOLLADA.h>
#include <dom/domCommon_color_or_texture_type.h>
#include <dom/domCommon_float_or_param_type.h>
#include <dom/domCommon_newparam_type.h>
#include <dom/domCommon_transparent_type.h>
#include <dom/domConstants.h>
#include <dom/domProfile_COMMON.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorin::collada
{

using namespace ColladaDOM141;

// The DOM of one scene (COLLADA 1.4.1) and what the layer read into it besides the file
// itself: the external documents, which together may hold at most
// kExternalDocumentBytes, those that were refused, which are not tried again, and the
// references that could not be followed.
class CrtDom : public DAE
{
public:
    // The DOM holds about six times the bytes of the text it parses, and the text is checked
    // by libxml2 first: an eighth of the expansion budget keeps a scene's external documents
    // within it.
    static constexpr std::uint64_t kExternalDocumentBytes = support::kExpansionBudget / 8;

    CrtDom();
    ~CrtDom() override;
    // Closes every document and forgets the external ones: ready for another load. Setting
    // up a DOM costs more than reading a small document, so a caller that loads many keeps one.
    void Reset();

    // Records a reference that cannot be followed, once per reference and reason; target is
    // the local file it names, or empty.
    void LeaveOut(const daeURI& reference, const std::string& target, const std::string& reason);

    // The DOM reads a reference only when each of its bytes may stand in a URI as it is, and
    // keeps nothing of one that holds another (a letter outside ASCII, a space). It is given
    // such a reference in its percent-encoded form instead; this is what the document wrote
    // for the form the DOM holds, as messages quote it.
    std::string WrittenText(const daeURI& reference) const;
    // Notes that the DOM was given `given` for the text `written` of a reference of holder.
    void RememberWritten(const daeElement* holder, const std::string& given,
                         const std::string& written);

    // The element of a document whose id is id: as the database's idLookup(id, document)
    // gives it, without its walk through the elements of that id in every document. Read once
    // the document is conditioned, which is the last change made to it.
    daeElement* ElementWithId(daeDocument* document, const std::string& id);
    // The same when exactly one element of the document has the id; none otherwise (no
    // element, or several, of which the database decides).
    daeElement* OnlyElementWithId(daeDocument* document, const std::string& id);

    std::uint64_t m_externalBytes = 0;
    // URIs, with why, reported once and left out.
    std::map<std::string, std::string> m_refusedDocuments;
    // In the order they were met; Reset forgets them.
    std::vector<CrtLeftOutReference> m_leftOutReferences;
    std::set<std::string> m_leftOutUris;
    // What the documents wrote for the references the DOM was given encoded, by the element
    // that holds each and by the encoded text (a copy of an element, made by the
    // triangulation, has only the text); Reset forgets them.
    std::map<std::pair<const daeElement*, std::string>, std::string> m_writtenByHolder;
    std::map<std::string, std::string> m_writtenByText;
    // Whether references into other documents are followed. A run that must read nothing but
    // the text it was given (fuzzing) turns it off; such references are then left out. Reset
    // keeps it.
    bool m_followsOtherDocuments = true;
    // Why the last document handed to OpenDocumentText was refused though it is well-formed
    // COLLADA; empty otherwise.
    std::string m_openFailure;
    // The element types the DOM registered, which elements share (filled when first needed,
    // once for all the documents of a scene; Reset keeps it).
    std::unordered_set<daeMetaElement*> m_sharedTypes;

    // Whether the documents the DOM opens are triangulated (CrtTriangulateTree) while they are
    // still trees of their own, before they enter its database: the database removes an
    // element in time of all the elements of its kind in every document.
    void ConditionOpenedDocuments(bool condition);

private:
    class ConditioningDatabase;
    std::unique_ptr<ConditioningDatabase> m_database;
    // The ids of each document read so far, an id that several elements share standing for
    // none. Reset forgets them.
    std::unordered_map<const daeDocument*, std::unordered_map<std::string, daeElement*>>
        m_idsByDocument;
};

// A file URI for a local path: made absolute against the working folder and every byte
// outside the unreserved characters percent-encoded, so "#", "%" and spaces in folder names
// stay part of the path.
std::string MakeFileUri(const std::string& path);

// The local path of a file URI (percent escapes decoded, query and fragment dropped), or
// none for another scheme or a remote host.
std::optional<std::string> FileUriToPath(const std::string& uri);

// A reference as the DOM is given it: every byte outside ASCII and every space
// percent-encoded, the rest as written.
std::string EncodedReference(const std::string& written);

// The text of a reference as its document writes it (CrtDom::WrittenText); the DOM's text
// for a DOM of another kind.
std::string WrittenReference(const daeURI& reference);

// The text of each image's init_from as the document writes it, by image id (the first image
// of an id). The DOM keeps of it only what it can read as a URI.
using CrtImageSources = std::unordered_map<std::string, std::string>;

// The local file an image's init_from names; "" for none. written is the init_from text as
// the document has it, reference the DOM's URI of it, documentUri the URI of the document
// that holds the image. Text that the DOM cannot read as a URI (a Windows path with '\',
// a name on a line of its own) is taken as a file path: '\' and '/' separate folders, a
// relative name is completed against the document's folder. Empty text, a URI of another
// scheme or host, and a name of the document itself give none.
std::string ImageFilePath(const std::string& written, const daeURI& reference,
                          const std::string& documentUri);

// Whether a reference may be followed: a file URI on this machine. The DOM loads what a
// reference names by itself, and would try the network for an http URI.
bool IsLocalUri(const daeURI& uri);

// The element a reference names, when it may be followed and exists. A reference into
// another local file loads that file (checked, and prepared as the main document is) into the
// same DOM. An id in the reference is looked up as it stands and, when it holds percent
// escapes, decoded first (an id with letters outside ASCII is named encoded). A reference that
// cannot be followed, or whose id names nothing, is left out and recorded in the DOM.
daeElement* ResolveElement(const daeURI& uri);

// Records that a reference names an element of another kind than the one asked for.
void LeaveOutOfAnotherKind(const daeURI& uri, const daeElement& found, daeInt wanted);

// The same, only when the element is of the kind asked for: never a node taken for a
// geometry. One of another kind is left out and recorded too.
template <class T> T* ResolveElementAs(const daeURI& uri)
{
    daeElement* element = ResolveElement(uri);
    if (!element)
        return nullptr;
    if (element->typeID() != T::ID())
    {
        LeaveOutOfAnotherKind(uri, *element, T::ID());
        return nullptr;
    }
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

// Process-wide DOM settings, made before every load: the DOM's own errors and warnings, and
// those of libxml2 beneath it, go through the layer's message channel, and it loads no
// document by itself (references to other files go through ResolveElement, which checks
// them first).
void ConfigureDom();

// Whether the text is well-formed XML. The DOM builds elements while it parses and is not
// safe on broken XML (a cut file crashed it), so nothing reaches it unchecked.
bool IsWellFormedXml(const std::string& text);
// The name of the root element of well-formed XML; none otherwise.
std::optional<std::string> WellFormedXmlRoot(const std::string& text);
// The root element every COLLADA document has.
inline constexpr const char* kColladaRoot = "COLLADA";

// Hands a document to the DOM under the given URI once it is known to be well-formed XML with
// a COLLADA root; its root, or none. With sources, the init_from texts of the document's
// images are collected into it on the way.
daeElement* OpenDocumentText(DAE& dom, const std::string& uri, const std::string& text,
                             CrtImageSources* sources = nullptr);

// Why a text that OpenDocumentText turned down is no document, in plain words; openFailure is
// the DOM's m_openFailure after it.
std::string DocumentRefusal(const std::string& text, const std::string& openFailure);

// Reads the main document whole, a pipe or a device too (within the expansion budget); none,
// with the reason, when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& reason);

// Reads a document that another one names: only a regular file (never a device, a pipe or a
// folder, which could be read forever or block) of at most limit bytes. None, with the
// reason, otherwise.
std::optional<std::string> ReadExternalDocument(const std::string& path, std::uint64_t limit,
                                                std::string& reason);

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
