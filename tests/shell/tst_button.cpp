#include "GameFixture.h"
#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"
#include "shell/Looks.h"

#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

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
    static inline QColor next;
    Painted()
        : Form({.caption = QStringLiteral("edges"), .outerSize = {300, 200}, .background = next}) {
        // takes the focus, so that the controls under test show no focus of their own
        new Edit(client(), {200, 150, 60, 21});
    }
};

// Left half: a red square on olive. Right half: white and grey on olive.
QImage testGlyph() {
    QImage image(36, 18, QImage::Format_RGB32);
    image.fill(olive);
    QPainter painter(&image);
    painter.fillRect(4, 4, 10, 10, Qt::red);
    painter.fillRect(18 + 4, 4, 5, 10, Qt::white);
    painter.fillRect(18 + 9, 4, 5, 10, QColor(128, 128, 128));
    painter.end();
    return image;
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

  private:
    QPoint glyphOrigin() const;
    ShellFixture shell;
    QTemporaryDir folder;
    Holder* holder = nullptr;
    Button* button = nullptr;
};

QPoint ButtonTest::glyphOrigin() const {
    const int textWidth = button->fontMetrics().horizontalAdvance(QStringLiteral("Жми"));
    return {(button->width() - 18 - 4 - textWidth) / 2, (button->height() - 18) / 2};
}

void ButtonTest::glyphImages_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QPoint>("spot");
    QTest::addColumn<int>("role"); // -1: the red of the enabled image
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

enum class Control { TextBox, InputField, PushButton, MenuBar };
Q_DECLARE_METATYPE(Control)

void ButtonTest::edgesAreClassic3D_data() {
    QTest::addColumn<Control>("control");
    // outer and inner line at the top and left, then outer and inner at the bottom and right
    QTest::addColumn<QList<QColor>>("edges");
    QTest::addColumn<bool>("focused");
    const QColor white(255, 255, 255), light(223, 223, 223), face(192, 192, 192);
    const QColor grey(128, 128, 128), black(0, 0, 0);
    QTest::newRow("sunken text box")
        << Control::TextBox << QList{grey, black, white, light} << false;
    QTest::newRow("sunken input field")
        << Control::InputField << QList{grey, black, white, light} << false;
    QTest::newRow("raised button")
        << Control::PushButton << QList{white, face, black, grey} << false;
    // the whole bevel inside the outline
    QTest::newRow("outlined button")
        << Control::PushButton << QList{black, white, black, black} << true;
    QTest::newRow("menu bar, beside its entry too") << Control::MenuBar << QList<QColor>{} << false;
}

// The system's 3-D colours, whatever the colour of the window around them.
void ButtonTest::edgesAreClassic3D() {
    QFETCH(Control, control);
    QFETCH(QList<QColor>, edges);
    QFETCH(bool, focused);
    for (const QColor& background : {colours::maroon, colours::fuchsia, colours::yellow}) {
        Painted::next = background;
        Painted* window = nullptr;
        shell.application->CreateForm(window);
        const QRect place(10, 10, 120, 60);
        QWidget* made = nullptr;
        if (control == Control::TextBox) {
            auto* memo = new Memo(window->client(), place, ScrollBars::Both);
            memo->setBorder(true);
            memo->setColours(colours::aqua, colours::navy);
            made = memo;
        } else if (control == Control::InputField) {
            made = new Edit(window->client(), place);
        } else if (control == Control::PushButton) {
            made = new Button(window->client(), place, ButtonKind::None, QStringLiteral("Жми"));
        } else {
            auto* bar = new QMenuBar(window->client());
            bar->setGeometry(place);
            bar->addMenu(QStringLiteral("&Игра"));
            made = bar;
        }
        window->Show();
        if (focused)
            window->FocusControl(made);
        QCOMPARE(window->focusWidget() == made, focused);
        const QImage face = made->grab().toImage();
        const int right = face.width() - 1;
        const int bottom = face.height() - 1;
        const int midX = face.width() / 2;
        const int midY = face.height() / 2;
        const QList<QList<QPoint>> spots = {{{0, midY}, {midX, 0}},
                                            {{1, midY}, {midX, 1}},
                                            {{right, midY}, {midX, bottom}},
                                            {{right - 1, midY}, {midX, bottom - 1}}};
        for (int line = 0; line < edges.size(); ++line)
            for (const QPoint spot : spots[line])
                QCOMPARE(face.pixelColor(spot), edges[line]);
        // nor anywhere else: scroll bars and the corner between them are 3-D too
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                QVERIFY(face.pixelColor(x, y) != background);
    }
}

QTEST_MAIN(ButtonTest)
#include "tst_button.moc"
