// The stand-in image converter as a program: its argument list and its failures.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <fstream>
#include <string>

namespace
{

struct ConverterRun
{
    int exitCode;
    std::string stderrText;
};

ConverterRun Convert(const QStringList& arguments)
{
    QProcess process;
    process.start(CONVERT_IMAGE_PROGRAM, arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError().toStdString()};
}

TEST(ConvertImage, WritesTiffAndRefusesWhatItCannotDo)
{
    support::TempFolder dir;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    const QString source = QString::fromStdString(dir.pathOf("wood.TX3"));
    ASSERT_TRUE(image.save(source, "PNG"));
    std::ofstream(dir.pathOf("junk.TX3")) << "not an image";
    const QString tiff = QString::fromStdString(dir.pathOf("wood.tif"));

    const ConverterRun ok = Convert({"-I", "cdrs", source, "-O", "TIFF", tiff});
    EXPECT_EQ(ok.exitCode, 0) << ok.stderrText;
    QImage back(tiff, "TIFF");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.pixel(2, 2), qRgb(1, 2, 3));

    struct Case
    {
        const char* what;
        QStringList arguments;
        const char* says;
    };
    const QString missing = QString::fromStdString(dir.pathOf("none.TX3"));
    const QString junk = QString::fromStdString(dir.pathOf("junk.TX3"));
    const QString unwritable = QString::fromStdString(dir.path() + "/no/such/folder/x.tif");
    const Case cases[] = {
        {"too few arguments", {"-I", "cdrs", source}, "usage"},
        {"other input type", {"-I", "jpeg", source, "-O", "TIFF", tiff}, "input type"},
        {"other output type", {"-I", "cdrs", source, "-O", "PNG", tiff}, "output type"},
        {"missing source", {"-I", "cdrs", missing, "-O", "TIFF", tiff}, "cannot read"},
        {"not an image", {"-I", "cdrs", junk, "-O", "TIFF", tiff}, "cannot read"},
        {"destination not writable",
         {"-I", "cdrs", source, "-O", "TIFF", unwritable},
         "cannot write"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ConverterRun run = Convert(c.arguments);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.stderrText.find(c.says), std::string::npos) << run.stderrText;
    }
}

} // namespace
