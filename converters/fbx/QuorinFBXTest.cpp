// QuorinFBXTest: converts an FBX file into OBJ/MTL.
//   QuorinFBXTest <unused> <input.fbx> <output.obj>
#include "converters/fbx/QuorinFbxReader.h"
#include "core/QuorinConverterEntry.h"

int main(int argc, char** argv)
{
    CQuorinFbxReader reader;
    quorin::ConverterOptions options;
    options.setting = EQuorinObjWriterSetting::FbxCollada;
    options.usage = "<unused> <input.fbx> <output.obj>";
    const int result = quorin::RunConverter(
        argc, argv,
        [&reader](const CQuorinString& path)
        {
            // The program keeps the SDK manager and imports without animation.
            CQuorinDocument* document = reader.ImportWithOptions(false, true, path);
            return quorin::ImportOutcome(document, reader.GetFailureReason());
        },
        options);
    reader.FreeState();
    return result;
}
