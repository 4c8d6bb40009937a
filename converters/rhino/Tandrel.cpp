// Tandrel: converts a Rhino 3DM model into OBJ/MTL.
//   Tandrel <unused> <input.3dm> <output.obj>
#include "converters/rhino/QuorinRhinoReader.h"
#include "core/QuorinConverterEntry.h"

int main(int argc, char** argv)
{
    quorin::ConverterOptions options;
    options.setting = EQuorinObjWriterSetting::Rhino;
    return quorin::RunConverter(
        argc, argv,
        [](const CQuorinString& path)
        {
            CQuorinRhinoReader reader;
            return reader.Import(path);
        },
        options);
}
