// The stand-in image converter: "convert_image -I cdrs SRC -O TIFF DST" turns a TX3 texture
// (any image Qt reads) into a TIFF file. Exit code 0 on success; otherwise a line on standard
// error and a non-zero exit code.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <cstdio>
#include <cstring>

namespace
{
constexpr int kUsage = 2;
constexpr int kUnreadable = 3;
constexpr int kUnwritable = 4;

int Usage()
{
    std::fputs("usage: convert_image -I cdrs SOURCE -O TIFF DESTINATION\n", stderr);
    return kUsage;
}
} // namespace

int main(int argc, char** argv)
{
    // The TIFF writer is an image plugin; plugins are found through the application object.
    QCoreApplication application(argc, argv);
    if (argc != 7 || std::strcmp(argv[1], "-I") != 0 || std::strcmp(argv[4], "-O") != 0)
        return Usage();
    if (std::strcmp(argv[2], "cdrs") != 0)
    {
        std::fprintf(stderr, "convert_image: input type \"%s\" is not supported (only cdrs)\n",
                     argv[2]);
        return kUsage;
    }
    if (std::strcmp(argv[5], "TIFF") != 0)
    {
        std::fprintf(stderr, "convert_image: output type \"%s\" is not supported (only TIFF)\n",
                     argv[5]);
        return kUsage;
    }
    const QString source = QString::fromUtf8(argv[3]);
    const QString destination = QString::fromUtf8(argv[6]);
    QImageReader reader(source);
    const QImage image = reader.read();
    if (image.isNull())
    {
        std::fprintf(stderr, "convert_image: cannot read \"%s\": %s\n", argv[3],
                     reader.errorString().toUtf8().constData());
        return kUnreadable;
    }
    QImageWriter writer(destination, "tiff");
    if (!writer.write(image))
    {
        std::fprintf(stderr, "convert_image: cannot write \"%s\": %s\n", argv[6],
                     writer.errorString().toUtf8().constData());
        return kUnwritable;
    }
    return 0;
}
