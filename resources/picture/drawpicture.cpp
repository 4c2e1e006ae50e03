// Draws the game picture and writes its two JPEG copies into a folder:
//   drawpicture <pictures folder>
// Each copy is compressed as far as brings its file nearest to its size.

#include "JpegWriter.h"
#include "NightCity.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

struct Copy {
    QString name;
    JpegForm form;
    qsizetype bytes;
};

// What an editor leaves in a file it saved: an XMP packet naming the tool, padded as editors
// pad it so that it can grow in place (Adobe's own marker is libjpeg's to write).
std::vector<AppMarker> editorMarkers() {
    const QByteArray padding = QByteArray(99, ' ').append('\n').repeated(20);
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
        {"splash.jpg",
         {.progressive = false,
          .subsampled = true,
          .jfifMinorVersion = 1,
          .densityUnit = 1,
          .density = 300,
          .adobeMarker = false,
          .markers = {}},
         20710},
        {"about.jpg",
         {.progressive = true,
          .subsampled = false,
          .jfifMinorVersion = 2,
          .densityUnit = 0,
          .density = 1,
          .adobeMarker = true,
          .markers = editorMarkers()},
         96763},
    };
}

QByteArray nearestInSize(const QImage& picture, const Copy& copy) {
    QByteArray best;
    for (int tableScale = 1; tableScale <= 200; ++tableScale) {
        const QByteArray file = encodeJpeg(picture, copy.form, tableScale);
        if (best.isEmpty() ||
            std::abs(file.size() - copy.bytes) < std::abs(best.size() - copy.bytes)) {
            best = file;
        }
    }
    return best;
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
    const QImage picture = drawNightCity({QStringLiteral(TITLE_FONT), QStringLiteral(SLOGAN_FONT)});
    if (picture.isNull()) {
        std::fprintf(stderr, "drawpicture: cannot load %s or %s\n", TITLE_FONT, SLOGAN_FONT);
        return 1;
    }
    for (const Copy& copy : copies()) {
        const QString path = QString::fromLocal8Bit(argv[1]) + '/' + copy.name;
        const QByteArray file = nearestInSize(picture, copy);
        if (!write(path, file)) {
            std::fprintf(stderr, "drawpicture: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s: %lld bytes\n", qPrintable(path), static_cast<long long>(file.size()));
    }
    return 0;
}
