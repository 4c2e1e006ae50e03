// Draws the game picture and writes its two JPEG copies into a folder:
//   drawpicture <pictures folder>
// Each copy is compressed as far as brings its file just under its size, and filler in its
// header makes up the rest to the byte. Beside each goes a copy drawn at twice the resolution
// ("splash@2x.jpg"), in the same form and at the same compression, for screens of twice the
// density.

#include "JpegWriter.h"
#include "NightCity.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

namespace {

struct Copy {
    QString name;
    qsizetype bytes;
    // The form with `filler` bytes more in its header than the least it carries.
    std::function<JpegForm(qsizetype filler)> form;
};

// What an editor leaves in a file it saved: an XMP packet naming the tool, padded as editors
// pad it so that it can grow in place (Adobe's own marker is libjpeg's to write), with lines of
// blanks, 2000 bytes and `filler` more.
std::vector<AppMarker> editorMarkers(qsizetype filler) {
    const qsizetype blanks = 2000 + filler;
    const QByteArray padding =
        QByteArray(99, ' ').append('\n').repeated(blanks / 100) + QByteArray(blanks % 100, ' ');
    const QByteArray xmp =
        QByteArrayLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                          "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                          "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                          "<rdf:Description rdf:about=''"
                          " xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
                          " xmp:CreatorTool='chislovik drawpicture'/>"
                          "</rdf:RDF></x:xmpmeta>\n") +
        padding + "<?xpacket end='w'?>";
    return {{1, QByteArray("http://ns.adobe.com/xap/1.0/", 29) + xmp}};
}

QList<Copy> copies() {
    return {
        {"splash.jpg", 20710,
         [](qsizetype filler) {
             return JpegForm{.progressive = false,
                             .subsampled = true,
                             .jfifMinorVersion = 1,
                             .densityUnit = 1,
                             .density = 300,
                             .adobeMarker = false,
                             .markers = {},
                             .comment = "chislovik drawpicture" + QByteArray(filler, ' ')};
         }},
        {"about.jpg", 96763,
         [](qsizetype filler) {
             return JpegForm{.progressive = true,
                             .subsampled = false,
                             .jfifMinorVersion = 2,
                             .densityUnit = 0,
                             .density = 1,
                             .adobeMarker = true,
                             .markers = editorMarkers(filler),
                             .comment = {}};
         }},
    };
}

struct Compression {
    int tableScale;
    int coarser;
    qsizetype filler;
};

// The largest file not over the size, and the rest as filler: it goes into the header only,
// so it adds to the size byte for byte. Between two table scales, coarser high-frequency steps
// come nearer.
std::optional<Compression> exactInSize(const QImage& picture, const Copy& copy) {
    const auto encode = [&](int tableScale, int coarser) {
        return encodeJpeg(picture, copy.form(0), tableScale, coarser);
    };
    int scale = 1;
    while (scale < 200 && encode(scale, 0).size() > copy.bytes)
        ++scale;
    int coarser = 0;
    qsizetype size = encode(scale, 0).size();
    for (int steps = 1; scale > 1 && steps <= 64; ++steps) {
        const qsizetype finer = encode(scale - 1, steps).size();
        if (finer <= copy.bytes && finer > size) {
            size = finer;
            coarser = steps;
        }
    }
    if (size > copy.bytes)
        return std::nullopt;
    return Compression{coarser > 0 ? scale - 1 : scale, coarser, copy.bytes - size};
}

QString finerName(const QString& name) {
    return QString(name).replace(QStringLiteral(".jpg"), QStringLiteral("@2x.jpg"));
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawpicture <pictures folder>\n");
        return 2;
    }
    const PictureFonts fonts{QStringLiteral(TITLE_FONT), QStringLiteral(SLOGAN_FONT)};
    const QImage picture = drawNightCity(fonts);
    const QImage finer = drawNightCity(fonts, 2);
    if (picture.isNull() || finer.isNull()) {
        std::fprintf(stderr, "drawpicture: cannot load %s or %s\n", TITLE_FONT, SLOGAN_FONT);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + '/';
    for (const Copy& copy : copies()) {
        const auto compression = exactInSize(picture, copy);
        const QByteArray file = compression
                                    ? encodeJpeg(picture, copy.form(compression->filler),
                                                 compression->tableScale, compression->coarser)
                                    : QByteArray();
        if (file.size() != copy.bytes) {
            std::fprintf(stderr, "drawpicture: %s cannot be made %lld bytes\n",
                         qPrintable(copy.name), static_cast<long long>(copy.bytes));
            return 1;
        }
        const QByteArray finerFile =
            encodeJpeg(finer, copy.form(0), compression->tableScale, compression->coarser);
        for (const auto& [name, bytes] :
             {std::pair{copy.name, file}, std::pair{finerName(copy.name), finerFile}}) {
            if (!write(folder + name, bytes)) {
                std::fprintf(stderr, "drawpicture: cannot write %s\n", qPrintable(folder + name));
                return 1;
            }
            std::printf("%s: %lld bytes\n", qPrintable(folder + name),
                        static_cast<long long>(bytes.size()));
        }
    }
    return 0;
}
