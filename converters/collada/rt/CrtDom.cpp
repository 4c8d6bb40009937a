#include "CrtDom.h"

#include "CrtBase.h"
#include "CrtDriver.h"

#include "support/InputFile.h"
#include "support/StoredPath.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// The root element's name when the text is well-formed XML, none otherwise; with sources, the
// images' init_from texts are collected too.
std::optional<std::string> CheckXml(const std::string& text, CrtImageSources* sources)
{
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    // No network, no entity expansion, libxml2's default nesting limit.
    xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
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

// Opens (once per load) the document of a reference into another file. A document that
// cannot be read, or that is refused, is reported by name and left out.
bool OpenExternalDocument(DAE& dom, const std::string& documentUri)
{
    auto* owner = dynamic_cast<CrtDom*>(&dom);
    if (owner && owner->m_refusedDocuments.count(documentUri))
        return false;
    const std::optional<std::string> path = FileUriToPath(documentUri);
    if (!path)
        return false;
    const std::uint64_t used = owner ? owner->m_externalBytes : 0;
    const std::uint64_t limit =
        used < CrtDom::kExternalDocumentBytes ? CrtDom::kExternalDocumentBytes - used : 0;
    std::string reason;
    const std::optional<std::string> text = ReadExternalDocument(*path, limit, reason);
    if (text && owner)
        owner->m_externalBytes += text->size();
    if (text && OpenDocumentText(dom, documentUri, *text))
        return true;
    if (!text && !reason.empty())
        CrtPrint("cannot read \"%s\": %s, left out\n", path->c_str(), reason.c_str());
    if (owner)
        owner->m_refusedDocuments.insert(documentUri);
    return false;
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
        std::optional<daeURI> again;
        const daeURI* uri = &reference;
        if (text != written || reference.originalStr().empty())
            uri = &again.emplace(daeURI(*reference.getDAE(), documentUri), text);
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

CrtDom::CrtDom() : DAE(nullptr, nullptr, "1.4.1") {}

void CrtDom::Reset()
{
    clear();
    getRawRefCache().clear();
    getSidRefCache().clear();
    m_externalBytes = 0;
    m_refusedDocuments.clear();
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
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolute)
    {
        if (IsUnreserved(c) || c == '/')
        {
            uri += static_cast<char>(c);
        }
        else
        {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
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
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i)
    {
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
            HexValue(rest[i + 2]) >= 0)
        {
            path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
        }
        else
        {
            path += rest[i];
        }
    }
    return path;
}

bool IsLocalUri(const daeURI& uri)
{
    if (!CrtEqualNoCase(uri.scheme(), "file"))
        return false;
    return uri.authority().empty() || CrtEqualNoCase(uri.authority(), "localhost");
}

daeElement* ResolveElement(const daeURI& uri)
{
    if (!IsLocalUri(uri))
        return nullptr;
    DAE* dom = uri.getDAE();
    if (dom && !uri.path().empty())
    {
        daeURI document(*dom, uri.str());
        document.fragment("");
        if (!dom->getDoc(document.str()) && !OpenExternalDocument(*dom, document.str()))
            return nullptr;
    }
    return uri.getElement();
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
    // The DOM reads up to the first NUL; a text with one inside is not a document.
    const std::optional<std::string> root =
        text.find('\0') != std::string::npos ? std::nullopt : CheckXml(text, sources);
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
    return dom.openFromMemory(uri, text.c_str());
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
