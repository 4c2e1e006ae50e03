/*
 * Checks how the shell's bevels, pixel art and scale factors come out at whole and fractional
 * screen scales. The drawing tests render into an in-memory QImage with a device pixel ratio set,
 * then turn it into rows of letters, so that a failure shows as a readable picture. The remaining
 * tests compare the results of the scale functions with plain numbers. Qt Test runs each test body
 * once per row of its _data function, and the look has to be installed before the first of them,
 * since the bevel tests draw through the application's style and palette.
 */
#include "shell/Looks.h"
#include "shell/PixelArt.h"
#include "shell/Scale.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QTest>
#include <map>

namespace {

// Pixels as letters: the 3-D greys (K black, G shadow, L light, W highlight), the art's red,
// blue and green, "." for transparent.
char letter(QRgb pixel) {
    if (qAlpha(pixel) == 0)
        return '.';
    // Only exact colours have a letter. A blend, such as an antialiased edge would leave, comes
    // out as '?' and so fails a comparison.
    static const std::map<QRgb, char> letters{
        {qRgb(0, 0, 0), 'K'},       {qRgb(128, 128, 128), 'G'}, {qRgb(223, 223, 223), 'L'},
        {qRgb(255, 255, 255), 'W'}, {qRgb(255, 0, 0), 'R'},     {qRgb(0, 0, 255), 'B'},
        {qRgb(0, 128, 0), 'g'}};
    // The keys are opaque qRgb values, so alpha is forced to full before the lookup: past the
    // transparency test above, only the colour decides the letter.
    const auto found = letters.find(pixel | 0xFF000000u);
    return found == letters.end() ? '?' : found->second;
}

QStringList letters(const QImage& image) {
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x)
            row += QLatin1Char(letter(image.pixel(x, y)));
        rows << row;
    }
    return rows;
}

// Rows of letters, one a line.
QStringList grid(const char* text) {
    // The raw strings begin and end with a line break. Skipping empty parts drops those two, so
    // the first row of letters is row 0.
    return QString::fromLatin1(text).split(u'\n', Qt::SkipEmptyParts);
}

// The reverse of letters(), for the few colours the art uses. The first row sets the width, so
// there must be at least one row and no later row may be shorter; a letter outside the map makes
// at() throw.
QImage image(const QStringList& rows) {
    QImage result(int(rows.first().size()), int(rows.size()), QImage::Format_ARGB32);
    const std::map<QChar, QRgb> colours{{u'R', qRgb(255, 0, 0)},
                                        {u'B', qRgb(0, 0, 255)},
                                        {u'g', qRgb(0, 128, 0)},
                                        {u'.', qRgba(0, 0, 0, 0)}};
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            result.setPixel(x, y, colours.at(rows[y][x]));
    return result;
}

} // namespace

class ScaleTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this once before the first test. Without it QApplication::style() and
    // palette() would not be the ones the expected letters describe.
    void initTestCase() { shell::looks::install(); }
    void sunkenBevel_data();
    void sunkenBevel();
    void bevelAtAnyPlace_data();
    void bevelAtAnyPlace();
    void pixelArt_data();
    void pixelArt();
    void artFactor_data();
    void artFactor();
    void finerPicture_data();
    void finerPicture();
    void fitAllowance_data();
    void fitAllowance();
    void contentFactor_data();
    void contentFactor();
};

// A text field's border, 6 logical pixels square: outer line shadow over highlight, inner line
// black over light, two logical pixels together in whole device pixels.
void ScaleTest::sunkenBevel_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QStringList>("pixels");
    QTest::newRow("1") << 1.0 << grid(R"(
GGGGGW
GKKKLW
GK..LW
GK..LW
GLLLLW
WWWWWW
)");
    // The outer line takes the ratio rounded, the inner line what is left of twice the ratio
    // rounded. Here that is 2 and 3 - 2 = 1; at 1.25 it is 1 and 3 - 1 = 2; at 1.75 it is 2 and 4
    // - 2 = 2.
    QTest::newRow("1.5") << 1.5 << grid(R"(
GGGGGGGWW
GGGGGGGWW
GGKKKKLWW
GGK...LWW
GGK...LWW
GGK...LWW
GGLLLLLWW
WWWWWWWWW
WWWWWWWWW
)");
    QTest::newRow("1.25") << 1.25 << grid(R"(
GGGGGGGW
GKKKKLLW
GKKKKLLW
GKK..LLW
GKK..LLW
GLLLLLLW
GLLLLLLW
WWWWWWWW
)");
    QTest::newRow("1.75") << 1.75 << grid(R"(
GGGGGGGGGWW
GGGGGGGGGWW
GGKKKKKLLWW
GGKKKKKLLWW
GGKK...LLWW
GGKK...LLWW
GGKK...LLWW
GGLLLLLLLWW
GGLLLLLLLWW
WWWWWWWWWWW
WWWWWWWWWWW
)");
    QTest::newRow("2") << 2.0 << grid(R"(
GGGGGGGGGGWW
GGGGGGGGGGWW
GGKKKKKKLLWW
GGKKKKKKLLWW
GGKK....LLWW
GGKK....LLWW
GGKK....LLWW
GGKK....LLWW
GGLLLLLLLLWW
GGLLLLLLLLWW
WWWWWWWWWWWW
WWWWWWWWWWWW
)");
    QTest::newRow("3") << 3.0 << grid(R"(
GGGGGGGGGGGGGGGWWW
GGGGGGGGGGGGGGGWWW
GGGGGGGGGGGGGGGWWW
GGGKKKKKKKKKLLLWWW
GGGKKKKKKKKKLLLWWW
GGGKKKKKKKKKLLLWWW
GGGKKK......LLLWWW
GGGKKK......LLLWWW
GGGKKK......LLLWWW
GGGKKK......LLLWWW
GGGKKK......LLLWWW
GGGKKK......LLLWWW
GGGLLLLLLLLLLLLWWW
GGGLLLLLLLLLLLLWWW
GGGLLLLLLLLLLLLWWW
WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWW
)");
}

void ScaleTest::sunkenBevel() {
    QFETCH(double, ratio);
    // The image is sized in device pixels: 6 logical pixels at 1.25 are 7.5, which the expected
    // grid has as 8. The device pixel ratio set next lets the painter go on working in logical
    // coordinates.
    QImage drawn(shell::scale::onDevice(QSize(6, 6), ratio), QImage::Format_ARGB32);
    drawn.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it is cleared first; whatever the bevel leaves alone
    // then reads as '.'.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    QStyleOption option;
    option.rect = QRect(0, 0, 6, 6);
    option.palette = QApplication::palette();
    QApplication::style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter);
    painter.end();
    QTEST(letters(drawn), "pixels");
}

// A control's painter starts where the control is: at a fractional scale, somewhere inside a
// device pixel. The bevel still covers whole device pixels, with no half tones, from the pixel
// its logical edges round to.
void ScaleTest::bevelAtAnyPlace_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QRect>("onDevice");
    QTest::newRow("1.25, at 1,1") << 1.25 << QPoint(1, 1) << QRect(QPoint(1, 1), QPoint(8, 8));
    // The second point is the last pixel covered, not one past it. Across, the logical edges 3 and
    // 9 lie at 3.75 and 11.25, which round to 4 and 11, so pixels 4 to 10 are covered. Down, 2 and
    // 8 lie at 2.5 and 10, giving 3 to 9.
    QTest::newRow("1.25, at 3,2") << 1.25 << QPoint(3, 2) << QRect(QPoint(4, 3), QPoint(10, 9));
    QTest::newRow("1.5, at 1,3") << 1.5 << QPoint(1, 3) << QRect(QPoint(2, 5), QPoint(10, 13));
    QTest::newRow("1.75, at 1,1") << 1.75 << QPoint(1, 1) << QRect(QPoint(2, 2), QPoint(11, 11));
    QTest::newRow("1.75, at 3,2") << 1.75 << QPoint(3, 2) << QRect(QPoint(5, 4), QPoint(15, 13));
}

void ScaleTest::bevelAtAnyPlace() {
    QFETCH(double, ratio);
    QFETCH(QPoint, place);
    // Twice the bevel's size, so that it fits at the largest offset used: 3 + 6 = 9 logical
    // pixels.
    QImage drawn(shell::scale::onDevice(QSize(12, 12), ratio), QImage::Format_ARGB32);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.translate(place);
    QStyleOption option;
    option.rect = QRect(0, 0, 6, 6);
    option.palette = QApplication::palette();
    QApplication::style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter);
    painter.end();

    const QStringList rows = letters(drawn);
    // Grows to the bounding box of the painted pixels. A null QRect united with another gives that
    // other one, so the first painted pixel starts the box.
    QRect painted;
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x) {
            QVERIFY2(rows[y][x] != u'?', qPrintable(rows.join(u'\n')));
            if (rows[y][x] != u'.')
                painted |= QRect(x, y, 1, 1);
        }
    // This comes before the corner checks because a mismatch leaves the function here. If nothing
    // was painted the box is null, and its right and bottom edges of -1 are never used as indexes.
    QTEST(painted, "onDevice");
    QCOMPARE(rows[painted.top()][painted.left()], u'G');
    QCOMPARE(rows[painted.bottom()][painted.right()], u'W');
}

// Corners and diagonals filled in the way the art runs, each edge rule of Scale2x and Scale3x
// met by some pixel of the art.
void ScaleTest::pixelArt_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QStringList>("pixels");
    QTest::newRow("1") << 1.0 << grid(R"(
RR..
R.B.
.BB.
..Bg
)");
    // Take the transparent pixel at 1,1 of the art, with red above and to the left, blue below and
    // to the right. Its 2 x 2 block becomes "R." over ".B": a corner takes the colour of the two
    // neighbours touching it when they agree. At 3 the same pixel gives "R..", "...", "..B".
    QTest::newRow("2") << 2.0 << grid(R"(
RRRR....
RRR.....
RRR.BB..
R..BBB..
..BBBB..
..BBBB..
...BBBgg
....BBgg
)");
    QTest::newRow("3") << 3.0 << grid(R"(
RRRRRR......
RRRRR.......
RRRRR.......
RRRR..BBB...
RRR...BBB...
R....BBBB...
...BBBBBB...
...BBBBBB...
...BBBBBB...
.....BBBBggg
.....BBBBggg
......BBBggg
)");
}

void ScaleTest::pixelArt() {
    QFETCH(double, ratio);
    // The same art as the row for ratio 1, which therefore expects it back unchanged.
    const QImage art = image(grid("RR..\nR.B.\n.BB.\n..Bg"));
    const QImage drawn = shell::pixelArtFor(art, ratio);
    QTEST(letters(drawn), "pixels");
    QCOMPARE(drawn.devicePixelRatio(), ratio);
}

void ScaleTest::artFactor_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("factor");
    QTest::newRow("1") << 1.0 << 1;
    // A ratio this close to 1 must not double the art, while 1.25 already goes up to 2. Fractions
    // otherwise round up, and the row for 6 shows the factor held at 4.
    QTest::newRow("a hair above 1") << 1.005 << 1;
    QTest::newRow("1.25") << 1.25 << 2;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("1.75") << 1.75 << 2;
    QTest::newRow("2") << 2.0 << 2;
    QTest::newRow("2.5") << 2.5 << 3;
    QTest::newRow("3") << 3.0 << 3;
    QTest::newRow("3.5") << 3.5 << 4;
    QTest::newRow("6") << 6.0 << 4;
}

void ScaleTest::artFactor() {
    QFETCH(double, ratio);
    QTEST(shell::scale::artFactor(ratio), "factor");
}

void ScaleTest::finerPicture_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("finer");
    QTest::newRow("1") << 1.0 << false;
    QTest::newRow("1.25") << 1.25 << true;
    QTest::newRow("2") << 2.0 << true;
}

void ScaleTest::finerPicture() {
    QFETCH(double, ratio);
    QTEST(shell::scale::showsFinerPicture(ratio), "finer");
}

void ScaleTest::fitAllowance_data() {
    QTest::addColumn<QSize>("area");
    QTest::addColumn<bool>("fits");
    // The design is 100 x 50.
    QTest::newRow("exactly") << QSize(100, 50) << true;
    QTest::newRow("larger") << QSize(140, 70) << true;
    QTest::newRow("a pixel short across") << QSize(99, 50) << true;
    QTest::newRow("a pixel short down") << QSize(100, 49) << true;
    // The allowance of one pixel counts for each direction separately, so being short both ways
    // still fits.
    QTest::newRow("a pixel short both ways") << QSize(99, 49) << true;
    QTest::newRow("two pixels short across") << QSize(98, 50) << false;
    QTest::newRow("two pixels short down") << QSize(100, 48) << false;
}

void ScaleTest::fitAllowance() {
    QFETCH(QSize, area);
    QTEST(shell::scale::fits(QSize(100, 50), area), "fits");
}

void ScaleTest::contentFactor_data() {
    QTest::addColumn<int>("fontDpi");
    QTest::addColumn<double>("deviceRatio");
    QTest::addColumn<double>("logicalDpi");
    QTest::addColumn<int>("fontPixels");
    // A font dpi of 0 stands for none set, and the logical dpi then decides: 13 pixels at 144 / 96
    // are 19.5, rounded to 20.
    QTest::newRow("96 dpi") << 0 << 1.0 << 96.0 << 13;
    QTest::newRow("a screen of 144 dpi, Qt's scaling off") << 0 << 1.0 << 144.0 << 20;
    QTest::newRow("a screen at 200 %") << 0 << 2.0 << 96.0 << 13;
    QTest::newRow("a font dpi of 144") << 144 << 1.0 << 96.0 << 20;
    QTest::newRow("a font dpi of 120 (16.25 pixels)") << 120 << 1.0 << 96.0 << 16;
    // A font dpi that is set takes the place of the logical dpi and is divided by the device
    // ratio, which already enlarges everything: 192 / 2 is 96, so the font stays at 13 instead of
    // growing twice. Likewise 288 / 2 is 144, which gives 20.
    QTest::newRow("a font dpi of 192 at 200 %") << 192 << 2.0 << 192.0 << 13;
    QTest::newRow("a font dpi of 144 at 150 %") << 144 << 1.5 << 144.0 << 13;
    QTest::newRow("a font dpi of 288 at 200 %") << 288 << 2.0 << 96.0 << 20;
}

// The factor is the window font's 13 pixels grown to whole pixels.
void ScaleTest::contentFactor() {
    QFETCH(int, fontDpi);
    QFETCH(double, deviceRatio);
    QFETCH(double, logicalDpi);
    QFETCH(int, fontPixels);
    QCOMPARE(shell::scale::contentFor(fontDpi, deviceRatio, logicalDpi), fontPixels / 13.0);
    // Scaling the 13 pixels by the factor must give the whole number back exactly, with nothing
    // lost to floating-point division.
    QCOMPARE(shell::scale::scaled(13, fontPixels / 13.0), fontPixels);
}

QTEST_MAIN(ScaleTest)
#include "tst_scale.moc"
