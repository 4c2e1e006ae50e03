/*
 * Checks what assistive technology gets from the game: accessible names, roles and labels read
 * through QAccessible, and the announcements gathered by an AnnouncementRecorder. init() takes
 * each case past the level choice and the splash window to the main window, with a fixed clock
 * that makes the secret number known. From there play() makes one move and spoken() collects what
 * was announced since the last call, so a test must call spoken() after each step it wants to tell
 * apart.
 */
#include "AnnouncementRecorder.h"
#include "GameFixture.h"
#include "game/Unit1.h"
#include "game/ch2.h"
#include "info/Unit5.h"
#include "info/Unit6.h"
#include "info/Unit7.h"
#include "info/Unit8.h"
#include "records/Unit3.h"
#include "records/Unit4.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QWindow>

// The windows exist only from init() on, so the tables name their controls by these.
using Pick = QWidget* (*)();
// Lets QtTest carry the function pointer as a table column. A row stores how to find a widget, and
// the test calls it after init() has made the windows.
Q_DECLARE_METATYPE(Pick)

// What a player who cannot see the windows gets from them: a name for everything that takes
// the focus, and the answers spoken as they appear.
class ScreenReaderTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before all tests. If it fails, QtTest skips the rest, so silence from a recorder
    // that does not listen is not taken for the game's.
    void initTestCase() { QVERIFY(heard.listening()); }
    void init();
    void cleanup() { game.stopGame(); }

    void everyFocusableObjectHasAName();
    void controlNames_data();
    void controlNames();
    void windowsSayWhatToDo_data();
    void windowsSayWhatToDo();
    void movesAreSpoken_data();
    void movesAreSpoken();
    void recordEntryAsksAndReturns_data();
    void recordEntryAsksAndReturns();
    void keyboardMenusStartAtTheirFirstCommand_data();
    void keyboardMenusStartAtTheirFirstCommand();

  private:
    QStringList spoken();
    void play(const QString& entry);
    GameFixture game;
    AnnouncementRecorder heard;
    // The number to guess in the current round, set by init() and used by play().
    int secret = 0;
};

void ScreenReaderTest::init() {
    game.startGame();
    // Every draw sees the same clock, so the test knows the secret the round will draw.
    core::setRandomClock([] { return 7; });
    // The bound must be that of the level chosen next, rb1, or this draw and the round's own would
    // differ. The clock has to be fixed before both.
    secret = core::Random(100);
    QTest::mouseClick(Form2->rb1, Qt::LeftButton);
    QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
    QTest::keyClick(Form7, Qt::Key_Space);
    QVERIFY(Form1->Active());
    // Throws away what was announced on the way here, so that a test hears its own moves alone.
    spoken();
}

// Asks about all the windows, hidden ones too, so an announcement from an unexpected window also
// shows up in the comparison.
QStringList ScreenReaderTest::spoken() {
    std::vector<QWidget*> windows;
    for (const auto& form : game.application->forms())
        windows.push_back(form.get());
    return heard.take(windows);
}

// "=" is the secret, "<" one below it, ">" one above; "Сначала" clicks that button.
void ScreenReaderTest::play(const QString& entry) {
    // A button click, with nothing typed and no Enter, hence the early return.
    if (entry == QStringLiteral("Сначала")) {
        QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
        return;
    }
    // Entries other than the signs are typed as they stand, such as "x" or "4 2".
    QString text = entry;
    if (entry == QStringLiteral("="))
        text = QString::number(secret);
    // With a secret of 42 this types 41, and the game answers "Больше!", that is, the secret is
    // greater.
    if (entry == QStringLiteral("<"))
        text = QString::number(secret - 1);
    if (entry == QStringLiteral(">"))
        text = QString::number(secret + 1);
    Form1->pole->setText(text);
    QTest::keyClick(Form1->pole, Qt::Key_Return);
}

namespace {

// Gives the class names from the outermost parent down to the object, to find a nameless control
// in a failure message. An interface without a QObject behind it shows as "?".
QString describe(QAccessibleInterface* object) {
    QString path;
    for (QAccessibleInterface* o = object; o; o = o->parent())
        path.prepend(
            QStringLiteral("/") +
            QString::fromLatin1(o->object() ? o->object()->metaObject()->className() : "?"));
    return path;
}

// Walks the whole tree below the object and adds to one shared list instead of stopping at the
// first find, so a single run reports all the nameless controls. A name of spaces alone counts as
// none.
void collectUnnamed(QAccessibleInterface* object, QStringList& unnamed) {
    if (object->state().focusable && object->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << describe(object);
    for (int i = 0; i < object->childCount(); ++i)
        collectUnnamed(object->child(i), unnamed);
}

} // namespace

void ScreenReaderTest::everyFocusableObjectHasAName() {
    QStringList unnamed;
    for (const auto& form : game.application->forms())
        collectUnnamed(QAccessible::queryAccessibleInterface(form.get()), unnamed);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
}

// The lambdas are converted to Pick by hand because a row's value must have exactly the column's
// type, and each lambda has a type of its own.
void ScreenReaderTest::controlNames_data() {
    QTest::addColumn<Pick>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("guess field, after its label") << Pick([]() -> QWidget* { return Form1->pole; })
                                                  << "Как вы думаете, какое число я загадал?";
    QTest::newRow("history") << Pick([]() -> QWidget* { return Form1->memo1; }) << "История ходов";
    QTest::newRow("name field, after the question")
        << Pick([]() -> QWidget* { return Form4->Edit1; }) << "Так как вас величают?";
    QTest::newRow("records table, with its columns") << Pick([]() -> QWidget* { return Form3->Me; })
                                                     << "Рекорды: уровень, имя, количество ходов";
    QTest::newRow("help text") << Pick([]() -> QWidget* { return Form6->Memo1; })
                               << "Помощь по игре";
    QTest::newRow("hint text") << Pick([]() -> QWidget* { return Form8->Memo1; }) << "Подсказка";
}

void ScreenReaderTest::controlNames() {
    // The pointer is called below, in the test itself, when the windows already exist.
    QFETCH(Pick, control);
    QFETCH(QString, name);
    QCOMPARE(QAccessible::queryAccessibleInterface(control())->text(QAccessible::Name), name);
}

// What a window says when it opens, besides its caption: the labels of a dialog, which every
// window but the main one is. A plain widget's role Orca 48 does not take for a window, and it
// reads a frame's description no more.
void ScreenReaderTest::windowsSayWhatToDo_data() {
    // An empty label means that no label is looked for in that window.
    QTest::addColumn<Pick>("window");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("label");
    QTest::newRow("level choice") << Pick([]() -> QWidget* { return Form2; }) << QAccessible::Dialog
                                  << "Выберите уровень сложности:";
    QTest::newRow("splash") << Pick([]() -> QWidget* { return Form7; }) << QAccessible::Dialog
                            << "Кликните, чтобы начать.";
    QTest::newRow("main window") << Pick([]() -> QWidget* { return Form1; }) << QAccessible::Window
                                 << "";
    QTest::newRow("records") << Pick([]() -> QWidget* { return Form3; }) << QAccessible::Dialog
                             << "";
    QTest::newRow("record entry") << Pick([]() -> QWidget* { return Form4; }) << QAccessible::Dialog
                                  << "Вы отгадали загаданное число";
    QTest::newRow("about") << Pick([]() -> QWidget* { return Form5; }) << QAccessible::Dialog << "";
    QTest::newRow("help") << Pick([]() -> QWidget* { return Form6; }) << QAccessible::Dialog << "";
    QTest::newRow("hint") << Pick([]() -> QWidget* { return Form8; }) << QAccessible::Dialog << "";
}

namespace {

// Searches depth first and stops at the first match. The text needs to be just the start of the
// label, so "Вы отгадали загаданное число" also matches a label that goes on after it. An empty
// text would match any static text, which is why the caller leaves that case out.
bool hasLabel(QAccessibleInterface* object, const QString& text) {
    if (object->role() == QAccessible::StaticText &&
        object->text(QAccessible::Name).trimmed().startsWith(text))
        return true;
    for (int i = 0; i < object->childCount(); ++i) {
        if (hasLabel(object->child(i), text))
            return true;
    }
    return false;
}

} // namespace

// The cast to shell::Form below holds because each row returns one of the forms; a row that
// returned a control would break it.
void ScreenReaderTest::windowsSayWhatToDo() {
    QFETCH(Pick, window);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, label);
    // Heard as it opens: from Qt 6.11 on a window's name is its native window's, which a window
    // never shown lacks.
    static_cast<shell::Form*>(window())->Show();
    QAccessibleInterface* object = QAccessible::queryAccessibleInterface(window());
    QCOMPARE(object->role(), role);
    QCOMPARE(object->text(QAccessible::Name), window()->windowTitle());
    // said once: a dialog's description would come after its labels again
    QCOMPARE(object->text(QAccessible::Description), QString());
    if (!label.isEmpty())
        QVERIFY2(hasLabel(object, label), qPrintable(label));
}

// "best" is the move count put into the data file as the record to beat. "heard" has one string
// per entry, with "|" between separate announcements and line breaks inside a single one.
void ScreenReaderTest::movesAreSpoken_data() {
    QTest::addColumn<QByteArray>("best");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("heard");
    const QString level = QStringLiteral("Уровень сложости : 1\n");
    const QString again = QStringLiteral("Играем заново. Угадайте число...");
    QTest::newRow("the first move tells the level")
        << QByteArray("9999") << QStringList{">", "<", "<"}
        << QStringList{level + "Меньше!", "Больше!", "Больше!"};
    // Text that is no number does not use up the level line: it is spoken again with each answer
    // until a number has been accepted.
    QTest::newRow("no number") << QByteArray("9999") << QStringList{"4 2", "x", ">"}
                               << QStringList{level + "Нет, здесь нужно ввести число!",
                                              level + "Нет, здесь нужно ввести число!",
                                              level + "Меньше!"};
    // The hit comes on move 2, which does not beat a best of 1. No record window opens, and the
    // new round is announced together with the hit.
    QTest::newRow("a hit that is no record: the two history lines")
        << QByteArray("1") << QStringList{"<", "="}
        << QStringList{level + "Больше!", "Вы угадали!\nПоздравляю, Вы угадали!!!\n" + again};
    // One move beats 9999, so the invitation to play again is missing here; it comes when the
    // record entry window closes, as recordEntryAsksAndReturns() checks.
    QTest::newRow("a record: the record entry window speaks next")
        << QByteArray("9999") << QStringList{"="} << QStringList{level + "Вы угадали!"};
    // The clock stands still, so the new round draws the same secret and ">" is still one above
    // it. The level line returns with the first move of the new round.
    QTest::newRow("starting over") << QByteArray("9999") << QStringList{">", "Сначала", ">"}
                                   << QStringList{level + "Меньше!", again, level + "Меньше!"};
}

void ScreenReaderTest::movesAreSpoken() {
    QFETCH(QByteArray, best);
    QFETCH(QStringList, entries);
    // This list of expected texts hides the recorder member of the same name inside this function;
    // spoken() still uses the member.
    QFETCH(QStringList, heard);
    // The file is changed with the game already running and the round begun, so the rows count on
    // the best being read when the hit happens.
    QFile file(game.path(QStringLiteral("Chidata.vll")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray content = file.readAll();
    // Each level has two lines, the name and then the move count. replace() changes every pair
    // that still holds the two 9999 fillers, not just that of the level played.
    content.replace("9999\r\n9999\r\n", "Петя\r\n" + best + "\r\n");
    // Emptied before writing so that nothing of the old text is left behind the new, whatever
    // their lengths.
    file.resize(0);
    file.write(content);
    // Closing flushes the text, so the game finds it when it next opens the file.
    file.close();
    QStringList said;
    for (const QString& entry : entries) {
        play(entry);
        // Collected after each move, so the list stays in step with the entries: a silent move
        // gives an empty string, and two announcements show a "|".
        said << spoken().join(u'|');
    }
    QCOMPARE(said, heard);
}

void ScreenReaderTest::recordEntryAsksAndReturns_data() {
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("OK") << false;
    QTest::newRow("close box") << true;
}

void ScreenReaderTest::recordEntryAsksAndReturns() {
    QFETCH(bool, byCloseBox);
    // The data file is left as the game made it, so a hit on the first move is a record and opens
    // Form4.
    play(QStringLiteral("="));
    // Drops the words spoken for the hit, so that the last check hears what closing the window
    // brings.
    spoken();
    QVERIFY(Form4->Active());
    // The focus must already be in the name field, since a screen reader speaks the name of the
    // focused control, here the question.
    QCOMPARE(QAccessible::queryAccessibleInterface(Form4->focusWidget())->text(QAccessible::Name),
             QStringLiteral("Так как вас величают?"));
    // Closing without a name must end as OK does: back in the main window, with the new round
    // announced once.
    if (byCloseBox) {
        Form4->windowHandle()->close();
    } else {
        Form4->Edit1->setText(QStringLiteral("Оля"));
        QTest::keyClick(Form4->Edit1, Qt::Key_Return);
    }
    QVERIFY(Form1->Active());
    QCOMPARE(spoken(), QStringList{QStringLiteral("Играем заново. Угадайте число...")});
}

// A menu opened from the keyboard must have its first command selected, so that a screen reader
// has something to read; one opened with the mouse must have none.
void ScreenReaderTest::keyboardMenusStartAtTheirFirstCommand_data() {
    QTest::addColumn<Pick>("window");
    QTest::addColumn<QContextMenuEvent::Reason>("reason");
    QTest::addColumn<bool>("atFirst");
    const Pick main = []() -> QWidget* { return Form1; };
    const Pick levels = []() -> QWidget* { return Form2; };
    QTest::newRow("main window, menu key") << main << QContextMenuEvent::Keyboard << true;
    QTest::newRow("main window, right button") << main << QContextMenuEvent::Mouse << false;
    QTest::newRow("level choice, menu key") << levels << QContextMenuEvent::Keyboard << true;
    QTest::newRow("level choice, right button") << levels << QContextMenuEvent::Mouse << false;
}

void ScreenReaderTest::keyboardMenusStartAtTheirFirstCommand() {
    QFETCH(Pick, window);
    QFETCH(QContextMenuEvent::Reason, reason);
    QFETCH(bool, atFirst);
    QContextMenuEvent event(reason, {20, 20}, window()->mapToGlobal(QPoint(20, 20)));
    // The event is handled before sendEvent() returns and the checks need the menu still open, so
    // the handler must not wait for the menu to close.
    QCoreApplication::sendEvent(window(), &event);
    // The empty name matches any menu; the search stays with the window's direct children, so
    // menus deeper inside its controls are not found.
    auto* menu = window()->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(menu && menu->isVisible());
    QCOMPARE(menu->activeAction(), atFirst ? menu->actions().first() : nullptr);
    // An open popup takes the mouse and keyboard input, so it is put away before the row ends.
    menu->hide();
}

QTEST_MAIN(ScreenReaderTest)
#include "tst_screenreader.moc"
