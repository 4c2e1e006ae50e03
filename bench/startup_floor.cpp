// The least a Qt program does to show the level choice window: its controls with their sizes,
// texts, colours, fonts and glyphs, the window icon, and nothing else.
#include "FirstPaint.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

// Sized in pixels, not points, so the text stays 11 pixels high whatever resolution the screen
// reports.
QFont windowFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    return font;
}

// Starts from the widget's present palette, so the other colour roles stay. A child widget doesn't
// fill its background by default; without the flag the label's teal would not show.
void setColours(QWidget* widget, const QColor& background, const QColor& text) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The enabled half of a two-image glyph.
QIcon glyph(const QString& file) {
    // Keeps the left 18 by 18 pixels; a file that fails to load gives a null pixmap and so an
    // empty icon.
    return QIcon(QPixmap(file).copy(0, 0, 18, 18));
}

} // namespace

int main(int argc, char* argv[]) {
    bench::FrameApplication qt(argc, argv);
    QWidget window;
    bench::exitAtFirstFrame(qt, [&window] { return &window; });
    window.setWindowTitle(QStringLiteral("Числовик!"));
    window.setWindowIcon(QIcon(QStringLiteral(":/icon/chislovik.png")));
    // The children inherit this font, so it is set before adjustSize() measures the label's text.
    window.setFont(windowFont());
    setColours(&window, QColor(0, 128, 0), Qt::black);
    window.resize(230, 308);

    auto* label = new QLabel(QStringLiteral(" Выберите уровень сложности: "), &window);
    setColours(label, QColor(0, 128, 128), QColor(128, 0, 128));
    label->move(31, 8);
    label->adjustSize();
    auto* box = new QGroupBox(QStringLiteral("Диапозон значений загадуемого числа"), &window);
    box->setGeometry(6, 24, 217, 233);
    const struct {
        QRect geometry;
        const char* text;
    } levels[] = {{{8, 40, 97, 17}, "(1) От 1 до 100"},
                  {{8, 64, 105, 17}, "(2) От 1 до 1000"},
                  {{8, 88, 113, 16}, "(3) От 1 до 10000"},
                  {{8, 112, 121, 16}, "(4) От 1 до 100000"},
                  {{8, 136, 121, 16}, "(5) От 1 до 1000000"},
                  {{8, 160, 129, 17}, "(6) От 1 до 10000000"},
                  {{8, 184, 137, 17}, "(7) От 1 до 100000000"},
                  {{8, 208, 145, 17}, "(8) От 1 до 1000000000"},
                  {{8, 232, 185, 17}, "Любой из выше перечисленных"}};
    // The buttons are children of the window, not of the box, so their positions count from the
    // window's corner. Sharing one parent also makes them exclusive.
    for (const auto& level : levels) {
        auto* button = new QRadioButton(QString::fromUtf8(level.text), &window);
        button->setGeometry(level.geometry);
        // Just the level 2 button has its top at 64, so it starts checked.
        button->setChecked(level.geometry.top() == 64);
    }
    auto* exitButton = new QPushButton(glyph(QStringLiteral(":/glyphs/close.xpm")),
                                       QStringLiteral("&Выход из игры"), &window);
    exitButton->setGeometry(112, 272, 105, 25);
    auto* ok =
        new QPushButton(glyph(QStringLiteral(":/glyphs/ok.xpm")), QStringLiteral("&OK"), &window);
    ok->setGeometry(8, 272, 75, 25);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // 119 and 167 are half of 238 by 335, the outer size TForm2 asks for. On a 1920 by 1080 screen
    // the centre is (959, 539), so the corner goes to (840, 372).
    window.move(screen.center() - QPoint(119, 167));
    window.show();
    return qt.exec();
}
