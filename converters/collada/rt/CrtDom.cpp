#include "CrtDom.h"

#include "CrtBase.h"
#include "CrtDriver.h"
#include "CrtScene.h"

#include "support/InputFile.h"
#include "support/StoredPath.h"

#include <dae/daeMetaAttribute.h>
#include <dae/daeMetaCMPolicy.h>
#include <dae/daeMetaElement.h>
#include <dae/daeRawResolver.h>
#include <dom/domAny.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <modules/daeSTLDatabase.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace quorin::collada
{

namespace
{

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendPercentEncoded(std::string& text, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    text += '%';
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
}

// Every "%" with two hex digits as the byte it stands for; any other "%" as it is.
std::string PercentDecoded(const std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0)
        {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        else
        {
            decoded += text[i];
        }
    }
    return decoded;
}

// The DOM's type of every URI it reads, giving it each reference in the form it can read
// (EncodedReference) and noting in the DOM what the document wrote.
class EncodingUriType : public daeResolverType
{
public:
    explicit EncodingUriType(CrtDom& dom) : daeResolverType(dom), m_dom(dom) {}

    daeBool stringToMemory(daeChar* src, daeChar* dst) override
    {
        const std::string written = src ? src : "";
        std::string given = EncodedReference(written);
        if (!src || given == written)
            return daeResolverType::stringToMemory(src, dst);
        const daeBool read = daeResolverType::stringToMemory(given.data(), dst);
        m_dom.RememberWritten(reinterpret_cast<const daeURI*>(dst)->getContainer(), given, written);
        return read;
    }

private:
    CrtDom& m_dom;
};

// The DOM reads a reference into a ".raw" file as the binary data of an accessor's source,
// and fails hard when anything else names such a file (a geometry in "part.raw"). Only an
// accessor's source goes to it; any other reference into a file of that name is followed as a
// document like any other.
class AccessorRawResolver : public daeURIResolver
{
public:
    AccessorRawResolver(DAE& dae, daeURIResolver* raw) : daeURIResolver(dae), m_raw(raw) {}

    daeElement* resolveElement(const daeURI& uri) override
    {
        const daeElement* holder = uri.getContainer();
        if (!holder || holder->typeID() != domAccessor::ID())
            return nullptr;
        return m_raw->resolveElement(uri);
    }
    daeString getName() override { return m_raw->getName(); }

private:
    std::unique_ptr<daeURIResolver> m_raw;
};

class DomErrorHandler : public daeErrorHandler
{
public:
    void handleError(daeString message) override { Forward(message); }
    void handleWarning(daeString message) override { Forward(message); }

private:
    static void Forward(daeString message)
    {
        std::string text = message ? message : "";
        if (text.empty() || text.back() != '\n')
            text += '\n';
        CrtPrint("%s", text.c_str());
    }
};

constexpr const char* kXmlSpace = " \t\r\n";

bool IsNamed(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && node->name &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The init_from text of every image element with an id, in document order.
void CollectImageSources(const xmlDoc* document, CrtImageSources& sources)
{
    std::vector<const xmlNode*> pending;
    if (const xmlNode* root = xmlDocGetRootElement(document))
        pending.push_back(root);
    while (!pending.empty())
    {
        const xmlNode* node = pending.back();
        pending.pop_back();
        for (const xmlNode* child = node->last; child; child = child->prev)
            if (child->type == XML_ELEMENT_NODE)
                pending.push_back(child);
        xmlChar* id = IsNamed(node, "image") ? xmlGetProp(node, BAD_CAST "id") : nullptr;
        if (!id)
            continue;
        for (const xmlNode* child = node->children; child; child = child->next)
            if (IsNamed(child, "init_from"))
            {
                xmlChar* content = xmlNodeGetContent(child);
                sources.emplace(reinterpret_cast<const char*>(id),
                                content ? reinterpret_cast<const char*>(content) : "");
                xmlFree(content);
                break;
            }
        xmlFree(id);
    }
}

// What the DOM does with each element as it reads, worked out from its own type information
// before it reads anything. The DOM makes a child from the content model of its parent's
// type, except that a child named as the parent's type is made of that type itself, without
// a look in the content model; it then places the child through the content model. A type
// that holds only text and attributes has none (the placing follows a null pointer), and the
// type of an any element belongs to that one element (the child would share a type that is
// deleted with its parent). Such children are left out, with their content, as the DOM
// leaves out the children it has no type for.
class PlacementCheck
{
public:
    PlacementCheck(DAE& dom, const std::string& text)
        : m_text(text), m_collada(dom.getMeta(domCOLLADA::ID())), m_dom(dom)
    {
    }

    // Wraps the element callbacks of a parser whose tree is being built.
    void Attach(xmlParserCtxtPtr context)
    {
        m_startElement = context->sax->startElementNs;
        m_endElement = context->sax->endElementNs;
        context->sax->startElementNs = &StartElement;
        context->sax->endElementNs = &EndElement;
        context->_private = this;
    }

    // Takes the left-out elements out of the tree, so that what is read from it agrees with
    // what the DOM is given.
    void Detach(xmlDocPtr document)
    {
        // Without a document the nodes went with the parser's.
        if (document)
            for (xmlNodePtr node : m_leftOutNodes)
            {
                xmlUnlinkNode(node);
                xmlFreeNode(node);
            }
        m_leftOutNodes.clear();
    }

    // The byte ranges of the left-out elements, in document order.
    const std::vector<std::pair<std::size_t, std::size_t>>& LeftOut() const { return m_leftOut; }
    // Why the document cannot be given to the DOM: a left-out element that could not be found
    // in the text (libxml2 read it converted from another encoding). Empty otherwise.
    const std::string& Refusal() const { return m_refusal; }
    // What is left out, a line each.
    const std::vector<std::string>& Notes() const { return m_notes; }

private:
    // node->_private of an element of the tree: the type the DOM gives it, or this mark of one
    // left out here; none for an element the DOM leaves out or never reads (and what it
    // holds).
    static inline char s_leftOutElement = 0;

    static std::string QualifiedName(const xmlChar* localName, const xmlChar* prefix)
    {
        // The DOM looks elements up by the name as written, prefix and all.
        std::string name = prefix ? reinterpret_cast<const char*>(prefix) : "";
        if (prefix)
            name += ':';
        return name + reinterpret_cast<const char*>(localName);
    }

    static bool IsTypeName(daeMetaElement* meta, const std::string& name)
    {
        const char* typeName = meta->getName();
        return typeName && name == typeName;
    }

    static PlacementCheck& Of(void* context)
    {
        return *static_cast<PlacementCheck*>(static_cast<xmlParserCtxtPtr>(context)->_private);
    }

    static void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                             const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                             int attributeCount, int defaultedCount, const xmlChar** attributes)
    {
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        PlacementCheck& check = Of(context);
        xmlNodePtr parent = parser->node;
        check.m_startElement(context, localName, prefix, uri, namespaceCount, namespaces,
                             attributeCount, defaultedCount, attributes);
        xmlNodePtr node = parser->node;
        // Elements of entity text are not read by the DOM: its reader keeps the references.
        if (!node || node == parent || parser->inputNr != 1)
            return;
        check.Place(parser, parent, node, QualifiedName(localName, prefix));
    }

    static void EndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar* uri)
    {
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        PlacementCheck& check = Of(context);
        xmlNodePtr node = parser->node;
        if (node && node->_private == &s_leftOutElement && parser->inputNr == 1)
            check.EndLeftOut(parser, node, QualifiedName(localName, prefix));
        check.m_endElement(context, localName, prefix, uri);
    }

    void Place(xmlParserCtxtPtr parser, xmlNodePtr parent, xmlNodePtr node, const std::string& name)
    {
        if (!parent)
        {
            node->_private = m_collada && IsTypeName(m_collada, name) ? m_collada : nullptr;
            return;
        }
        auto* meta = static_cast<daeMetaElement*>(parent->_private);
        if (!meta || parent->_private == &s_leftOutElement)
            return;
        if (IsTypeName(meta, name))
        {
            if (meta->getCMRoot() && IsSharedType(meta))
                node->_private = meta;
            else
                LeftOut(parser, parent, node, name);
            return;
        }
        // As the DOM looks a child up: in the content model (which gives an any element a type
        // of its own), else as an any element where the type allows one.
        daeMetaElement* type =
            meta->getCMRoot() ? meta->getCMRoot()->findChild(name.c_str()) : nullptr;
        if (!type && meta->getAllowsAny())
            type = domAny::registerElement(m_dom);
        // The element the DOM makes would own such a type; here nothing does.
        if (type && !IsSharedType(type))
            m_ownTypes.emplace_back(type);
        node->_private = type;
    }

    // Whether elements share the type: the DOM's registered types; an any element's type is
    // made for it alone and goes with it.
    bool IsSharedType(daeMetaElement* meta)
    {
        // The DOM's own keeps them for every document it opens.
        auto* owner = dynamic_cast<CrtDom*>(&m_dom);
        std::unordered_set<daeMetaElement*>& shared = owner ? owner->m_sharedTypes : m_sharedTypes;
        if (shared.empty())
        {
            daeMetaElementRefArray& metas = m_dom.getAllMetas();
            for (std::size_t i = 0; i < metas.getCount(); ++i)
                if (metas[i])
                    shared.insert(metas[i].cast());
        }
        return shared.count(meta) != 0;
    }

    void LeftOut(xmlParserCtxtPtr parser, xmlNodePtr parent, xmlNodePtr node,
                 const std::string& name)
    {
        node->_private = &s_leftOutElement;
        m_leftOutNodes.push_back(node);
        // The parser stands at the end of the start tag, which holds no '<' but its first.
        const long consumed = xmlByteConsumed(parser);
        long line = parser->input ? parser->input->line : 0;
        std::size_t begin = consumed > 0 ? std::min<std::size_t>(consumed, m_text.size()) : 0;
        while (begin > 0 && m_text[begin] != '<')
            if (m_text[--begin] == '\n')
                --line;
        if (m_text.compare(begin, name.size() + 1, "<" + name) != 0)
            Refuse(name, line);
        m_begin = begin;
        const std::string parentName =
            QualifiedName(parent->name, parent->ns ? parent->ns->prefix : nullptr);
        m_notes.push_back(": the element " + name + " at line " + std::to_string(line) +
                          " is left out: the DOM cannot place it in the element " + parentName +
                          "\n");
    }

    void EndLeftOut(xmlParserCtxtPtr parser, xmlNodePtr node, const std::string& name)
    {
        // The parser stands past the end tag ("/>" or "</name>").
        const long end = xmlByteConsumed(parser);
        if (end <= 0 || static_cast<std::size_t>(end) > m_text.size() ||
            static_cast<std::size_t>(end) <= m_begin || m_text[end - 1] != '>')
        {
            Refuse(name, static_cast<long>(xmlGetLineNo(node)));
            return;
        }
        m_leftOut.emplace_back(m_begin, static_cast<std::size_t>(end));
    }

    void Refuse(const std::string& name, long line)
    {
        if (m_refusal.empty())
            m_refusal = "the element " + name + " at line " + std::to_string(line) +
                        " cannot be placed, and the text's encoding keeps it from being left out";
    }

    const std::string& m_text;
    daeMetaElement* m_collada;
    DAE& m_dom;
    std::unordered_set<daeMetaElement*> m_sharedTypes;
    std::vector<std::unique_ptr<daeMetaElement>> m_ownTypes;
    startElementNsSAX2Func m_startElement = nullptr;
    endElementNsSAX2Func m_endElement = nullptr;
    std::vector<xmlNodePtr> m_leftOutNodes;
    std::vector<std::pair<std::size_t, std::size_t>> m_leftOut;
    std::size_t m_begin = 0;
    std::string m_refusal;
    std::vector<std::string> m_notes;
};

// libxml2's parse of a text as a tree: none when it is not well-formed. With a check, the
// check follows the elements as they are built.
xmlDocPtr ParseXml(const std::string& text, PlacementCheck* check)
{
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
    if (!parser)
        return nullptr;
    // No network, no entity expansion, libxml2's default nesting limit.
    xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                  XML_PARSE_BIG_LINES);
    if (check)
        check->Attach(parser);
    xmlParseDocument(parser);
    xmlDocPtr document = parser->myDoc;
    parser->myDoc = nullptr;
    if (document && !parser->wellFormed)
    {
        xmlFreeDoc(document);
        document = nullptr;
    }
    xmlFreeParserCtxt(parser);
    return document;
}

// The root element's name when the text is well-formed XML, none otherwise; with sources, the
// images' init_from texts are collected too; with a check, what the DOM cannot place is found.
std::optional<std::string> CheckXml(const std::string& text, CrtImageSources* sources,
                                    PlacementCheck* check = nullptr)
{
    xmlDocPtr document = ParseXml(text, check);
    if (check)
        check->Detach(document);
    if (!document)
        return std::nullopt;
    if (sources)
        CollectImageSources(document, *sources);
    const xmlNode* root = xmlDocGetRootElement(document);
    std::string name = root && root->name ? reinterpret_cast<const char*>(root->name) : "";
    xmlFreeDoc(document);
    return name;
}

bool IsDrivePath(const std::string& text)
{
    return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) &&
           text[1] == ':' && (text[2] == '/' || text[2] == '\\');
}

// Whether text begins with a URI's scheme ("file:", "http:"): a letter, then letters, digits,
// "+", "-" or "." up to a colon.
bool StartsWithScheme(const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

class FileCloser
{
public:
    explicit FileCloser(int descriptor) : m_descriptor(descriptor) {}
    ~FileCloser() { ::close(m_descriptor); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int m_descriptor;
};

std::string ExternalLimitReason()
{
    return "the external documents of the scene would hold more than " +
           std::to_string(CrtDom::kExternalDocumentBytes >> 20) + " MiB";
}

constexpr const char* kNoSuchFile = "no such file";
constexpr const char* kNotOnThisMachine = "only documents on this machine are read";
constexpr const char* kOtherDocumentsNotFollowed = "no other document is read here";

// Opens (once per load) the document of a reference into another file, and conditions it as
// the main document was: what it holds is read the same way. A document that cannot be read,
// or that is refused, is left out, and why it was goes to why (the same on every later try).
bool OpenExternalDocument(DAE& dom, const std::string& documentUri, std::string& why)
{
    auto* owner = dynamic_cast<CrtDom*>(&dom);
    if (owner)
    {
        const auto refused = owner->m_refusedDocuments.find(documentUri);
        if (refused != owner->m_refusedDocuments.end())
        {
            why = refused->second;
            return false;
        }
        if (!owner->m_followsOtherDocuments)
        {
            why = kOtherDocumentsNotFollowed;
            owner->m_refusedDocuments.emplace(documentUri, why);
            return false;
        }
    }
    const std::optional<std::string> path = FileUriToPath(documentUri);
    if (!path)
    {
        why = kNotOnThisMachine;
        return false;
    }
    const std::uint64_t used = owner ? owner->m_externalBytes : 0;
    const std::uint64_t limit =
        used < CrtDom::kExternalDocumentBytes ? CrtDom::kExternalDocumentBytes - used : 0;
    std::string reason;
    const std::optional<std::string> text = ReadExternalDocument(*path, limit, reason);
    if (text && owner)
        owner->m_externalBytes += text->size();
    daeElement* root = nullptr;
    if (text && owner)
    {
        owner->ConditionOpenedDocuments(true);
        root = OpenDocumentText(dom, documentUri, *text);
        owner->ConditionOpenedDocuments(false);
    }
    else if (text)
    {
        root = OpenDocumentText(dom, documentUri, *text);
        if (root)
            CrtTriangulateScene(&dom, root->getDocument());
    }
    if (root)
        return true;
    if (!text && !reason.empty())
        CrtPrint("cannot read \"%s\": %s, left out\n", path->c_str(), reason.c_str());
    if (text)
        why = DocumentRefusal(*text, owner ? owner->m_openFailure : std::string());
    else
        why = reason.empty() ? kNoSuchFile : reason;
    if (owner)
        owner->m_refusedDocuments.emplace(documentUri, why);
    return false;
}

// The local path of the document a URI names, for messages; the URI itself when it is none.
std::string DocumentPath(const std::string& uri)
{
    return FileUriToPath(uri).value_or(uri);
}

// Whether the DOM reads what a reference names as a raw data file of its own.
bool NamesRawData(const daeURI& uri)
{
    std::string extension = uri.pathExt();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension.find(".raw") != std::string::npos;
}

// libxml2's own messages (the DOM parses through it) go the way of the layer's.
void ForwardXmlError(void*, const char* format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length > 0)
        CrtPrint("%s", buffer);
}

} // namespace

std::string ImageFilePath(const std::string& written, const daeURI& reference,
                          const std::string& documentUri)
{
    // A URI has no blanks around it (the schema collapses them); pretty-printed files put the
    // name on a line of its own.
    const std::size_t first = written.find_first_not_of(kXmlSpace);
    if (first == std::string::npos)
        return {};
    const std::string text = written.substr(first, written.find_last_not_of(kXmlSpace) - first + 1);
    const std::string own = FileUriToPath(documentUri).value_or(std::string());
    const std::string folder = own.substr(0, own.rfind('/') + 1);
    std::string path;
    // "C:/maps/wood.png" would read as a URI of the scheme "c".
    if (!IsDrivePath(text))
    {
        // Read again unless the DOM holds the text as it is: the DOM is given text with
        // letters outside ASCII or spaces percent-encoded, which would decode "%20" that the
        // text holds beside them.
        std::optional<daeURI> again;
        const daeURI* uri = &reference;
        if (text != reference.originalStr())
            uri = &again.emplace(daeURI(*reference.getDAE(), documentUri), text);
        // A URI with a scheme that writes letters outside ASCII or spaces as they are
        // ("file:///maps/wöod.png") is read in its percent-encoded form, as references are;
        // a path without one stays a path.
        if (uri->originalStr().empty() && StartsWithScheme(text))
            uri = &again.emplace(daeURI(*reference.getDAE(), documentUri), EncodedReference(text));
        // The DOM keeps nothing of text that it cannot read as a URI.
        if (!uri->originalStr().empty())
        {
            const std::optional<std::string> local = FileUriToPath(uri->str());
            if (!local)
                return {};
            path = *local;
        }
    }
    if (path.empty())
        path = support::complete_stored_name(folder, text);
    return path == own ? std::string() : path;
}

// The DOM's database, which conditions the documents it is given while it is asked to, before
// they enter its index, and finds a document by its URI through an index of its own (the DOM
// searches its list of documents for each, and asks for one as it opens another).
class CrtDom::ConditioningDatabase : public daeSTLDatabase
{
public:
    using daeSTLDatabase::createDocument;
    using daeSTLDatabase::daeSTLDatabase;
    using daeSTLDatabase::getDocument;
    using daeSTLDatabase::insertDocument;

    // As the DOM's search finds it: the name made an absolute URI without fragment unless it
    // is one, then the first document of that URI.
    daeDocument* getDocument(daeString name, bool skipUriNormalization) override
    {
        if (!name)
            return daeSTLDatabase::getDocument(name, skipUriNormalization);
        return Indexed(skipUriNormalization ? std::string(name) : daeURI(dae, name, true).str());
    }
    // The DOM closes whatever document has a URI before it opens one there, mostly none.
    daeInt removeDocument(daeDocument* document) override
    {
        if (document)
            Forget();
        return daeSTLDatabase::removeDocument(document);
    }
    daeInt clear() override
    {
        Forget();
        return daeSTLDatabase::clear();
    }

    daeInt insertDocument(daeString name, daeElement* dom, daeDocument** document,
                          bool zaeRootDocument, const std::string& extractedFileURI) override
    {
        Condition(dom);
        return daeSTLDatabase::insertDocument(name, dom, document, zaeRootDocument,
                                              extractedFileURI);
    }
    daeInt createDocument(daeString name, daeElement* dom, daeDocument** document,
                          bool zaeRootDocument, const std::string& extractedFileURI) override
    {
        Condition(dom);
        return daeSTLDatabase::createDocument(name, dom, document, zaeRootDocument,
                                              extractedFileURI);
    }

    void Conditions(bool condition)
    {
        m_conditions = condition;
        m_conditioned = nullptr;
    }

private:
    // Once, though inserting a document may create it.
    void Condition(daeElement* root)
    {
        if (!m_conditions || !root || root == m_conditioned)
            return;
        m_conditioned = root;
        CrtTriangulateTree(root);
    }

    // The first document whose URI is uri. A document has its URI before it is in the list,
    // and documents are only added to it between clearings.
    daeDocument* Indexed(const std::string& uri)
    {
        const std::size_t count = getDocumentCount();
        for (; m_indexed < count; ++m_indexed)
        {
            daeDocument* document = daeSTLDatabase::getDocument(static_cast<daeUInt>(m_indexed));
            if (document && document->getDocumentURI())
                m_byUri.emplace(document->getDocumentURI()->str(), document);
        }
        const auto found = m_byUri.find(uri);
        return found != m_byUri.end() ? found->second : nullptr;
    }

    void Forget()
    {
        m_byUri.clear();
        m_indexed = 0;
    }

    bool m_conditions = false;
    const daeElement* m_conditioned = nullptr;
    std::unordered_map<std::string, daeDocument*> m_byUri;
    std::size_t m_indexed = 0;
};

CrtDom::CrtDom() : DAE(nullptr, nullptr, "1.4.1"), m_database(new ConditioningDatabase(*this))
{
    setDatabase(m_database.get());
    // The resolver list deletes what it holds.
    daeTArray<daeURIResolver*>& resolvers = getURIResolvers().list();
    for (std::size_t i = 0; i < resolvers.getCount(); ++i)
        if (dynamic_cast<daeRawResolver*>(resolvers[i]))
            resolvers[i] = new AccessorRawResolver(*this, resolvers[i]);
    // Owned by the DOM's list of types, which deletes its types with the DOM.
    auto* uriType = new EncodingUriType(*this);
    getAtomicTypes().append(uriType);
    const auto takeOver = [uriType](daeMetaAttribute* attribute)
    {
        daeAtomicType* type = attribute ? attribute->getType() : nullptr;
        if (type && type->getTypeEnum() == daeAtomicType::ResolverType)
            attribute->setType(uriType);
    };
    // Attributes, and the text of elements that hold a URI (an image's init_from).
    const daeMetaElementRefArray& metas = getAllMetas();
    for (std::size_t i = 0; i < metas.getCount(); ++i)
    {
        if (!metas[i])
            continue;
        daeMetaAttributeRefArray& attributes = metas[i]->getMetaAttributes();
        for (std::size_t j = 0; j < attributes.getCount(); ++j)
            takeOver(attributes[j]);
        takeOver(metas[i]->getValueAttribute());
    }
}

CrtDom::~CrtDom()
{
    // The DOM's own database outlives this one, which goes with the documents first.
    setDatabase(nullptr);
}

void CrtDom::ConditionOpenedDocuments(bool condition)
{
    m_database->Conditions(condition);
}

void CrtDom::Reset()
{
    clear();
    getRawRefCache().clear();
    getSidRefCache().clear();
    m_externalBytes = 0;
    m_refusedDocuments.clear();
    m_leftOutReferences.clear();
    m_leftOutUris.clear();
    m_writtenByHolder.clear();
    m_writtenByText.clear();
    m_openFailure.clear();
    m_idsByDocument.clear();
}

void CrtDom::LeaveOut(const daeURI& reference, const std::string& target, const std::string& reason)
{
    // As resolved, so that one target named twice is said once; text the DOM could not
    // resolve as written. One target asked for as two kinds is said for each.
    const std::string& uri = reference.str().empty() ? reference.originalStr() : reference.str();
    if (!m_leftOutUris.insert(uri + '\n' + reason).second)
        return;
    m_leftOutReferences.push_back({WrittenText(reference),
                                   DocumentPath(DocumentUriOf(reference.getContainer())), target,
                                   reason});
}

std::string CrtDom::WrittenText(const daeURI& reference) const
{
    const std::string& given = reference.originalStr();
    const auto held = m_writtenByHolder.find({reference.getContainer(), given});
    if (held != m_writtenByHolder.end())
        return held->second;
    const auto text = m_writtenByText.find(given);
    return text != m_writtenByText.end() ? text->second : given;
}

void CrtDom::RememberWritten(const daeElement* holder, const std::string& given,
                             const std::string& written)
{
    m_writtenByHolder[{holder, given}] = written;
    m_writtenByText.emplace(given, written);
}

daeElement* CrtDom::OnlyElementWithId(daeDocument* document, const std::string& id)
{
    if (!document || id.empty())
        return nullptr;
    auto [ids, added] = m_idsByDocument.try_emplace(document);
    if (added)
    {
        std::vector<daeElement*> pending;
        if (daeElement* root = document->getDomRoot())
            pending.push_back(root);
        while (!pending.empty())
        {
            daeElement* element = pending.back();
            pending.pop_back();
            const daeString elementId = element->getID();
            if (elementId && *elementId)
            {
                auto [entry, first] = ids->second.try_emplace(elementId, element);
                if (!first)
                    entry->second = nullptr;
            }
            daeTArray<daeSmartRef<daeElement>> children = element->getChildren();
            for (std::size_t i = 0; i < children.getCount(); ++i)
                pending.push_back(children[i]);
        }
    }
    const auto found = ids->second.find(id);
    return found != ids->second.end() ? found->second : nullptr;
}

daeElement* CrtDom::ElementWithId(daeDocument* document, const std::string& id)
{
    if (!document || id.empty())
        return getDatabase()->idLookup(id, document);
    if (daeElement* only = OnlyElementWithId(document, id))
        return only;
    // Several elements of the id are left to the database, which knows their order.
    const auto& ids = m_idsByDocument.at(document);
    if (ids.find(id) == ids.end())
        return nullptr;
    return getDatabase()->idLookup(id, document);
}

std::string MakeFileUri(const std::string& path)
{
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/')
    {
        std::vector<char> buffer(PATH_MAX);
        if (getcwd(buffer.data(), buffer.size()))
        {
            std::string cwd = buffer.data();
            if (cwd.empty() || cwd.back() != '/')
                cwd += '/';
            absolute = cwd + absolute;
        }
    }
    std::string uri = "file://";
    for (unsigned char c : absolute)
    {
        if (IsUnreserved(c) || c == '/')
            uri += static_cast<char>(c);
        else
            AppendPercentEncoded(uri, c);
    }
    return uri;
}

std::optional<std::string> FileUriToPath(const std::string& uri)
{
    const std::size_t colon = uri.find(':');
    if (colon == std::string::npos || !CrtEqualNoCase(uri.substr(0, colon), "file"))
        return std::nullopt;
    std::string rest = uri.substr(colon + 1);
    const std::size_t end = rest.find_first_of("?#");
    if (end != std::string::npos)
        rest.resize(end);
    if (rest.compare(0, 2, "//") == 0)
    {
        const std::size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? slash : slash - 2);
        if (!host.empty() && !CrtEqualNoCase(host, "localhost"))
            return std::nullopt;
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    return PercentDecoded(rest);
}

std::string EncodedReference(const std::string& written)
{
    std::string given;
    given.reserve(written.size());
    for (const char c : written)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte == ' ')
            AppendPercentEncoded(given, byte);
        else
            given += c;
    }
    return given;
}

std::string WrittenReference(const daeURI& reference)
{
    const auto* dom = dynamic_cast<const CrtDom*>(reference.getDAE());
    return dom ? dom->WrittenText(reference) : reference.originalStr();
}

bool IsLocalUri(const daeURI& uri)
{
    if (!CrtEqualNoCase(uri.scheme(), "file"))
        return false;
    return uri.authority().empty() || CrtEqualNoCase(uri.authority(), "localhost");
}

daeElement* ResolveElement(const daeURI& uri)
{
    DAE* dom = uri.getDAE();
    auto* owner = dynamic_cast<CrtDom*>(dom);
    if (!IsLocalUri(uri))
    {
        // An element without the reference names nothing, and nothing is left out.
        if (owner && !uri.originalStr().empty())
            owner->LeaveOut(uri, std::string(), kNotOnThisMachine);
        return nullptr;
    }
    daeDocument* document = nullptr;
    std::string documentUri;
    if (dom && !uri.path().empty())
    {
        daeURI whole(*dom, uri.str());
        whole.fragment("");
        documentUri = whole.str();
        std::string why;
        if (!dom->getDoc(documentUri) && !OpenExternalDocument(*dom, documentUri, why))
        {
            if (owner)
                owner->LeaveOut(uri, DocumentPath(documentUri), why);
            return nullptr;
        }
        document = dom->getDoc(documentUri);
    }
    // The DOM looks an id up among the elements of that id in every document: with several
    // documents, which often use the same ids, the ids of each are indexed. A document alone is
    // looked up as fast by the DOM, and its ids are not copied.
    const bool indexed = owner && document && dom->getDatabase()->getDocumentCount() > 1;
    // Before the DOM's own look-up, which would say that it found nothing.
    const std::string id = PercentDecoded(uri.fragment());
    if (document && id != uri.fragment())
    {
        daeElement* element = indexed ? owner->ElementWithId(document, id)
                                      : dom->getDatabase()->idLookup(id, document);
        if (element)
            return element;
    }
    // The DOM's look-up gives the one element of the id in the document as well; it is left
    // the rest, which it reports, and the raw data files it reads by itself.
    if (indexed && uri.query().empty() && !NamesRawData(uri))
    {
        if (daeElement* only = owner->OnlyElementWithId(document, uri.fragment()))
            return only;
    }
    daeElement* element = uri.getElement();
    if (!element && owner && document && !id.empty())
        owner->LeaveOut(uri, std::string(),
                        "nothing in \"" + DocumentPath(documentUri) + "\" has the id \"" + id +
                            "\"");
    return element;
}

void LeaveOutOfAnotherKind(const daeURI& uri, const daeElement& found, daeInt wanted)
{
    auto* owner = dynamic_cast<CrtDom*>(uri.getDAE());
    daeMetaElement* wantedType = owner ? owner->getMeta(wanted) : nullptr;
    if (!wantedType)
        return;
    const auto withArticle = [](const std::string& name)
    { return (name.find_first_of("aeiou") == 0 ? "an " : "a ") + name; };
    const char* foundName = found.getElementName();
    owner->LeaveOut(uri, std::string(),
                    "it names " + withArticle(foundName ? foundName : found.getTypeName()) +
                        ", not " + withArticle(static_cast<const char*>(wantedType->getName())));
}

void ConfigureDom()
{
    static DomErrorHandler handler;
    daeErrorHandler::setErrorHandler(&handler);
    daeURIResolver::setAutoLoadExternalDocuments(false);
    xmlSetGenericErrorFunc(nullptr, &ForwardXmlError);
}

std::optional<std::string> WellFormedXmlRoot(const std::string& text)
{
    return CheckXml(text, nullptr);
}

bool IsWellFormedXml(const std::string& text)
{
    return WellFormedXmlRoot(text).has_value();
}

daeElement* OpenDocumentText(DAE& dom, const std::string& uri, const std::string& text,
                             CrtImageSources* sources)
{
    if (auto* owner = dynamic_cast<CrtDom*>(&dom))
        owner->m_openFailure.clear();
    // The DOM reads up to the first NUL; a text with one inside is not a document.
    PlacementCheck check(dom, text);
    const std::optional<std::string> root =
        text.find('\0') != std::string::npos ? std::nullopt : CheckXml(text, sources, &check);
    if (!root)
    {
        CrtPrint("%s is not well-formed XML\n", uri.c_str());
        return nullptr;
    }
    // The DOM crashes on a document whose root it has no class for.
    if (*root != kColladaRoot)
    {
        CrtPrint("%s is not a COLLADA document\n", uri.c_str());
        return nullptr;
    }
    if (!check.Refusal().empty())
    {
        CrtPrint("%s: %s\n", uri.c_str(), check.Refusal().c_str());
        if (auto* owner = dynamic_cast<CrtDom*>(&dom))
            owner->m_openFailure = check.Refusal();
        return nullptr;
    }
    if (check.LeftOut().empty())
        return dom.openFromMemory(uri, text.c_str());
    for (const std::string& note : check.Notes())
        CrtPrint("%s%s", uri.c_str(), note.c_str());
    // Blanked rather than cut, so that the lines and columns of the rest stay where they were.
    std::string kept = text;
    for (const auto& [begin, end] : check.LeftOut())
        for (std::size_t i = begin; i < end; ++i)
            if (kept[i] != '\n' && kept[i] != '\r')
                kept[i] = ' ';
    return dom.openFromMemory(uri, kept.c_str());
}

std::string DocumentRefusal(const std::string& text, const std::string& openFailure)
{
    const std::optional<std::string> root =
        text.find('\0') != std::string::npos ? std::nullopt : WellFormedXmlRoot(text);
    if (!root)
        return "not a COLLADA file: not well-formed XML";
    if (*root != kColladaRoot)
        return "not a COLLADA file: its root element is <" + *root + ">";
    if (!openFailure.empty())
        return openFailure;
    return "not a COLLADA 1.4 or later document";
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& reason)
{
    // Once, to its end: a regular file by its size, a pipe or a device within the budget.
    std::string text;
    if (!support::read_input_file(path, text, reason))
        return std::nullopt;
    return text;
}

std::optional<std::string> ReadExternalDocument(const std::string& path, std::uint64_t limit,
                                                std::string& reason)
{
    reason.clear();
    // Without blocking: a pipe with no writer must not hold the reading up before it is
    // seen to be no regular file.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
    {
        // A missing document is what an unresolved reference gives, as before.
        if (errno != ENOENT)
            reason = std::strerror(errno);
        return std::nullopt;
    }
    const FileCloser closer(descriptor);
    struct stat info = {};
    if (::fstat(descriptor, &info) != 0)
    {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode))
    {
        reason = "not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(info.st_size) > limit)
    {
        reason = ExternalLimitReason();
        return std::nullopt;
    }
    // The size is only what the file said when it was opened: read no more than the limit
    // and one byte, which tells a file that grew past it.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;)
    {
        if (used == text.size())
        {
            if (used > limit)
                break;
            text.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(limit + 1, 2 * static_cast<std::uint64_t>(used))));
        }
        const ssize_t got = ::read(descriptor, &text[used], text.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            reason = std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > limit)
    {
        reason = ExternalLimitReason();
        return std::nullopt;
    }
    text.resize(used);
    return text;
}

std::optional<CrtElementKey> CrtElementKey::Of(const daeElement* element)
{
    if (!element || !element->getID() || !*element->getID())
        return std::nullopt;
    return CrtElementKey{element->getID(), DocumentUriOf(element)};
}

std::string DocumentUriOf(const daeElement* element)
{
    if (!element)
        return {};
    const daeURI* uri = element->getDocumentURI();
    return uri ? uri->str() : std::string();
}

} // namespace quorin::collada
