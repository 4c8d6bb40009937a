// Tandrel: converts a Rhino 3DM model into OBJ/MTL.
//   Tandrel <unused> <input.3dm> <output.obj>
#include "converters/rhino/QuorinRhinoReader.h"
#include "core/QuorinConverterEntry.h"

// Passes RunConverter the Rhino import as a callback and returns its result as the exit code; a
// partly damaged model still yields a document, with the damage text carried beside it.
int main(int argc, char** argv)
{
    quorin::ConverterOptions options;
    options.setting = EQuorinObjWriterSetting::Rhino;
    options.usage = "<unused> <input.3dm> <output.obj>";
    return quorin::RunConverter(
        argc, argv,
        [](const CQuorinString& path)
        {
            // The reader ends with this call but the document outlives it, since the reader holds
            // only a plain pointer; both messages are read after Import, which resets them at its
            // start.
            CQuorinRhinoReader reader;
            CQuorinDocument* document = reader.Import(path);
            quorin::ImportOutcome outcome(document, reader.GetFailureReason());
            outcome.inputDamage = reader.GetReadDamage();
            return outcome;
        },
        options);
}
