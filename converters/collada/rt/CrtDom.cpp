#include "CrtDom.h"

#include "CrtBase.h"
#include "CrtDriver.h"

#include <libxml/parser.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace quorin::collada
{

namespace
{

// Files up to this size are read into a string of their size at once; larger ones grow.
constexpr std::uintmax_t kReadHintLimit = std::uintmax_t{1} << 31;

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

} // namespace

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
        if (!dom->getDoc(document.str()))
        {
            const std::optional<std::string> path = FileUriToPath(document.str());
            const std::optional<std::string> text = path ? ReadWholeFile(*path) : std::nullopt;
            if (!text || !OpenDocumentText(*dom, document.str(), *text))
                return nullptr;
        }
    }
    return uri.getElement();
}

void ConfigureDom()
{
    static DomErrorHandler handler;
    daeErrorHandler::setErrorHandler(&handler);
    daeURIResolver::setAutoLoadExternalDocuments(false);
}

std::optional<std::string> WellFormedXmlRoot(const std::string& text)
{
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    // No network, no entity expansion, libxml2's default nesting limit.
    xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document)
        return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(document);
    std::string name = root && root->name ? reinterpret_cast<const char*>(root->name) : "";
    xmlFreeDoc(document);
    return name;
}

bool IsWellFormedXml(const std::string& text)
{
    return WellFormedXmlRoot(text).has_value();
}

daeElement* OpenDocumentText(DAE& dom, const std::string& uri, const std::string& text)
{
    // The DOM reads up to the first NUL; a text with one inside is not a document.
    const std::optional<std::string> root =
        text.find('\0') != std::string::npos ? std::nullopt : WellFormedXmlRoot(text);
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

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // Straight into the string, sized by the file when that is known: a string stream copied
    // a large document twice. The size is only a hint; reading goes on to the real end.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::string text(!error && size < kReadHintLimit ? static_cast<std::size_t>(size) + 1 : 4096,
                     '\0');
    std::size_t used = 0;
    for (;;)
    {
        if (used == text.size())
            text.resize(2 * text.size());
        const std::streamsize got =
            file.rdbuf()->sgetn(&text[used], static_cast<std::streamsize>(text.size() - used));
        if (got <= 0)
            break;
        used += static_cast<std::size_t>(got);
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
