// The stand-in image converter: "convert_image -I cdrs SRC -O TIFF DST" turns a TX3 texture
// (any image Qt reads) into a TIFF file. Exit code 0 on success; otherwise a line on standard
// error and a non-zero exit code. The TIFF replaces DST whole, never over SRC.
#include "support/InputFile.h"
#include "support/ReplacingFile.h"
#include "support/SameFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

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
    const char* source = argv[3];
    const char* destination = argv[6];
    // The image reader would call a folder "File not found".
    if (std::string reason; support::inspect_input(source, reason) == support::InputKind::Folder)
    {
        std::fprintf(stderr, "convert_image: cannot read \"%s\": %s\n", source, reason.c_str());
        return kUnreadable;
    }
    // The image reader would also call a source it may not open "File not found".
    if (const int file = ::open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC); file >= 0)
        ::close(file);
    else if (errno != ENOENT)
    {
        std::fprintf(stderr, "convert_image: cannot read \"%s\": %s\n", source,
                     std::strerror(errno));
        return kUnreadable;
    }
    // However it is spelled (relative, through "..", a link), the source is never written over.
    if (support::names_same_file(source, destination))
    {
        std::fprintf(stderr, "convert_image: cannot write \"%s\": it is the image being read\n",
                     destination);
        return kUnwritable;
    }
    // A folder, a device (/dev/null), a pipe or a socket is never replaced by a file: refused
    // before anything is made.
    if (const int problem = support::replacement_problem(destination))
    {
        std::fprintf(stderr, "convert_image: cannot write \"%s\": %s\n", destination,
                     support::error_text(problem));
        return kUnwritable;
    }
    QImageReader reader(QString::fromUtf8(source));
    const QImage image = reader.read();
    if (image.isNull())
    {
        std::fprintf(stderr, "convert_image: cannot read \"%s\": %s\n", source,
                     reader.errorString().toUtf8().constData());
        return kUnreadable;
    }
    // Encoded in memory, then put in place whole: a link at the destination is replaced, and
    // its target never written.
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image))
    {
        std::fprintf(stderr, "convert_image: cannot write \"%s\": %s\n", destination,
                     writer.errorString().toUtf8().constData());
        return kUnwritable;
    }
    int error = 0;
    if (!support::replace_file(destination,
                               std::string_view(tiff.constData(), static_cast<size_t>(tiff.size())),
                               &error))
    {
        std::fprintf(stderr, "convert_image: cannot write \"%s\": %s\n", destination,
                     support::error_text(error));
        return kUnwritable;
    }
    return 0;
}
