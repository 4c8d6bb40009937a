// QuorinColladaTest: converts a COLLADA file into OBJ/MTL.
//   QuorinColladaTest <unused> <input.dae> <output.obj>
#include "converters/collada/QuorinColladaReader.h"
#include "core/QuorinConverterEntry.h"

int main(int argc, char** argv)
{
    quorin::ConverterOptions options;
    options.setting = EQuorinObjWriterSetting::FbxCollada;
    options.usage = "<unused> <input.dae> <output.obj>";
    return quorin::RunConverter(
        argc, argv,
        [argv](const CQuorinString& path)
        {
            std::string failure;
            std::vector<CrtLeftOutReference> leftOut;
            CQuorinDocument* document = ImportColladaFile(path, &failure, &leftOut);
            // Only a conversion that writes something has anything left out of it. The frame
            // calls the import with the output given, and names the OBJ file this way.
            if (document && !leftOut.empty())
            {
                CQuorinString obj(quorin::AbsolutePath(argv[3]).c_str());
                if (obj.GetExtension().IsEmpty())
                    obj.SetExtension(CQuorinString(L"obj"));
                ReportLeftOutReferences(leftOut, obj, path.ToNarrow());
            }
            return quorin::ImportOutcome(document, failure);
        },
        options);
}
