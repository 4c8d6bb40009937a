// QuorinColladaTest: converts a COLLADA file into OBJ/MTL.
//   QuorinColladaTest <unused> <input.dae> <output.obj>
#include "converters/collada/QuorinColladaReader.h"
#include "core/QuorinConverterEntry.h"

int main(int argc, char** argv)
{
    quorin::ConverterOptions options;
    options.setting = EQuorinObjWriterSetting::FbxCollada;
    return quorin::RunConverter(
        argc, argv, [](const CQuorinString& path) { return ImportColladaFile(path); }, options);
}
