// The import flow on the committed fixtures (tests/data/make_models.sh): what each file
// decodes to, the endings, the version rule, two imports in one process, the exported reader,
// the sketch-picture pass, and damaged display lists.
#include "readers/solidworks/import/QuorinSolidWorksReader.h"
#include "readers/solidworks/import/CPonderaDoc.h"
#include "readers/solidworks/import/suMaterials.h"
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/storage/suStorageFile.h"
#include "readers/solidworks/tests/support/SwFixtureModels.h"

#include "core/Quorin3DObject.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinMaterial.h"
#include "support/TempFolder.h"
#include "support/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using support::test::data_path;
using Kind = CPonderaDoc::ModelKind;

// Widens each char by itself without decoding, which is right for ASCII paths only.
std::wstring Wide(const std::string& text)
{
    return {text.begin(), text.end()};
}

CQuorinString FixturePath(const std::string& name)
{
    return CQuorinString(Wide(data_path(name)));
}

// There is no default label, so a compiler that warns about missing cases points here when a
// fixture kind is added. The return after the switch covers values outside the enumeration.
Kind KindOf(swtest::FixtureKind kind)
{
    switch (kind)
    {
    case swtest::FixtureKind::Part:
        return Kind::Part;
    case swtest::FixtureKind::Assembly:
        return Kind::Assembly;
    case swtest::FixtureKind::Drawing:
        return Kind::Drawing;
    }
    return Kind::Unknown;
}

class SolidWorksImport : public swrecords::test::RecordTest
{
protected:
    // Entities of a kind that the import added: a document made with its defaults holds one.
    static int Count(const CQuorinDocument& document, EQuorinEntityType type)
    {
        return document.GetEntityCount(type) - 1;
    }
};

// Ties the committed files to the builder: when the builder's output changes, the files have to be
// made again. Four of them hold the same part, stored in three ways, and must unpack to the same
// bytes.
TEST_F(SolidWorksImport, EachFixtureDecodesToWhatTheBuilderWritesNow)
{
    const struct
    {
        const char* file;
        swtest::FixtureModel model;
        suStreamKind kind;
    } cases[] = {
        {"part.SLDPRT", swtest::SmallPart(), suStreamPlain},
        {"part_zlb.SLDPRT", swtest::SmallPart(), suStreamZlibBlocks},
        {"part_zlb16.sldprt", swtest::SmallPart(), suStreamZlibBlocks},
        {"part_imploded.sldlfp", swtest::SmallPart(), suStreamImplode},
        {"assembly.SLDASM", swtest::Assembly(), suStreamPlain},
        {"drawing.SLDDRW", swtest::Drawing(), suStreamZlibBlocks},
        {"old_part.sldprt", swtest::OldPart(), suStreamPlain},
    };
    for (const auto& c : cases)
    {
        suStorageFile_c storage;
        storage.Open(Wide(data_path(c.file)));
        ASSERT_TRUE(storage.HasRoot()) << c.file;
        // The file's two versions are reduced to the one its records are read with, which must be
        // the version the model was built for.
        EXPECT_EQ(suStorageFile_c::AcceptedFileVersion(storage.GetModelVersion(),
                                                       storage.GetDisplayListVersion()),
                  c.model.version)
            << c.file;
        // The steps build on each other: the stream is looked up in the storage opened here, and
        // the kind and bytes asked for below are those of the stream opened last.
        EXPECT_EQ(storage.OpenSubStorage(L"Contents"), 1) << c.file;
        ASSERT_EQ(storage.OpenStream(L"DisplayLists"), 1) << c.file;
        EXPECT_EQ(storage.GetStreamKind(), c.kind) << c.file;
        const std::vector<std::uint8_t> bytes(storage.GetStreamBytes().begin(),
                                              storage.GetStreamBytes().end());
        // Compared as a truth value, so that a failure prints the hint and not the bytes.
        EXPECT_TRUE(bytes == c.model.stream) << c.file << ": make_models.sh is due";
    }
}

// Only what follows the last dot counts: .prt alone is enough, prt without a dot is not, and in
// a.sldprt.bak the last ending decides. The dot in the folder name of /x.y/ does not disturb the
// match, while a slash after the ending does.
TEST_F(SolidWorksImport, EndingsChooseTheReaderInAsciiLowerCase)
{
    const struct
    {
        const wchar_t* path;
        Kind kind;
    } cases[] = {
        {L"a.sldprt", Kind::Part},
        {L"/x.y/A.SLDPRT", Kind::Part},
        {L"a.PrtDot", Kind::Part},
        {L"a.prt", Kind::Part},
        {L".prt", Kind::Part},
        {L"a.SLDLFP", Kind::Part},
        {L"a.lfp", Kind::Part},
        {L"a.sldasm", Kind::Assembly},
        {L"a.ASMDOT", Kind::Assembly},
        {L"a.asm", Kind::Assembly},
        {L"a.SldDrw", Kind::Drawing},
        {L"a.drwdot", Kind::Drawing},
        {L"a.DRW", Kind::Drawing},
        {L"a.txt", Kind::Unknown},
        {L"prt", Kind::Unknown},
        {L"", Kind::Unknown},
        {L"a.sldprt.bak", Kind::Unknown},
        // Only ASCII letters are lowered: a dotless capital I stays what it is.
        {L"a.\u0130RT", Kind::Unknown},
        {L"a.sldprt/", Kind::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPonderaDoc::ModelKindOf(c.path), c.kind)
            << std::string(c.path, c.path + wcslen(c.path));
}

// A failed import still adds a document to the container and makes it current, but that document
// has no objects and the caller gets null. A successful one returns the current document itself.
TEST_F(SolidWorksImport, ReadableFilesGiveTheirDocumentOthersNoneAndAnEmptyOne)
{
    const struct
    {
        const char* file;
        bool read;
        int objects; // hidden ones included
    } cases[] = {
        {"part.SLDPRT", true, 3},
        {"part_zlb.SLDPRT", true, 3},
        {"part_zlb16.sldprt", true, 3},
        {"part_imploded.sldlfp", true, 3},
        {"assembly.SLDASM", true, 3},
        {"drawing.SLDDRW", true, 0},
        {"old_part.sldprt", true, 1},
        {"part_model_4101.sldprt", false, 0},
        {"part_display_lists_628.sldprt", false, 0},
        {"part_without_display_lists.sldprt", false, 0},
        {"not_compound.sldprt", false, 0},
        {"missing.sldprt", false, 0},
        {"make_models.sh", false, 0},
    };
    for (const auto& c : cases)
    {
        // Starts every round afresh, so the container is fetched after it and not once before the
        // loop.
        SetUp();
        CQuorinDocumentsContainer* container = CQuorinDocumentsContainer::GetInstance();
        const std::size_t before = container->GetDocumentCount();
        CQuorinSolidWorksReader reader;
        reader.SetDocumentContainer(container);
        CQuorinDocument* document = reader.Import(FixturePath(c.file));
        EXPECT_EQ(CQuorinDocumentsContainer::GetInstance(), container) << c.file;
        ASSERT_EQ(container->GetDocumentCount(), before + 1) << c.file;
        CQuorinDocument* current = container->GetCurrentDocument();
        EXPECT_EQ(document, c.read ? current : nullptr) << c.file;
        // A drawing that was read has no objects either, so the count alone cannot tell it from a
        // failure; the returned pointer does.
        EXPECT_EQ(Count(*current, eQuorinType3DObject), c.objects) << c.file;
    }
}

// The same bytes are refused as part.txt and read as PART.Prt, so valid content does not make up
// for an unknown ending. No container is set on this reader, and the import still returns a
// document.
TEST_F(SolidWorksImport, AValidFileWithAnotherEndingIsNotRead)
{
    support::TempFolder folder;
    const std::string copy = folder.pathOf("part.txt");
    std::filesystem::copy_file(data_path("part.SLDPRT"), copy);
    CQuorinSolidWorksReader reader;
    EXPECT_EQ(reader.Import(CQuorinString(Wide(copy))), nullptr);
    const std::string renamed = folder.pathOf("PART.Prt");
    std::filesystem::rename(copy, renamed);
    EXPECT_NE(reader.Import(CQuorinString(Wide(renamed))), nullptr);
}

// One reader object does both imports, so anything kept from the first file would show in the
// second, as a shared material or as a name with a running suffix.
TEST_F(SolidWorksImport, TwoImportsMakeTwoDocumentsEachWithItsOwnMaterials)
{
    CQuorinSolidWorksReader reader;
    reader.SetDocumentContainer(CQuorinDocumentsContainer::GetInstance());
    CQuorinDocument* first = reader.Import(FixturePath("part.SLDPRT"));
    CQuorinDocument* second = reader.Import(FixturePath("part_zlb.SLDPRT"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(CQuorinDocumentsContainer::GetInstance()->GetCurrentDocument(), second);
    // Steel, Green Paint and Wood again, made anew and named as in the first file.
    ASSERT_EQ(Count(*second, eQuorinTypeMaterial), 3);
    // Material 0 is the document's default, so the imported ones are 1 to 3.
    for (int i = 1; i <= 3; ++i)
    {
        EXPECT_EQ(second->GetMaterial(i)->GetOwnerDocument(), second);
        EXPECT_EQ(second->GetMaterial(i)->GetName().GetStdWString(),
                  first->GetMaterial(i)->GetName().GetStdWString());
    }
    // Catches an object that points at a material of the first document, which has its own under
    // the same names.
    for (int i = 1; i <= Count(*second, eQuorinType3DObject); ++i)
    {
        const CQuorinMaterial* material = second->Get3DObject(i)->GetMaterial();
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetOwnerDocument(), second) << i;
    }
}

// An ID gives its document's UUID and an index in that document. The lookup goes through the
// container, so it works only if the test program and the reader see the same one.
TEST_F(SolidWorksImport, AnIdTakenInTheProgramResolvesToTheLibrarysEntity)
{
    CQuorinSolidWorksReader reader;
    reader.SetDocumentContainer(CQuorinDocumentsContainer::GetInstance());
    CQuorinDocument* document = reader.Import(FixturePath("assembly.SLDASM"));
    ASSERT_NE(document, nullptr);
    // Entity 0 is the default object and the assembly adds three, so 2 is the second of these.
    CQuorin3DObject* object = document->Get3DObject(2);
    ASSERT_NE(object, nullptr);
    const CQuorinID id = object->GetOwnID();
    CQuorinDocument* found =
        CQuorinDocumentsContainer::GetInstance()->GetDocument(id.GetDocumentUUID());
    EXPECT_EQ(found, document);
    EXPECT_EQ(found->Get3DObject(id.GetIndex()), object);
    EXPECT_EQ(id.GetEntity(), object);
    // So do the IDs the object holds.
    EXPECT_EQ(object->GetMaterial()->GetOwnerDocument(), document);
}

// The names are mangled by the Itanium C++ rules, so they pin the signatures too: Import takes its
// string by value, and the container is passed as a pointer. Changing a parameter type changes the
// symbol, and programs linked against the former one no longer find it.
TEST_F(SolidWorksImport, TheReaderIsExportedByName)
{
    // RTLD_NOW resolves the library's undefined functions while loading, so a missing one fails
    // here. RTLD_LOCAL keeps its symbols out of other lookups; dlsym finds them through the
    // handle.
    void* library = dlopen(QUORIN_SOLIDWORKS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* symbol : {
             "_ZN23CQuorinSolidWorksReaderC1Ev",    // default constructor
             "_ZN23CQuorinSolidWorksReaderC1ERKS_", // copy
             "_ZN23CQuorinSolidWorksReaderaSERKS_", // assignment
             "_ZTV23CQuorinSolidWorksReader",       // virtual table
             "_ZN23CQuorinSolidWorksReader6ImportE13CQuorinString",
             "_ZN23CQuorinSolidWorksReader20SetDocumentContainerEP25CQuorinDocumentsContainer",
         })
        EXPECT_NE(dlsym(library, symbol), nullptr) << symbol;
    dlclose(library);
}

// Each bitmap gets a picture in the order it was added, so the list has four entries although only
// the first has bytes. A stream that does not exist, a name that was not set and a null record
// each give an empty picture, and the open still succeeds.
TEST_F(SolidWorksImport, SketchPicturesAreLoadedAfterTheDisplayLists)
{
    // The import itself meets none; these stand for ones a part would hold.
    moSketchBitmapData_c named;
    named.m_streamName = L"SketchPicture1";
    moSketchBitmapData_c missing;
    missing.m_streamName = L"NoSuchStream";
    moSketchBitmapData_c unnamed;
    // Declared after the data records, so it is destroyed first and its bitmaps do not outlive
    // what they point at.
    CPonderaDoc pondera;
    for (moSketchBitmapData_c* data :
         {&named, &missing, &unnamed, static_cast<moSketchBitmapData_c*>(nullptr)})
    {
        auto bitmap = std::make_unique<moSketchBitmap_c>();
        bitmap->m_data = data;
        pondera.AddSketchBitmap(std::move(bitmap));
    }
    // No result document was set before; opening the file provides one.
    ASSERT_EQ(pondera.OpenDisplayLists(Wide(data_path("part.SLDPRT"))), 1);
    EXPECT_EQ(Count(*pondera.GetResultDocument(), eQuorinType3DObject), 3);
    const std::vector<mfc::CByteArray>& pictures = pondera.GetSketchPictures();
    ASSERT_EQ(pictures.size(), 4u);
    const std::string expected = "\x89PNG fixture picture";
    EXPECT_EQ(std::string(pictures[0].Bytes().begin(), pictures[0].Bytes().end()), expected);
    for (std::size_t i = 1; i < pictures.size(); ++i)
        EXPECT_EQ(pictures[i].GetSize(), 0u) << i;

    // Assemblies and drawings load none.
    ASSERT_EQ(pondera.OpenDisplayLists(Wide(data_path("assembly.SLDASM"))), 1);
    // The same reader object went on to a second file, so the pictures of the first must be gone
    // too.
    EXPECT_TRUE(pondera.GetSketchPictures().empty());
}

// Runs the reader of the model's kind on the bytes, as the import does after opening the
// stream, in a fresh process state; the objects the document holds afterwards.
int ReadStream(const std::vector<std::uint8_t>& bytes, const swtest::FixtureModel& model,
               bool* finished = nullptr)
{
    // The process state is reset first, then the per-file tables, and only then is the document
    // made, so that it belongs to the state the reading uses.
    quorin::ResetProcessState();
    suCurrentReaderState().ResetForFile();
    CPonderaDoc pondera;
    pondera.SetResultDocument(CQuorinDocument::Create(true));
    mfc::CArchive ar(bytes, suSerialClasses());
    const bool read = pondera.ReadDisplayLists(ar, model.version, KindOf(model.kind));
    if (finished != nullptr)
        *finished = read;
    return pondera.GetResultDocument()->GetEntityCount(eQuorinType3DObject) - 1;
}

// Every length short of the whole is tried, from an empty stream up. The object count of the full
// stream is the upper bound, so a cut must not make the reader invent objects.
TEST_F(SolidWorksImport, CutStreamsFailOrKeepPartOfTheirObjects)
{
    for (const swtest::FixtureModel& model : swtest::FixtureModels())
    {
        const int whole = ReadStream(model.stream, model);
        for (std::size_t n = 0; n < model.stream.size(); ++n)
        {
            const std::vector<std::uint8_t> cut(model.stream.begin(), model.stream.begin() + n);
            // Judged only where the outcome is fixed; after the first eight bytes, a cut part or
            // assembly may report either.
            bool finished = false;
            const int objects = ReadStream(cut, model, &finished);
            ASSERT_LE(objects, whole) << model.name << " cut at " << n;
            // Parts and assemblies keep what they read of their records; a drawing's reading
            // and every header fail.
            if (model.kind == swtest::FixtureKind::Drawing || n < 8)
            {
                ASSERT_FALSE(finished) << model.name << " cut at " << n;
            }
        }
    }
}

// Counts and return values are ignored, because a changed byte may still make a readable stream. A
// crash, or an exception leaving ReadStream, fails the test.
TEST_F(SolidWorksImport, AnyChangedByteOfThePartEndsCleanly)
{
    const swtest::FixtureModel part = swtest::SmallPart();
    for (std::size_t at = 0; at < part.stream.size(); ++at)
        for (std::uint8_t change : {0x01, 0x80, 0xFF})
        {
            // A new copy each time, so that exactly one byte differs from the good stream.
            std::vector<std::uint8_t> bytes = part.stream;
            // The masks flip the lowest bit, the highest bit and all eight: 0x05 becomes 0x04,
            // 0x85 and 0xFA.
            bytes[at] ^= change;
            ReadStream(bytes, part);
        }
    SUCCEED() << "no crash, no sanitizer finding";
}

} // namespace
