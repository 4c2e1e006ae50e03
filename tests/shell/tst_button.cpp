/*
 * Draws buttons, control edges, the radio indicator, the window icon and a picture off screen, and
 * checks their pixels at several device-pixel ratios. init() builds a window with a glyph button
 * anew for every row and cleanup() stops the shell; the edge and radio tests make further windows
 * in colours of their own. renderedAt() paints a widget at a given ratio and onDevice() finds a
 * control in the result. coloursOf() and isBlownUp() then tell a picture drawn for the finer grid
 * from a blurred or enlarged one.
 */
#include "GameFixture.h"
#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"
#include "shell/Looks.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSet>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

#include <cmath>

using namespace shell;

namespace {

const QColor olive(128, 128, 0);
const QColor background(10, 20, 30);

class Holder : public Form {
  public:
    Holder()
        : Form({.caption = QStringLiteral("glyphs"),
                .outerSize = {200, 100},
                .background = background}) {}
};

// A window in the colour given before it is made.
class Painted : public Form {
  public:
    // The constructor takes no arguments and CreateForm() is given only a pointer to fill, so the
    // colour travels through this static member. It has to be set before each CreateForm().
    static inline QColor next;
    Painted()
        : Form({.caption = QStringLiteral("edges"), .outerSize = {300, 200}, .background = next}) {
        // takes the focus, so that the controls under test show no focus of their own
        new Edit(client(), {200, 150, 60, 21});
    }
};

// Left half: a red square on olive. Right half: white and grey on olive.
QImage testGlyph() {
    // The same layout as a real glyph, two 18-pixel images in one. Red covers 4 to 13 each way in
    // the left one; in the right one white covers columns 4 to 8 and grey 9 to 13, counted from
    // its own left edge.
    QImage image(36, 18, QImage::Format_RGB32);
    image.fill(olive);
    QPainter painter(&image);
    painter.fillRect(4, 4, 10, 10, Qt::red);
    painter.fillRect(18 + 4, 4, 5, 10, Qt::white);
    painter.fillRect(18 + 9, 4, 5, 10, QColor(128, 128, 128));
    painter.end();
    return image;
}

// The widget as a screen of that device-pixel ratio shows it.
QImage renderedAt(QWidget* widget, double ratio) {
    // toSize() rounds to the nearest pixel: 75 by 25 at 1.5 is 112.5 by 37.5 and becomes 113 by
    // 38. With the ratio set on the image, render() goes on painting in logical coordinates.
    QImage image((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // A green that shows up wherever the widget paints nothing.
    image.fill(Qt::green);
    widget->render(&image);
    return image;
}

// Where a control lies in the window on the device, its edges rounded to whole pixels.
QRect onDevice(const QWidget* control, double ratio) {
    const QRectF mapped(QPointF(control->mapTo(control->window(), QPoint(0, 0))) * ratio,
                        QSizeF(control->size()) * ratio);
    // Halves go up, for both edges alike. At 1.25 a control from 10 to 130 lies at 12.5 to 162.5,
    // which becomes 13 to 163; QRect's second corner is inclusive, hence the 1 taken off, and the
    // width is 150.
    const auto edge = [](double at) { return int(std::floor(at + 0.5)); };
    return QRect(QPoint(edge(mapped.left()), edge(mapped.top())),
                 QPoint(edge(mapped.right()) - 1, edge(mapped.bottom()) - 1));
}

QSet<QRgb> coloursOf(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

// Each pixel of the coarse image made a square of the fine one's, nothing more.
bool isBlownUp(const QImage& fine, const QImage& coarse) {
    // Whole division, so the fine image has to be a whole multiple of the coarse one in size. At
    // factor 2, fine pixels 6 and 7 are both compared with coarse pixel 3.
    const int factor = fine.width() / coarse.width();
    for (int y = 0; y < fine.height(); ++y)
        for (int x = 0; x < fine.width(); ++x)
            if (fine.pixel(x, y) != coarse.pixel(x / factor, y / factor))
                return false;
    return true;
}

} // namespace

class ButtonTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        shell.start();
        shell.application->CreateForm(holder);
        button = new Button(holder->client(), {10, 10, 120, 30}, ButtonKind::None,
                            QStringLiteral("Жми"));
        const QString picture = folder.filePath(QStringLiteral("glyph.png"));
        // setGlyph() is given a path, so the image goes through a file. PNG loses nothing, which
        // keeps the colours exact for the pixel checks.
        QVERIFY(testGlyph().save(picture));
        button->setGlyph(picture);
        holder->Show();
    }
    void cleanup() { shell.stop(); }

    void glyphImages_data();
    void glyphImages();
    void captionAndKinds_data();
    void captionAndKinds();
    void edgesAreClassic3D_data();
    void edgesAreClassic3D();
    void radioIndicatorIsClosed_data();
    void radioIndicatorIsClosed();
    void glyphIsDrawnForTheRatio_data();
    void glyphIsDrawnForTheRatio();
    void iconIsDrawnForTheRatio();
    void pictureIsShownForTheRatio_data();
    void pictureIsShownForTheRatio();

  private:
    QPoint glyphOrigin() const;
    ShellFixture shell;
    QTemporaryDir folder;
    // Both pointers are set anew by init() for each row, so nothing done to the button in one row
    // carries over to the next.
    Holder* holder = nullptr;
    Button* button = nullptr;
};

QPoint ButtonTest::glyphOrigin() const {
    const int textWidth = button->fontMetrics().horizontalAdvance(QStringLiteral("Жми"));
    // Glyph, a gap of 4 and the caption are centred as one block. With a caption 30 wide, the
    // glyph starts at (120 - 18 - 4 - 30) / 2 = 34 across and (30 - 18) / 2 = 6 down.
    return {(button->width() - 18 - 4 - textWidth) / 2, (button->height() - 18) / 2};
}

void ButtonTest::glyphImages_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QPoint>("spot");
    QTest::addColumn<int>("role"); // -1: the red of the enabled image
    // Spots count from the glyph's corner and fall inside the blocks of testGlyph(): 8 in the red,
    // 6 in the white, 11 in the grey.
    QTest::newRow("enabled image") << true << QPoint(8, 8) << -1;
    QTest::newRow("disabled white is the highlight")
        << false << QPoint(6, 8) << int(QPalette::Light);
    QTest::newRow("disabled grey is the shadow") << false << QPoint(11, 8) << int(QPalette::Dark);
}

void ButtonTest::glyphImages() {
    QFETCH(bool, enabled);
    QFETCH(QPoint, spot);
    QFETCH(int, role);
    button->setEnabled(enabled);
    const QImage face = button->grab().toImage();
    // The Active group is named on purpose: the colours are expected from there even while the
    // button is disabled.
    const QColor expected =
        role < 0 ? QColor(Qt::red)
                 : button->palette().color(QPalette::Active, QPalette::ColorRole(role));
    QCOMPARE(face.pixel(glyphOrigin() + spot), expected.rgb());
    // The transparent colour of the glyph is never drawn.
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            QVERIFY(face.pixelColor(x, y) != olive);
}

void ButtonTest::captionAndKinds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QChar>("accessKey");
    // An empty caption lets the kind supply one, which has no access key. In the next row the
    // ampersand gives the key and is itself left out of the text.
    QTest::newRow("OK kind supplies its caption") << int(ButtonKind::OK) << ""
                                                  << "OK" << QChar();
    QTest::newRow("own caption wins") << int(ButtonKind::OK) << "&OK"
                                      << "OK" << QChar(u'O');
    QTest::newRow("cyrillic access key") << int(ButtonKind::Close) << "&Выход из игры"
                                         << "Выход из игры" << QChar(u'В');
    QTest::newRow("no access key") << int(ButtonKind::Ignore) << "Сначала"
                                   << "Сначала" << QChar();
}

void ButtonTest::captionAndKinds() {
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QFETCH(QChar, accessKey);
    const Button made(holder->client(), {0, 0, 75, 25}, ButtonKind(kind), caption);
    QCOMPARE(made.text(), shown);
    QCOMPARE(made.accessKey(), accessKey);
}

enum class Control { TextBox, InputField, PushButton, MenuBar, PopupMenu };
// Lets the enum be stored in a test column and fetched again; it has to stand outside any class or
// namespace.
Q_DECLARE_METATYPE(Control)

void ButtonTest::edgesAreClassic3D_data() {
    QTest::addColumn<Control>("control");
    // outer and inner line at the top and left, then outer and inner at the bottom and right
    QTest::addColumn<QList<QColor>>("edges");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<double>("ratio"); // device pixels to a logical one
    const QColor white(255, 255, 255), light(223, 223, 223), face(192, 192, 192);
    const QColor grey(128, 128, 128), black(0, 0, 0);
    for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
        // The return type is spelled out because a lambda would otherwise return a copy of the
        // row, and the values would be streamed into that.
        const auto row = [ratio](const char* name) -> QTestData& {
            return QTest::addRow("%s at %g", name, ratio);
        };
        row("sunken text box") << Control::TextBox << QList{grey, black, white, light} << false
                               << ratio;
        row("sunken input field") << Control::InputField << QList{grey, black, white, light}
                                  << false << ratio;
        row("raised button") << Control::PushButton << QList{white, face, black, grey} << false
                             << ratio;
        // the whole bevel inside the outline
        row("outlined button") << Control::PushButton << QList{black, white, black, black} << true
                               << ratio;
        row("raised pop-up menu") << Control::PopupMenu << QList{face, white, black, grey} << false
                                  << ratio;
        // No edge colours to compare, so this row only checks that the window's colour shows
        // nowhere in the bar.
        row("menu bar, beside its entry too")
            << Control::MenuBar << QList<QColor>{} << false << ratio;
    }
}

// The system's 3-D colours, whatever the colour of the window around them. On a finer screen
// each line is as many whole device pixels wide as the ratio makes it, the outer one rounded
// and the inner one up to the two logical pixels, with nothing between them.
void ButtonTest::edgesAreClassic3D() {
    QFETCH(Control, control);
    QFETCH(QList<QColor>, edges);
    QFETCH(bool, focused);
    QFETCH(double, ratio);
    // The outer line covers depths 0 to outer - 1, the inner one from there to innerEnd - 1. Ratio
    // 1.25 gives 1 and 3, so one pixel and then two; 1.5 gives 2 and 3, so two and then one. With
    // focus both lines are equally wide: 1.5 gives 2 and 4.
    const int outer = qRound(ratio);
    // An outline is one line, and the bevel's outer line follows it.
    const int innerEnd = focused ? 2 * outer : int(std::ceil(2 * ratio));
    for (const QColor& background : {colours::maroon, colours::fuchsia, colours::yellow}) {
        Painted::next = background;
        Painted* window = nullptr;
        shell.application->CreateForm(window);
        const QRect place(10, 10, 120, 60);
        QWidget* made = nullptr;
        if (control == Control::TextBox) {
            // Both scroll bars, so that the corner between them is tested as well.
            auto* memo = new Memo(window->client(), place, ScrollBars::Both);
            memo->setBorder(true);
            memo->setColours(colours::aqua, colours::navy);
            made = memo;
        } else if (control == Control::InputField) {
            made = new Edit(window->client(), place);
        } else if (control == Control::PushButton) {
            made = new Button(window->client(), place, ButtonKind::None, QStringLiteral("Жми"));
        } else if (control == Control::PopupMenu) {
            auto* menu = new QMenu(window);
            menu->addAction(QStringLiteral("Сначала"));
            // The menu is never popped up, so it has to be given its size here before it is
            // painted.
            menu->adjustSize();
            made = menu;
        } else {
            auto* bar = new QMenuBar(window->client());
            bar->setGeometry(place);
            bar->addMenu(QStringLiteral("&Игра"));
            made = bar;
        }
        window->Show();
        if (focused)
            window->FocusControl(made);
        // Also proves that in the rows without focus the control really has none, the window's own
        // field having taken it.
        QCOMPARE(window->focusWidget() == made, focused);
        // A child is painted as part of its window, so that it lies on the device grid where a
        // user sees it, at 12.5 for a logical 10 at ratio 1.25. A menu is a window itself and is
        // painted alone.
        const QImage face = made->isWindow()
                                ? renderedAt(made, ratio)
                                : renderedAt(window, ratio).copy(onDevice(made, ratio));
        const int right = face.width() - 1;
        const int bottom = face.height() - 1;
        const int midX = face.width() / 2;
        const int midY = face.height() / 2;
        for (int line = 0; line < edges.size(); ++line) {
            const bool inner = line % 2;
            for (int depth = inner ? outer : 0; depth < (inner ? innerEnd : outer); ++depth) {
                // contents may cover the inner line beyond its first pixel
                const bool holdsContents =
                    control == Control::TextBox || control == Control::PopupMenu;
                if (holdsContents && inner && depth > outer)
                    break;
                const QList<QPoint> spots =
                    line < 2 ? QList<QPoint>{{depth, midY}, {midX, depth}}
                             : QList<QPoint>{{right - depth, midY}, {midX, bottom - depth}};
                for (const QPoint spot : spots)
                    QCOMPARE(face.pixelColor(spot), edges[line]);
            }
        }
        // nor anywhere else: scroll bars and the corner between them are 3-D too
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                QVERIFY(face.pixelColor(x, y) != background);
    }
}

void ButtonTest::radioIndicatorIsClosed_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("checked");
    // at 1 the indicator is Qt's own pixel art
    for (const double ratio : {1.5, 2.0, 3.0}) {
        QTest::addRow("at %g", ratio) << ratio << false;
        QTest::addRow("checked at %g", ratio) << ratio << true;
    }
}

// Both rings of the indicator go all the way round in their 3-D colours, at every ratio.
void ButtonTest::radioIndicatorIsClosed() {
    QFETCH(double, ratio);
    QFETCH(bool, checked);
    Painted::next = colours::maroon;
    Painted* window = nullptr;
    shell.application->CreateForm(window);
    auto* radio = new RadioButton(window->client(), {10, 10, 100, 17}, QStringLiteral("Уровень"));
    radio->setChecked(checked);
    window->Show();
    const QImage face = renderedAt(radio, ratio);

    QStyleOptionButton option;
    option.initFrom(radio);
    const QRect indicator =
        radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
    // the indicator's square in whole device pixels, its edges rounded inwards
    const QRectF mapped(QPointF(indicator.topLeft()) * ratio, QSizeF(indicator.size()) * ratio);
    // Halves go inwards on either side: a left edge at 1.5 becomes 2, a right edge at 19.5 becomes
    // 19.
    const double left = std::floor(mapped.left() + 0.5), right = std::ceil(mapped.right() - 0.5);
    const double top = std::floor(mapped.top() + 0.5), bottom = std::ceil(mapped.bottom() - 0.5);
    const double radius = std::min(right - left, bottom - top) / 2;
    const QPointF centre(left + radius, top + radius);
    const int line = std::max(1, qRound(ratio));
    struct Ring {
        double depth; // halfway in
        QColor topLeft;
        QColor bottomRight;
    };
    // Each depth is the middle of its ring. A line of 2 pixels puts them 1 and 3 pixels in, a line
    // of 3 puts them at 1.5 and 4.5.
    const Ring rings[] = {
        {line / 2.0, QColor(128, 128, 128), QColor(255, 255, 255)},
        {line * 1.5, QColor(0, 0, 0), QColor(223, 223, 223)},
    };
    // The largest difference in any one channel.
    const auto off = [](const QColor& seen, const QColor& expected) {
        return std::max({std::abs(seen.red() - expected.red()),
                         std::abs(seen.green() - expected.green()),
                         std::abs(seen.blue() - expected.blue())});
    };
    for (const Ring& ring : rings) {
        // Angles run anticlockwise from the right, so the top-left half lies between 45 and 225
        // degrees. The steps skipped are 21 to 69 and 201 to 249, around the two places where the
        // halves meet.
        for (int degrees = 0; degrees < 360; degrees += 3) {
            // where the two halves meet, they blend
            if (std::abs(degrees % 180 - 45) < 25)
                continue;
            const double angle = qDegreesToRadians(double(degrees));
            const QColor& expected =
                degrees > 45 && degrees < 225 ? ring.topLeft : ring.bottomRight;
            // The sine is negated because y grows downwards in the image.
            const QPointF at =
                centre + QPointF(std::cos(angle), -std::sin(angle)) * (radius - ring.depth);
            const int nearest =
                off(face.pixelColor(int(std::floor(at.x())), int(std::floor(at.y()))), expected);
            // The limit leaves room for smoothed edges, yet grey and black at the top left are 128
            // apart, so one ring in place of the other fails.
            QVERIFY2(nearest <= 64, qPrintable(QStringLiteral("%1 off at %2 degrees, %3 pixels in")
                                                   .arg(nearest)
                                                   .arg(degrees)
                                                   .arg(ring.depth)));
        }
    }
}

void ButtonTest::glyphIsDrawnForTheRatio_data() {
    QTest::addColumn<double>("ratio");
    QTest::newRow("at 2") << 2.0;
    QTest::newRow("at 3") << 3.0;
}

// On a finer screen the tick's diagonals run on the finer grid, in the glyph's own colours:
// neither its 18-pixel image blown up nor a blurred one.
void ButtonTest::glyphIsDrawnForTheRatio() {
    QFETCH(double, ratio);
    const Button ok(holder->client(), {10, 50, 75, 25}, ButtonKind::OK);
    // The ratios are whole numbers, so the glyph's rectangle can be multiplied exactly and
    // compared pixel for square.
    const int factor = int(ratio);
    const QRect glyph(QPoint((ok.width() - 18 - 4 - ok.fontMetrics().horizontalAdvance("OK")) / 2,
                             (ok.height() - 18) / 2),
                      QSize(18, 18));
    const QImage coarse = renderedAt(const_cast<Button*>(&ok), 1).copy(glyph);
    const QImage fine = renderedAt(const_cast<Button*>(&ok), ratio)
                            .copy(QRect(glyph.topLeft() * factor, glyph.size() * factor));
    QVERIFY(!isBlownUp(fine, coarse));
    // Blending would bring in colours the coarse picture lacks, so a blurred glyph fails here,
    // while a plain enlargement fails in the line above.
    QVERIFY(coloursOf(coarse).contains(coloursOf(fine)));
}

void ButtonTest::iconIsDrawnForTheRatio() {
    const QIcon icon = holder->windowIcon();
    const QImage coarse = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    for (const int size : {64, 96}) {
        const QImage fine =
            icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        // QIcon may return less than the size asked for but doesn't enlarge, and isBlownUp() needs
        // an exact multiple of 32.
        QCOMPARE(fine.size(), QSize(size, size));
        QVERIFY(!isBlownUp(fine, coarse));
        QVERIFY(coloursOf(coarse).contains(coloursOf(fine)));
    }
}

void ButtonTest::pictureIsShownForTheRatio_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("expected"); // the picture pixel for pixel, or empty
    QTest::newRow("the picture itself at 1") << 1.0 << ":/pictures/about.jpg";
    QTest::newRow("the copy drawn for 2 at 2") << 2.0 << ":/pictures/about@2x.jpg";
    QTest::newRow("the copy drawn for 2, smoothly down to 1.5") << 1.5 << QString();
}

// At its natural size from the top-left corner, in as many device pixels as the ratio gives.
void ButtonTest::pictureIsShownForTheRatio() {
    QFETCH(double, ratio);
    QFETCH(QString, expected);
    Image view(holder->client(), {0, 0, 336, 281}, QStringLiteral(":/pictures/about.jpg"));
    view.show();
    const QSize size = (QSizeF(334, 276) * ratio).toSize();
    // The control is larger than the picture, 336 by 281 against 334 by 276, so only the picture's
    // part is cut out: 501 by 414 at 1.5, 668 by 552 at 2.
    const QImage shown = renderedAt(&view, ratio).copy(QRect(QPoint(0, 0), size));
    if (!expected.isEmpty()) {
        QCOMPARE(shown, QImage(expected).convertToFormat(QImage::Format_RGB32));
        return;
    }
    // At 1.5 the expected image is made here from the copy for 2. Two ways of scaling smoothly may
    // round differently, so the mean difference is limited to one grey level instead of asking for
    // equal pixels.
    const QImage fine = QImage(":/pictures/about@2x.jpg")
                            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
    qint64 difference = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            difference += std::abs(qGray(shown.pixel(x, y)) - qGray(fine.pixel(x, y)));
    QCOMPARE_LE(double(difference) / (size.width() * size.height()), 1.0);
}

QTEST_MAIN(ButtonTest)
#include "tst_button.moc"
