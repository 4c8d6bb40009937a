// QuorinColladaTest: converts a COLLADA file into OBJ/MTL.
//   QuorinColladaTest <unused> <input.dae> <output.obj>
#include "converters/collada/QuorinColladaReader.h"
#include "core/QuorinConverterEntry.h"

// Gives the shared converter runner the command line, the FbxCollada writer setting and a callback
// that imports one path, so the document, the failure text and the converted list of left-out
// references travel back together in a single outcome.
int main(int argc, char** argv)
{
    quorin::ConverterOptions options;
    options.setting = EQuorinObjWriterSetting::FbxCollada;
    options.usage = "<unused> <input.dae> <output.obj>";
    return quorin::RunConverter(
        argc, argv,
        [](const CQuorinString& path)
        {
            std::string failure;
            std::vector<CrtLeftOutReference> leftOut;
            CQuorinDocument* document = ImportColladaFile(path, &failure, &leftOut);
            quorin::ImportOutcome outcome(document, failure);
            outcome.leftOut = LeftOutParts(leftOut);
            return outcome;
        },
        options);
}
