/*
 * Checks the pictures, glyphs and icons in two ways. Raw bytes go from contents() through
 * headerSegments(), whose segments samplingFactors() and applicationMarkers() read; the icon's
 * bytes are read at their offsets instead. Decoded images are compared pixel by pixel with the
 * sixteen-colour table or with one another, or as a whole through meanDifference(). The tests
 * share no state, so they can run singly or in any order.
 */
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr QRgb Olive = 0xFF808000;
constexpr QRgb Grey = 0xFF808080;
constexpr QRgb White = 0xFFFFFFFF;
constexpr std::array<QRgb, 16> Vga{
    0xFF000000, 0xFF800000, 0xFF008000, Olive,      0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    Grey,       0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, White,
};

// Exact match, alpha included: 0xFFFF0000 is in the table, while 0x80FF0000, the same red half
// transparent, is not.
bool isVga(QRgb pixel) {
    return std::find(Vga.begin(), Vga.end(), pixel) != Vga.end();
}

// A file that can't be opened looks like an empty one, in which headerSegments() finds nothing and
// the size checks on raw bytes fail.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One pixel format throughout, because QImage's == calls images of different formats unequal,
// whatever they show.
QImage argb(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// The marker is the byte after 0xFF. The data starts behind the two length bytes, so offsets into
// it are four less than from the segment's 0xFF.
struct Segment {
    int marker;
    QByteArray data;
};

// The segments in front of the first scan: everything a JPEG file says about itself.
QList<Segment> headerSegments(const QByteArray& file) {
    QList<Segment> segments;
    qsizetype at = 2; // past SOI
    // A step needs four bytes: 0xFF, the marker and the length. The walk ends at 0xDA, start of
    // scan, because the compressed data behind it is not chained by lengths.
    while (at + 4 <= file.size() && quint8(file[at]) == 0xFF && quint8(file[at + 1]) != 0xDA) {
        // The length counts its own two bytes but not the marker's two. A segment of length 16 at
        // offset 2 has 14 bytes of data from offset 6, and the next one starts at 2 + 2 + 16 = 20.
        const int length = qFromBigEndian<quint16>(file.constData() + at + 2);
        segments.append({quint8(file[at + 1]), file.mid(at + 4, length - 2)});
        at += 2 + length;
    }
    return segments;
}

bool isStartOfFrame(int marker) {
    // The range holds the frame headers, such as 0xC0 baseline and 0xC2 progressive, but also
    // three others: 0xC4 for Huffman tables, the reserved 0xC8, and 0xCC for arithmetic coding.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// "APP<n> <identifier>", the identifier being the text up to the first NUL.
QStringList applicationMarkers(const QList<Segment>& segments) {
    QStringList markers;
    for (const Segment& segment : segments) {
        if (segment.marker >= 0xE0 && segment.marker <= 0xEF) {
            markers.append(
                QStringLiteral("APP%1 %2")
                    .arg(segment.marker - 0xE0)
                    .arg(QString::fromLatin1(segment.data.left(segment.data.indexOf('\0')))));
        }
    }
    // Sorted as text, so the order of the segments in the file doesn't count. The expected list
    // has to be sorted the same way.
    markers.sort();
    return markers;
}

// Byte 5 of a frame header is the number of components; three bytes follow for each: identifier,
// sampling, quantisation table. With three components the bytes taken are 7, 10 and 13, and the
// data must be at least 15 bytes long.
QByteArray samplingFactors(const QByteArray& frame) {
    QByteArray factors;
    for (int component = 0; component < quint8(frame[5]); ++component) {
        factors.append(frame[6 + 3 * component + 1]);
    }
    return factors;
}

// Per pixel, in grey levels, of the two pictures at a quarter of their size.
double meanDifference(const QImage& one, const QImage& other) {
    // Both pictures are brought to a size taken from the first, so different resolutions can be
    // compared: 334 by 276 gives 84 by 69. Smooth scaling averages neighbouring pixels and so
    // evens out compression noise.
    const QSize small = one.size() / 4;
    const QImage a = one.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage b = other.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 sum = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        }
    }
    // An empty picture makes this 0 / 0, which is not a number and so fails the callers' upper
    // limit.
    return double(sum) / (small.width() * small.height());
}

} // namespace

// Qt Test runs a slot once for each row of the slot named like it plus _data. QFETCH finds a
// column by name and type, so both must match in the pair.
class ResourcesTest : public QObject {
    Q_OBJECT
  private slots:
    void pictureHeaders_data();
    void pictureHeaders();
    void picturesDecode_data();
    void picturesDecode();
    void bothCopiesShowOnePicture();
    void finerCopies_data();
    void finerCopies();

    void glyphs_data();
    void glyphs();
    void exitGlyphIsTheClosePicture();

    void iconIsSixteenColoursWithMask();
    void iconShowsThroughTwentyPixels();
    void windowIconMatchesProgramIcon();
    void desktopIcons_data();
    void desktopIcons();
};

void ResourcesTest::pictureHeaders_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("frameMarker");
    QTest::addColumn<QByteArray>("sampling"); // h << 4 | v of Y, Cb, Cr
    QTest::addColumn<int>("jfifVersion");
    QTest::addColumn<int>("densityUnit");
    QTest::addColumn<int>("density");
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<int>("size");

    // 0x0101 is JFIF 1.01 and density unit 1 means dots per inch. Sampling 0x22 beside 0x11 stores
    // brightness twice as finely each way as colour.
    QTest::newRow("splash: baseline, 4:2:0, 300 dpi")
        << ":/pictures/splash.jpg" << 0xC0 << QByteArray("\x22\x11\x11") << 0x0101 << 1 << 300
        << QStringList{"APP0 JFIF"} << 20'710;
    QTest::newRow("about: progressive, 4:4:4, 1:1, edited")
        << ":/pictures/about.jpg" << 0xC2 << QByteArray("\x11\x11\x11") << 0x0102 << 0 << 1
        << QStringList{"APP0 JFIF", "APP1 http://ns.adobe.com/xap/1.0/", "APP14 Adobe"} << 96'763;
}

void ResourcesTest::pictureHeaders() {
    QFETCH(QString, path);
    QFETCH(int, frameMarker);
    QFETCH(QByteArray, sampling);
    QFETCH(int, jfifVersion);
    QFETCH(int, densityUnit);
    QFETCH(int, density);
    QFETCH(QStringList, markers);
    QFETCH(int, size);

    const QByteArray file = contents(path);
    QCOMPARE(file.size(), size);
    QVERIFY(file.startsWith("\xFF\xD8"));
    const QList<Segment> segments = headerSegments(file);
    QVERIFY(!segments.isEmpty());

    const Segment& jfif = segments.first();
    QCOMPARE(jfif.marker, 0xE0);
    // QByteArrayLiteral keeps the NUL in the comparison, where a plain literal would end before
    // it. Behind these five bytes come the version at 5, the unit at 7 and the two densities at 8
    // and 10.
    QVERIFY(jfif.data.startsWith(QByteArrayLiteral("JFIF\0")));
    QCOMPARE(qFromBigEndian<quint16>(jfif.data.constData() + 5), jfifVersion);
    QCOMPARE(int(quint8(jfif.data[7])), densityUnit);
    QCOMPARE(qFromBigEndian<quint16>(jfif.data.constData() + 8), density);
    QCOMPARE(qFromBigEndian<quint16>(jfif.data.constData() + 10), density);

    const auto isFrame = [](const Segment& segment) { return isStartOfFrame(segment.marker); };
    // Exactly one frame header. This also makes the dereference below valid, since a failed
    // QCOMPARE leaves the function.
    QCOMPARE(std::count_if(segments.begin(), segments.end(), isFrame), 1);
    const Segment& frame = *std::find_if(segments.begin(), segments.end(), isFrame);
    QCOMPARE(frame.marker, frameMarker);
    QCOMPARE(int(quint8(frame.data[0])), 8);
    QCOMPARE(qFromBigEndian<quint16>(frame.data.constData() + 1), 276);
    QCOMPARE(qFromBigEndian<quint16>(frame.data.constData() + 3), 334);
    QCOMPARE(samplingFactors(frame.data), sampling);

    markers.sort();
    QCOMPARE(applicationMarkers(segments), markers);
}

void ResourcesTest::picturesDecode_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("splash") << ":/pictures/splash.jpg";
    QTest::newRow("about") << ":/pictures/about.jpg";
}

void ResourcesTest::picturesDecode() {
    QFETCH(QString, path);
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage picture = reader.read();
    QVERIFY2(!picture.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(picture.size(), QSize(334, 276));
    QVERIFY(!picture.hasAlphaChannel());
}

void ResourcesTest::bothCopiesShowOnePicture() {
    const QImage splash(":/pictures/splash.jpg");
    const QImage about(":/pictures/about.jpg");
    // Checked by itself, because meanDifference() would scale a difference in size away.
    QCOMPARE(splash.size(), about.size());
    // Compression alone leaves them about 1 apart; a redrawn picture is much farther off.
    QCOMPARE_LE(meanDifference(splash, about), 3.0);
}

void ResourcesTest::finerCopies_data() {
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("finer");
    QTest::newRow("splash") << ":/pictures/splash.jpg"
                            << ":/pictures/splash@2x.jpg";
    QTest::newRow("about") << ":/pictures/about.jpg"
                           << ":/pictures/about@2x.jpg";
}

// For screens of twice the density: the same picture on a grid twice as fine, stored in the
// same form as the copy it stands beside.
void ResourcesTest::finerCopies() {
    QFETCH(QString, copy);
    QFETCH(QString, finer);
    // A file that can't be read or has no frame yields marker 0, which no real frame header has,
    // so it can't match an intact copy.
    const auto frameOf = [](const QString& path) {
        const QList<Segment> segments = headerSegments(contents(path));
        const auto frame = std::find_if(segments.begin(), segments.end(),
                                        [](const Segment& s) { return isStartOfFrame(s.marker); });
        return frame == segments.end() ? Segment{} : *frame;
    };
    const Segment frame = frameOf(finer);
    QCOMPARE(frame.marker, frameOf(copy).marker);
    QCOMPARE(samplingFactors(frame.data), samplingFactors(frameOf(copy).data));
    const QImage picture(copy);
    const QImage fine(finer);
    // size() counts device pixels: 334 by 276 becomes 668 by 552. The ratio checked next is set by
    // Qt on loading, from the @2x in the file name.
    QCOMPARE(fine.size(), picture.size() * 2);
    QCOMPARE(fine.devicePixelRatio(), 2.0);
    QCOMPARE_LE(meanDifference(picture, fine), 3.0);
}

void ResourcesTest::glyphs_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<QRgb>>("colours"); // that the enabled image must show
    const QRgb black = 0xFF000000, green = 0xFF008000, navy = 0xFF000080, purple = 0xFF800080,
               fuchsia = 0xFFFF00FF, aqua = 0xFF00FFFF;
    QTest::newRow("OK: tick") << ":/glyphs/ok.xpm" << QList<QRgb>{green};
    QTest::newRow("Close: doorway") << ":/glyphs/close.xpm" << QList<QRgb>{navy, green};
    QTest::newRow("Ignore: walker") << ":/glyphs/ignore.xpm" << QList<QRgb>{green};
    QTest::newRow("exit: doorway")
        << ":/glyphs/exit.xpm"
        << QList<QRgb>{navy, fuchsia, purple, aqua, White, green, black, Grey};
}

void ResourcesTest::glyphs() {
    QFETCH(QString, path);
    QFETCH(QList<QRgb>, colours);

    const QImage glyph = argb(path);
    // Two 18-pixel pictures side by side: x 0 to 17 enabled, 18 to 35 disabled.
    QCOMPARE(glyph.size(), QSize(36, 18));
    QCOMPARE(glyph.pixel(0, 17), Olive);
    QSet<QRgb> enabled;
    QSet<QRgb> disabled;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 36; ++x) {
            QVERIFY2(isVga(glyph.pixel(x, y)),
                     qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
            (x < 18 ? enabled : disabled).insert(glyph.pixel(x, y));
        }
    }
    for (const QRgb colour : colours) {
        QVERIFY2(enabled.contains(colour), qPrintable(QString::number(colour, 16)));
    }
    QVERIFY(disabled.contains(Grey));
    // Nothing may remain once the three allowed colours are taken away. Grey has to occur in the
    // disabled half, white needn't.
    QVERIFY((disabled - QSet<QRgb>{Olive, Grey, White}).isEmpty());
}

void ResourcesTest::exitGlyphIsTheClosePicture() {
    QCOMPARE(argb(":/glyphs/exit.xpm"), argb(":/glyphs/close.xpm"));
}

void ResourcesTest::iconIsSixteenColoursWithMask() {
    const QByteArray ico = contents(":/icon/chislovik.ico");
    // A 6-byte file header, a 16-byte directory entry and a 40-byte bitmap header. word() and
    // dword() don't check their offsets, so this comes before their use.
    QVERIFY(ico.size() >= 22 + 40);
    const auto word = [&ico](int at) { return qFromLittleEndian<quint16>(ico.constData() + at); };
    const auto dword = [&ico](int at) { return qFromLittleEndian<quint32>(ico.constData() + at); };
    QCOMPARE(word(2), 1); // an icon
    QCOMPARE(word(4), 1); // one image
    QCOMPARE(int(quint8(ico[6])), 32);
    QCOMPARE(int(quint8(ico[7])), 32);
    QCOMPARE(int(quint8(ico[8])), 16);

    const quint32 image = dword(18);
    QCOMPARE(dword(image + 8), 64u); // colour bits and AND mask
    QCOMPARE(word(image + 14), 4);
    // Bitmap header, sixteen colours of 4 bytes, 4 bits a pixel of picture and 1 bit a pixel of
    // mask: 40 + 64 + 512 + 128 = 744. The rows, 16 and 4 bytes long, need no padding.
    const quint32 bitmaps = 40 + 16 * 4 + 32 * 32 / 2 + 32 * 32 / 8;
    QCOMPARE(dword(14), bitmaps);
    QCOMPARE(ico.size(), qsizetype(image + bitmaps));
}

void ResourcesTest::iconShowsThroughTwentyPixels() {
    QImageReader reader(":/icon/chislovik.ico");
    QCOMPARE(reader.format(), QByteArray("ico"));
    const QImage icon = reader.read().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(32, 32));
    int seeThrough = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            // A half-transparent pixel is not counted but goes to isVga(), where its alpha makes
            // it fail.
            if (qAlpha(pixel) == 0) {
                ++seeThrough;
            } else {
                QVERIFY(isVga(pixel));
            }
        }
    }
    QCOMPARE(seeThrough, 20);
}

void ResourcesTest::windowIconMatchesProgramIcon() {
    const QImage ico = argb(":/icon/chislovik.ico");
    const QImage png = argb(":/icon/chislovik.png");
    QCOMPARE(png.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb a = ico.pixel(x, y);
            const QRgb b = png.pixel(x, y);
            // Where both are see-through, the colour underneath may differ, as nobody sees it.
            QVERIFY2(qAlpha(a) == qAlpha(b) && (qAlpha(a) == 0 || a == b),
                     qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
        }
    }
}

void ResourcesTest::desktopIcons_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("enlarged"); // whole pixels of the 32 px icon, not drawn anew
    QTest::newRow("16") << 16 << false;
    QTest::newRow("48") << 48 << true;
    QTest::newRow("128") << 128 << true;
}

void ResourcesTest::desktopIcons() {
    QFETCH(int, size);
    QFETCH(bool, enlarged);
    const QImage icon = argb(QStringLiteral(DESKTOP_ICONS "/%1x%1/apps/chislovik.png").arg(size));
    QCOMPARE(icon.size(), QSize(size, size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            QVERIFY(qAlpha(icon.pixel(x, y)) == 0 || isVga(icon.pixel(x, y)));
        }
    }
    if (enlarged) {
        // Without a mode, scaled() takes the nearest pixel and blends nothing. At 48 the factor is
        // 1.5, so an icon pixel becomes one or two pixels wide; at 128 it becomes four.
        QCOMPARE(icon, argb(":/icon/chislovik.png").scaled(size, size));
    }
}

QTEST_MAIN(ResourcesTest)
#include "tst_resources.moc"
