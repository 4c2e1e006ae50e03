/*
 * Checks the splash, about, help and hint windows: which clicks and keys close them, which window
 * gets control back, where the focus rests and what the texts say. A test starts from the level
 * choice window; confirming the level there leads to the splash window, and dismissing that leads
 * to the main window. Where Qt itself has to find the control that was hit, input goes to the
 * window instead of to a control. The texts are compared line by line, with the blanks at the ends
 * included.
 */
#include "GameFixture.h"
#include "game/Unit1.h"
#include "game/ch2.h"
#include "info/Unit5.h"
#include "info/Unit6.h"
#include "info/Unit7.h"
#include "info/Unit8.h"

#include <QRegularExpression>
#include <QTest>
#include <QWindow>

namespace {

// Turns a point of a control into one of its top-level window, because mouse events sent to a
// window handle carry window coordinates. For a control placed at (10, 20) in the window, the
// point (5, 5) becomes (15, 25).
QPoint inWindow(QWidget* control, QPoint point) {
    return control->mapTo(control->window(), point);
}

} // namespace

// The game is started anew for each test and each row of a data table. textWindowFocus() counts on
// this, as it expects a window that has not been opened before.
class InformationWindowsTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { game.startGame(); }
    void cleanup() { game.stopGame(); }

    void splashClicks_data();
    void splashClicks();
    void splashKeys_data();
    void splashKeys();
    void splashCloseRequestHalts();
    void aboutReturnsToOpener_data();
    void aboutReturnsToOpener();
    void aboutKeyboard_data();
    void aboutKeyboard();
    void helpText();
    void hintText();
    void textLines_data();
    void textLines();
    void textWindowFocus_data();
    void textWindowFocus();
    void clickOnTheMainWindowBehindHandsOnOnce();

  private:
    void toSplash();
    void toMainWindow();
    GameFixture game;
};

// Takes the level offered at the start, since these tests do not depend on the range of the
// secret.
void InformationWindowsTest::toSplash() {
    QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
    QVERIFY(Form7->Active());
}

// Calls the click handler directly, which keeps the way to the main window independent of mouse
// positions. Whether real clicks dismiss the splash window is the matter of splashClicks().
void InformationWindowsTest::toMainWindow() {
    toSplash();
    Form7->FormClick();
    QVERIFY(Form1->Active());
}

// Stands outside the unnamed namespace together with Q_DECLARE_METATYPE, which has to be used at
// global scope. The macro lets the data tables store the type.
enum class Spot { Picture, PictureStripRight, PictureStripBottom, Label, FreeArea, OutsideWindow };
Q_DECLARE_METATYPE(Spot)

namespace {

// Gives each spot in window coordinates. The picture and strip points are all measured from the
// corner of Image1, so (334, 100) lies further right and (100, 276) further down in the same
// control.
QPoint splashPoint(Spot spot) {
    switch (spot) {
    case Spot::Picture:
        return inWindow(Form7->Image1, {100, 100});
    case Spot::PictureStripRight:
        return inWindow(Form7->Image1, {334, 100});
    case Spot::PictureStripBottom:
        return inWindow(Form7->Image1, {100, 276});
    case Spot::Label:
        return inWindow(Form7->Label1, {5, 5});
    case Spot::FreeArea:
        return inWindow(Form7->client(), {2, 290});
    // Leads to the return below, which depends on the size of the window: 40 pixels past the right
    // edge, at half height. A window 400 pixels wide would give x = 440.
    case Spot::OutsideWindow:
        break;
    }
    return {Form7->width() + 40, Form7->height() / 2};
}

} // namespace

// A click is a press and a release over the same element.
void InformationWindowsTest::splashClicks_data() {
    QTest::addColumn<Spot>("pressed");
    QTest::addColumn<Spot>("released");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("dismisses");
    const Qt::MouseButton left = Qt::LeftButton;
    QTest::newRow("picture") << Spot::Picture << Spot::Picture << left << true;
    QTest::newRow("strip right of the picture")
        << Spot::PictureStripRight << Spot::PictureStripRight << left << true;
    QTest::newRow("strip below the picture")
        << Spot::PictureStripBottom << Spot::PictureStripBottom << left << true;
    QTest::newRow("label") << Spot::Label << Spot::Label << left << true;
    QTest::newRow("free area") << Spot::FreeArea << Spot::FreeArea << left << true;
    // Press and release are on the same spot, so the button alone makes the difference here.
    QTest::newRow("right button") << Spot::Picture << Spot::Picture << Qt::RightButton << false;
    QTest::newRow("picture, released outside the window")
        << Spot::Picture << Spot::OutsideWindow << left << false;
    // Both points lie inside the window, which shows that staying within the window is not enough.
    QTest::newRow("picture, released on the label")
        << Spot::Picture << Spot::Label << left << false;
    QTest::newRow("label, released outside the window")
        << Spot::Label << Spot::OutsideWindow << left << false;
    QTest::newRow("free area, released outside the window")
        << Spot::FreeArea << Spot::OutsideWindow << left << false;
}

void InformationWindowsTest::splashClicks() {
    QFETCH(Spot, pressed);
    QFETCH(Spot, released);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, dismisses);
    toSplash();
    // Qt Test warns about a mouse event outside the window. The warning has to be announced before
    // the event, and only for these rows, because an announced message that does not come fails
    // the test.
    if (released == Spot::OutsideWindow)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("outside target window"));
    // Sent to the window, so Qt looks up the control under the press and hands the release to that
    // same control, wherever the pointer is by then.
    QTest::mousePress(Form7->windowHandle(), button, {}, splashPoint(pressed));
    QTest::mouseRelease(Form7->windowHandle(), button, {}, splashPoint(released));
    // The two checks belong together: either the splash window is gone and the main window is
    // active, or the splash window stays and the main window has not taken over.
    QCOMPARE(Form7->Visible(), !dismisses);
    QCOMPARE(Form1->Active(), dismisses);
}

// In these rows a key dismisses the splash window when it carries a character, control characters
// such as the one of Ctrl+A included. Keys with an empty text do not, and Tab and Alt+letter are
// refused although they carry one.
void InformationWindowsTest::splashKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("dismisses");
    // The type of a value has to match its column exactly, so the empty set of modifiers is
    // spelled out as Qt::KeyboardModifiers and the key codes are converted to int.
    const auto none = Qt::KeyboardModifiers();
    QTest::newRow("Enter") << int(Qt::Key_Return) << "\r" << none << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << "\x1b" << none << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << " " << none << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "\b" << none << true;
    QTest::newRow("letter") << int(Qt::Key_Z) << "z" << none << true;
    // 0x416 is the code of the capital letter Ж, which serves as the key code, while the text is
    // the small letter.
    QTest::newRow("Cyrillic letter") << 0x416 << "ж" << none << true;
    QTest::newRow("Ctrl+letter") << int(Qt::Key_A) << "\x01"
                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << "\t" << none << false;
    QTest::newRow("arrow") << int(Qt::Key_Left) << "" << none << false;
    QTest::newRow("F1") << int(Qt::Key_F1) << "" << none << false;
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << ""
                                 << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Alt+letter") << int(Qt::Key_X) << "x" << Qt::KeyboardModifiers(Qt::AltModifier)
                                << false;
}

void InformationWindowsTest::splashKeys() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, dismisses);
    toSplash();
    // Passes the text along with the key, as the table sets both. keyClick() would work out a text
    // of its own from the key.
    QTest::sendKeyEvent(QTest::Click, Form7, Qt::Key(key), text, modifiers);
    QCOMPARE(Form7->Visible(), !dismisses);
    QCOMPARE(Form1->Active(), dismisses);
}

// A close request is not the same as dismissing the window: it ends the program, while a click or
// a key goes on to the main window.
void InformationWindowsTest::splashCloseRequestHalts() {
    toSplash();
    Form7->windowHandle()->close();
    QCOMPARE(game.halts, 1);
}

enum class Opener { LevelChoice, MainMenu, MainPopup };
Q_DECLARE_METATYPE(Opener)

void InformationWindowsTest::aboutReturnsToOpener_data() {
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<bool>("byCloseBox");
    // Crosses the three openers with both ways of closing, which gives six rows.
    for (const bool box : {false, true}) {
        const char* how = box ? "close box" : "OK";
        QTest::addRow("level choice, %s", how) << Opener::LevelChoice << box;
        QTest::addRow("main menu, %s", how) << Opener::MainMenu << box;
        QTest::addRow("main pop-up, %s", how) << Opener::MainPopup << box;
    }
}

void InformationWindowsTest::aboutReturnsToOpener() {
    QFETCH(Opener, opener);
    QFETCH(bool, byCloseBox);
    // The level choice window's about goes first, so the target really changes each time.
    Form2->N1->trigger();
    QTest::mouseClick(Form5->BitBtn1, Qt::LeftButton);
    QVERIFY(Form2->Active());
    shell::Form* expected = Form2;
    // The level choice window is active again after the first about, and that is where
    // toMainWindow() has to start.
    if (opener != Opener::LevelChoice) {
        toMainWindow();
        expected = Form1;
    }
    (opener == Opener::LevelChoice ? Form2->N1
     : opener == Opener::MainMenu  ? Form1->N7
                                   : Form1->N11)
        ->trigger();
    QVERIFY(Form5->Active());
    // The opener is disabled while the about window is open and must be enabled again on return,
    // or it would take no more input.
    QVERIFY(!expected->Enabled());
    if (byCloseBox)
        Form5->windowHandle()->close();
    else
        QTest::mouseClick(Form5->BitBtn1, Qt::LeftButton);
    QVERIFY(!Form5->Visible());
    QVERIFY(expected->Active());
    QVERIFY(holdsTheKeyboard(expected));
    QVERIFY(expected->Enabled());
    // A return to the level choice must not bring up the main window, which has not been shown yet
    // in those rows.
    QCOMPARE(Form1->Visible(), expected == Form1);
    QVERIFY(game.errors.isEmpty());
}

void InformationWindowsTest::aboutKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("returns");
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << false;
}

// OK has the focus from the start, so Enter and Space press it. Escape and Tab must leave the
// window open.
void InformationWindowsTest::aboutKeyboard() {
    QFETCH(int, key);
    QFETCH(bool, returns);
    Form2->N1->trigger();
    QCOMPARE(Form5->focusWidget(), Form5->BitBtn1);
    QTest::keyClick(Form5->focusWidget(), Qt::Key(key));
    QCOMPARE(Form5->Visible(), !returns);
    // The focus matters only while the window is still open: after Tab it has to be on OK again.
    QCOMPARE(Form5->focusWidget(), returns ? Form5->focusWidget() : Form5->BitBtn1);
}

void InformationWindowsTest::helpText() {
    const QStringList lines = Form6->Memo1->lines();
    QCOMPARE(lines.size(), 16);
    QCOMPARE(lines.at(0), QString(43, u' ') + QStringLiteral("Числовик 1.1."));
    for (const int blankEnded : {3, 5, 6})
        QVERIFY2(lines.at(blankEnded).endsWith(u' '), qPrintable(lines.at(blankEnded)));
    // The doubled backslash in the source is a single one in the text.
    QVERIFY(lines.at(8).contains(QStringLiteral("<Игра\\Рекорды>")));
    QVERIFY(lines.at(10).contains(QStringLiteral("<больше\\меньше>")));
    QVERIFY(lines.at(11).startsWith(QStringLiteral("загаданное  число <больше\\меньше>")));
    QVERIFY(lines.at(13).contains(u'@'));
    QVERIFY(lines.at(14).endsWith(QStringLiteral(" .")));
    QCOMPARE(lines.at(15), QStringLiteral("    Приятной игры...."));
}

void InformationWindowsTest::hintText() {
    const QStringList lines = Form8->Memo1->lines();
    QCOMPARE(lines.size(), 6);
    // The blank before the full stop belongs to the hint; the matching line of the help text has
    // none, so the two need separate expected strings.
    QVERIFY(lines.at(3).startsWith(
        QStringLiteral("загаданное  число <больше\\меньше> введенного Вами . ")));
    QCOMPARE(lines.at(5), QStringLiteral("P. S. :  Нажмите <OK> чтобы вернуться в игру."));
    QCOMPARE(
        Form8->Label1->caption(),
        QStringLiteral("Чтобы узнать больше выберите <Помощь\\Помощь по игре> главного меню."));
}

// Line numbers count from 1, as in the row names, and textLines() takes one off. The expected text
// is stored as a pattern, so that whole lines and lines with a variable end fit the same column.
void InformationWindowsTest::textLines_data() {
    QTest::addColumn<bool>("hint");
    QTest::addColumn<int>("line");
    QTest::addColumn<QRegularExpression>("text");
    // Escaping makes signs such as brackets, full stops and backslashes stand for themselves.
    // Anchoring demands the whole line, so a blank missing at the end fails the row.
    const auto exactly = [](const QString& text) {
        return QRegularExpression(
            QRegularExpression::anchoredPattern(QRegularExpression::escape(text)));
    };
    const auto startingWith = [](const QString& text, const QString& rest) {
        return QRegularExpression(
            QRegularExpression::anchoredPattern(QRegularExpression::escape(text) + rest));
    };
    QTest::newRow("help, line 1") << false << 1 << exactly(QString(43, u' ') + "Числовик 1.1.");
    QTest::newRow("help, line 2")
        << false << 2
        << exactly("Это игра, в которой Вы угадываете числа. После запуска игры Вы выби-");
    QTest::newRow("help, line 3")
        << false << 3
        << exactly("раете уровень сложности (1-8) путём установления интервалов загады-");
    QTest::newRow("help, line 4")
        << false << 4
        << exactly("ваемого числа. После нажатия <OK> Вы оказываетесь в основном окне ");
    QTest::newRow("help, line 5")
        << false << 5
        << exactly("игры, вводите число, нажимаете <Enter> или <OK>, смотрите на результат");
    QTest::newRow("help, line 6")
        << false << 6
        << exactly("своего хода (больше или меньше) и корректируете свой ответ. Если Вы ");
    QTest::newRow("help, line 7")
        << false << 7
        << exactly("отгадали число за самое маленькое число попыток, Вам предлагается ");
    QTest::newRow("help, line 8")
        << false << 8
        << exactly("ввести своё имя в число рекордсменов (их список Вы можете просмот-");
    QTest::newRow("help, line 9")
        << false << 9
        << exactly("реть в <Игра\\Рекорды> главного меню), если же Вы отгадали число за");
    QTest::newRow("help, line 10")
        << false << 10 << exactly("большее число попыток Вам предлагается попробовать ещё раз.");
    QTest::newRow("help, line 11")
        << false << 11 << exactly("ПРИМЕЧАНИЕ: Когда пишется <больше\\меньше> имеется в виду, что");
    QTest::newRow("help, line 12")
        << false << 12 << exactly("загаданное  число <больше\\меньше> введенного Вами.");
    QTest::newRow("help, line 13")
        << false << 13
        << exactly("Всё остальное можно понять, играя в эту игру и смотря на текстовые");
    // The contact addresses are the program's own.
    QTest::newRow("help, line 14")
        << false << 14 << startingWith("подсказки. С вопросами и замечаниями пишите ", "\\S+@\\S+");
    QTest::newRow("help, line 15")
        << false << 15 << startingWith("или заходите на мою страничку ", "\\S+ \\.");
    QTest::newRow("help, line 16")
        << false << 16 << exactly(QString(4, u' ') + "Приятной игры....");
    QTest::newRow("hint, line 1")
        << true << 1
        << exactly("Вы вводите число, нажимаете <Enter> или <OK>, смотрите на результат");
    QTest::newRow("hint, line 2")
        << true << 2 << exactly("своего хода (больше или меньше) и корректируете свой ответ.");
    QTest::newRow("hint, line 3")
        << true << 3 << exactly("ПРИМЕЧАНИЕ: Когда пишется <больше\\меньше> имеется в виду, что");
    QTest::newRow("hint, line 4")
        << true << 4
        << exactly("загаданное  число <больше\\меньше> введенного Вами . Всё остальное можно");
    QTest::newRow("hint, line 5")
        << true << 5 << exactly("понять, играя в эту игру и смотря на текстовые подсказки.");
    QTest::newRow("hint, line 6") << true << 6
                                  << exactly("P. S. :  Нажмите <OK> чтобы вернуться в игру.");
}

void InformationWindowsTest::textLines() {
    QFETCH(bool, hint);
    QFETCH(int, line);
    QFETCH(QRegularExpression, text);
    const QStringList lines = hint ? Form8->Memo1->lines() : Form6->Memo1->lines();
    // Comes before the lookups, because at() needs an index within the list; when the sizes
    // differ, the test ends here.
    QCOMPARE(lines.size(), hint ? 6 : 16);
    QVERIFY2(text.match(lines.at(line - 1)).hasMatch(), qPrintable(lines.at(line - 1)));
}

void InformationWindowsTest::textWindowFocus_data() {
    QTest::addColumn<bool>("hint");
    QTest::newRow("help") << false;
    QTest::newRow("hint") << true;
}

// The window remembers its focused control from one opening to the next, so the order of the steps
// matters: each opening starts from what the one before left behind.
void InformationWindowsTest::textWindowFocus() {
    QFETCH(bool, hint);
    toMainWindow();
    QAction* open = hint ? Form1->N10 : Form1->N8;
    // The two windows are of different classes, so one side is cast to the common base to give the
    // conditional a single type.
    shell::Form* window = hint ? static_cast<shell::Form*>(Form8) : Form6;
    shell::Memo* memo = hint ? Form8->Memo1 : Form6->Memo1;
    shell::Button* ok = hint ? Form8->BitBtn1 : Form6->BitBtn1;

    // First opening: the text box has the focus and takes Enter and Escape.
    open->trigger();
    QCOMPARE(window->focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_Escape);
    QVERIFY(window->Visible());
    // Closed by its box while the text box had the focus: it opens there again.
    window->windowHandle()->close();
    QVERIFY(Form1->Active());
    open->trigger();
    QCOMPARE(window->focusWidget(), memo);
    // Tab reaches OK; Enter there closes.
    QTest::keyClick(memo, Qt::Key_Tab);
    QCOMPARE(window->focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Return);
    QVERIFY(!window->Visible());
    QVERIFY(Form1->Active());
    // Once OK had the focus, the next opening starts on OK.
    open->trigger();
    QCOMPARE(window->focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Space);
    QVERIFY(!window->Visible());
    // No guess was made, and each of the three returns wrote the history afresh, so there is one
    // opening line and not several.
    QCOMPARE(Form1->memo1->lines(), QStringList{guessLine});
}

// The window system activates the main window the player clicked while help is open; the
// activation goes back to help once, whatever the number of controls the main window has.
void InformationWindowsTest::clickOnTheMainWindowBehindHandsOnOnce() {
    toMainWindow();
    Form1->N8->trigger();
    // Help has to be active for the window system too before the main window asks for activation,
    // otherwise the two requests could overtake each other.
    QVERIFY(QTest::qWaitForWindowActive(Form6, patienceMs));
    const QStringList history = Form1->memo1->lines();
    // Takes the place of the click. The window system answers the request later, which is why the
    // following checks wait up to patienceMs.
    Form1->windowHandle()->requestActivate();
    QTRY_VERIFY_WITH_TIMEOUT(game.application->activationsHandedOn() > 0, patienceMs);
    QVERIFY(QTest::qWaitForWindowActive(Form6, patienceMs));
    // Compared only once help is active again, so a second hand-over on the way back would be
    // counted too. The wait above only asks for more than 0.
    QCOMPARE(game.application->activationsHandedOn(), 1);
    QVERIFY(Form6->Active());
    QCOMPARE(Form1->memo1->lines(), history);
}

// Gives these tests a program of their own, so they run apart from the tests of the main window.
QTEST_MAIN(InformationWindowsTest)
#include "tst_info.moc"
