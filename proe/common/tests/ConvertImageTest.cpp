// The stand-in image converter as a program: its argument list and its failures.
#include "core/tests/support/RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// Binary mode hands over the bytes as they lie on the disk, so two reads can be compared exactly.
// A file that cannot be opened reads as an empty string and is not reported here.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ConverterRun
{
    // -1 stands for a converter that crashed, so a crash can never pass for the success code 0.
    int exitCode;
    std::string stderrText;
};

// unprivileged: where the test runs as root, whom no permission bit stops, the converter runs
// without the capabilities that let root pass them by (still as root, so that it reaches
// everything it reaches otherwise).
ConverterRun Convert(const QStringList& arguments, bool unprivileged = false)
{
    QProcess process;
    // An ordinary user is already stopped by a file's mode bits, so the modifier is set just for
    // root.
    if (unprivileged && ::geteuid() == 0)
        process.setChildProcessModifier(
            []
            {
                // This runs in the child between fork and exec. The bounding set limits what root
                // regains at exec, so the converter starts without both capabilities. If a drop
                // fails, the child ends with 127 and no message, and the check on the error text
                // then fails instead of passing by accident.
                if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
                    ::_exit(127);
            });
    process.start(CONVERT_IMAGE_PROGRAM, arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError().toStdString()};
}

// The conversions share one folder: first two that succeed, then a table of refusals, then a write
// that runs out of room. The closing checks look at the source and the special files after all of
// these.
TEST(ConvertImage, WritesTiffAndRefusesWhatItCannotDo)
{
    support::TempFolder dir;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    const QString source = QString::fromStdString(dir.pathOf("wood.TX3"));
    // The format is named because the TX3 ending does not tell Qt which one to write.
    ASSERT_TRUE(image.save(source, "PNG"));
    std::ofstream(dir.pathOf("junk.TX3")) << "not an image";
    const QString tiff = QString::fromStdString(dir.pathOf("wood.tif"));

    const ConverterRun ok = Convert({"-I", "cdrs", source, "-O", "TIFF", tiff});
    EXPECT_EQ(ok.exitCode, 0) << ok.stderrText;
    QImage back(tiff, "TIFF");
    ASSERT_FALSE(back.isNull());
    // The colour must come back exactly, which also shows that the TIFF holds the picture and not
    // just a valid header.
    EXPECT_EQ(back.pixel(2, 2), qRgb(1, 2, 3));

    // A link at the destination is replaced by the TIFF; its target is never written.
    std::ofstream(dir.pathOf("victim")) << "not yours";
    // The link exists before the conversion, so a converter that simply opened its destination for
    // writing would follow it into "victim".
    fs::create_symlink(dir.pathOf("victim"), dir.pathOf("planted.tif"));
    const QString planted = QString::fromStdString(dir.pathOf("planted.tif"));
    const ConverterRun through = Convert({"-I", "cdrs", source, "-O", "TIFF", planted});
    EXPECT_EQ(through.exitCode, 0) << through.stderrText;
    EXPECT_EQ(ReadFile(dir.pathOf("victim")), "not yours");
    // symlink_status does not follow links, so this holds only if the link itself gave way to a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.pathOf("planted.tif"))));
    EXPECT_FALSE(QImage(planted, "TIFF").isNull());

    struct Case
    {
        const char* what;
        QStringList arguments;
        // A part of the error text that must appear. The exit code alone would not tell the
        // intended refusal from another failure.
        std::string says;
        bool unprivileged = false;
    };
    const QString missing = QString::fromStdString(dir.pathOf("none.TX3"));
    const QString junk = QString::fromStdString(dir.pathOf("junk.TX3"));
    const QString unwritable = QString::fromStdString(dir.path() + "/no/such/folder/x.tif");
    const QString folder = QString::fromStdString(dir.pathOf("folder.TX3"));
    fs::create_directories(folder.toStdString());
    // Taken before the refusals run, to be compared with the file once they are over.
    const std::string original = ReadFile(source.toStdString());
    // Relative to the test's working folder, which the converter inherits because no other is set
    // for the process.
    const QString relative =
        QString::fromStdString(fs::relative(source.toStdString(), fs::current_path()).string());
    fs::create_symlink(source.toStdString(), dir.pathOf("link.tif"));
    const QString link = QString::fromStdString(dir.pathOf("link.tif"));
    const QString closed = QString::fromStdString(dir.pathOf("closed.TX3"));
    // Saved first and closed afterwards, since mode 0 would also stop an ordinary user from
    // writing it.
    ASSERT_TRUE(image.save(closed, "PNG"));
    ::chmod(closed.toStdString().c_str(), 0);
    const QString fifo = QString::fromStdString(dir.pathOf("fifo.tif"));
    ASSERT_EQ(::mkfifo(fifo.toStdString().c_str(), 0600), 0);
    // Apart from the short argument list, each row takes the call that worked above and changes
    // one thing in it, so the message can be traced to that change.
    const Case cases[] = {
        {"too few arguments", {"-I", "cdrs", source}, "usage"},
        {"other input type", {"-I", "jpeg", source, "-O", "TIFF", tiff}, "input type"},
        {"other output type", {"-I", "cdrs", source, "-O", "PNG", tiff}, "output type"},
        {"missing source", {"-I", "cdrs", missing, "-O", "TIFF", tiff}, "cannot read"},
        {"not an image", {"-I", "cdrs", junk, "-O", "TIFF", tiff}, "cannot read"},
        {"destination not writable",
         {"-I", "cdrs", source, "-O", "TIFF", unwritable},
         "cannot write"},
        {"a folder as source", {"-I", "cdrs", folder, "-O", "TIFF", tiff}, "it is a folder"},
        // The source is never written over, however the destination spells it.
        {"the source as destination",
         {"-I", "cdrs", source, "-O", "TIFF", source},
         "it is the image being read"},
        {"the source spelled relatively",
         {"-I", "cdrs", source, "-O", "TIFF", relative},
         "it is the image being read"},
        {"a link to the source",
         {"-I", "cdrs", source, "-O", "TIFF", link},
         "it is the image being read"},
        {"a source its user may not read",
         {"-I", "cdrs", closed, "-O", "TIFF", tiff},
         "cannot read \"" + closed.toStdString() + "\": Permission denied",
         true},
        // Never replaced by a file: the system's /dev/null (the tests may run as root), a pipe.
        {"a device as destination",
         {"-I", "cdrs", source, "-O", "TIFF", "/dev/null"},
         "cannot write \"/dev/null\": it is not a regular file"},
        {"a pipe as destination",
         {"-I", "cdrs", source, "-O", "TIFF", fifo},
         "cannot write \"" + fifo.toStdString() + "\": it is not a regular file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ConverterRun run = Convert(c.arguments, c.unprivileged);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.stderrText.find(c.says), std::string::npos) << run.stderrText;
    }
    // Under a file-size limit (`ulimit -f`), with SIGXFSZ at its default as a shell leaves it,
    // a TIFF that does not fit fails as on a full disk: the reason, the older file kept, no
    // temporary beside it.
    {
        // At three bytes a pixel this is 200 * 200 * 3 = 120000 bytes of colour, against 48 for
        // the small picture.
        QImage big(200, 200, QImage::Format_RGB32);
        big.fill(qRgb(4, 5, 6));
        const std::string bigSource = dir.pathOf("big.TX3");
        ASSERT_TRUE(big.save(QString::fromStdString(bigSource), "PNG"));
        const std::string older = dir.pathOf("older.tif");
        std::ofstream(older) << "older tif";
        const std::string errors = dir.pathOf("limited.stderr");
        // The default action of SIGXFSZ ends the process, so the message can appear only if the
        // converter keeps the signal from killing it and sees the write fail. The result must be
        // exactly 4 here, where the table accepts any code but 0.
        EXPECT_EQ(quorin::test::RunProgram(
                      {CONVERT_IMAGE_PROGRAM, "-I", "cdrs", bigSource, "-O", "TIFF", older},
                      {"", "", errors, 4096}),
                  4);
        EXPECT_EQ(ReadFile(errors),
                  "convert_image: cannot write \"" + older + "\": File too large\n");
        EXPECT_EQ(ReadFile(older), "older tif");
        // A leftover temporary would show as a name starting with a dot. The folder also served
        // the earlier conversions, so their leftovers would be found too.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    EXPECT_EQ(ReadFile(source.toStdString()), original) << "the source stays byte for byte";
    EXPECT_TRUE(fs::is_symlink(link.toStdString()));
    // Run as root, a converter that renamed its result over the destination would have replaced
    // the device for the whole system.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(fifo.toStdString()));
}

} // namespace
