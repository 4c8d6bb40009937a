// Brenlow: converts a SolidWorks part, library feature part, assembly or drawing into OBJ/MTL.
//   Brenlow <unused> <input> <output.obj>
#include "readers/solidworks/import/QuorinSolidWorksReader.h"

#include "core/QuorinConverterEntry.h"
#include "core/QuorinDocumentsContainer.h"

int main(int argc, char** argv)
{
    quorin::ConverterOptions options;
    options.setting = EQuorinObjWriterSetting::SolidWorks;
    options.usage = "<unused> <input.sldprt|.sldasm|.slddrw> <output.obj>";
    return quorin::RunConverter(
        argc, argv,
        [](const CQuorinString& path)
        {
            CQuorinSolidWorksReader reader;
            reader.SetDocumentContainer(CQuorinDocumentsContainer::GetInstance());
            CQuorinDocument* document = reader.Import(path);
            return quorin::ImportOutcome(document, reader.GetFailureReason());
        },
        options);
}
