// The MTL libraries an OBJ file names: one definition per "newmtl", in file order.
#include "meshlib/ObjBuild.h"
#include "meshlib/TextLineReader.h"
#include "meshlib/TextScan.h"
#include "platform/kyvrender/kyvMessages.h"

#include <string>

namespace kyvgeo
{

// Reads a keyword and its value from each line and appends one definition to out per newmtl;
// definitions already in out stay as they are. Empty lines, lines starting with # and lines that
// are too long are skipped.
void read_mtl(std::FILE* file, const char* path, std::vector<MtlDefinition>& out)
{
    kyv_note("Opening mtl file \"%s\"\n", path);
    TextLineReader reader(file, 16383);
    TextLineReader::Line line;
    MtlDefinition scratch; // what comes before the first "newmtl" is read and dropped
    bool opened = false;
    while (reader.next(line))
    {
        if (line.too_long)
        {
            kyv_warning("Line %d in \"%s\" is too long (> %d bytes) ignoring)\n", line.number, path,
                        16384);
            continue;
        }
        const char* p = skip_blanks(line.text.data(), line.text.data() + line.text.size());
        const char* end = line.text.data() + line.text.size();
        const char* word_end = p;
        while (word_end < end && !is_blank(*word_end))
            ++word_end;
        if (p == word_end || *p == '#')
            continue;
        std::string key(p, word_end);
        // Keywords match in either case, while the value keeps its own.
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        // Exactly one character after the keyword is skipped, so a second blank before a name
        // becomes part of it; blanks at the end are cut.
        const char* value = word_end < end ? word_end + 1 : end;
        const char* value_end = end;
        while (value_end > value && is_blank(value_end[-1]))
            --value_end;
        // Once a definition is open both references point into out, and emplace_back below may
        // move its elements, so the newmtl branch goes through out.back() instead.
        MtlDefinition& definition = opened ? out.back() : scratch;
        obj_material& d = definition.values;
        if (key == "newmtl")
        {
            // The illum line may stand before or after d, so the override of d waits until the
            // next definition opens.
            if (opened && out.back().values.illum <= 3)
                out.back().values.d = 1;
            out.emplace_back();
            out.back().name.assign(value, value_end);
            opened = true;
        }
        else if (key == "ka")
            scan_floats(value, end, d.ka, 3);
        else if (key == "kd")
            scan_floats(value, end, d.kd, 3);
        else if (key == "ks")
            scan_floats(value, end, d.ks, 3);
        else if (key == "d" || key == "tr")
            scan_float(value, end, d.d);
        else if (key == "ns")
            scan_float(value, end, d.ns);
        else if (key == "illum")
            scan_float(value, end, d.illum);
        else if (key == "map_ka")
            definition.map_ka = std::string(value, value_end);
        else if (key == "map_kd")
            definition.map_kd = std::string(value, value_end);
        else
            kyv_warning("Ignoring unknown element \"%s\" in the mtl file\n", key.c_str());
    }
}

} // namespace kyvgeo
