/*
 * Drives the game's windows through whole rounds and checks what winning, entering a name, listing
 * the records and toggling the sound do to the data file Chidata.vll. Before a test or data row,
 * init starts the game and opens a level-1 round; winIn then plays it to a hit, typeName fills in
 * the record entry, and dataFile reads back the bytes on disk. Expected files come from
 * defaultContent, with single lines swapped by withLines, so comparisons cover the whole file byte
 * for byte. Further tests put a directory where a file belongs, make reads fail or hold the locks
 * of another copy, and compare the errors gathered in the fixture.
 */
#include "FileFixture.h"
#include "GameFixture.h"
#include "game/Unit1.h"
#include "game/ch2.h"
#include "info/Unit6.h"
#include "info/Unit7.h"
#include "records/Unit3.h"
#include "records/Unit4.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <optional>
#include <qpa/qwindowsysteminterface.h>

namespace {

// Shown in the move list when a win is no record. The leading blanks belong to the text, because
// the tests compare whole lines.
const QString congratulations = QStringLiteral("             Поздравляю, Вы угадали!!!");

QByteArray defaultContent() {
    QByteArray bytes;
    for (int i = 0; i < 16; ++i)
        bytes += "9999\r\n";
    bytes += "2\r\n";
    bytes +=
        QStringEncoder("windows-1251").encode(QStringLiteral("DATA fail of 'Числовик'  //// . ,"));
    bytes += "\r\n   ....\r\nEND.\r\n";
    return bytes;
}

// The data file holds windows-1251, one byte per character, while the sources and Qt strings are
// Unicode. Non-ASCII text has to pass through here before it is compared with or written to the
// file.
QByteArray cp1251(const QString& text) {
    return QStringEncoder("windows-1251").encode(text);
}

// The real calls, except that every read after the first fails, as a disk going bad does.
class FirstReadOnly : public fixture::InstalledCalls {
  public:
    // The count runs over the object's whole life and over all descriptors, so the object has to
    // be created right before the one operation whose second read should fail.
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        if (reads_++ == 0)
            return SystemCalls::read(fd, buffer, size);
        // Callers learn the cause from errno, as with the real call, and the test expects this
        // number in the message.
        errno = EIO;
        return -1;
    }

  private:
    int reads_ = 0;
};

// Takes line numbers counted from 1 and gives back the default file with those lines replaced. For
// example {2, "3"} turns the second "9999" into "3" and leaves the other 19 lines alone. Keys must
// lie between 1 and 20, since the list is indexed without growing.
QByteArray withLines(const QMap<int, QByteArray>& replaced) {
    QList<QByteArray> lines = defaultContent().split('\n');
    // The content ends in a line feed, so split yields an empty last element. It is dropped here
    // and the final line feed is put back after the join.
    lines.removeLast();
    // Splitting at the line feed leaves the carriage return on each line, so a replacement needs
    // one too.
    for (auto it = replaced.begin(); it != replaced.end(); ++it)
        lines[it.key() - 1] = it.value() + '\r';
    return lines.join('\n') + '\n';
}

// Counts the events of one type that any object receives while it lives.
class EventCounter : public QObject {
  public:
    // Installed on the application, the filter sees events for the objects of the GUI thread
    // before they do. The counter is the caller's variable, held by reference, and must outlive
    // this object; Qt drops the filter when the object is destroyed.
    EventCounter(QEvent::Type type, int& count)
        : type_(type)
        , count_(count) {
        qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            ++count_;
        // False lets the event travel on, so counting does not change what the windows do.
        return false;
    }

  private:
    QEvent::Type type_;
    int& count_;
};

// A key typed as the window system delivers it: queued, where a wait for another copy holds input
// back, not sent at once as QTest sends it.
void queueKey(QWindow* window, int key, const QString& text) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, type, key, Qt::NoModifier, text);
}

// A row of the table as the window sets it out: a record, and a level without one.
QString recordRow(char level, const QString& name, const QString& count) {
    return QString(11, u' ') + QLatin1Char(level) + QString(39, u' ') + name + QString(37, u' ') +
           count;
}

// A level without a record shows "None" in both columns with 38 blanks between them, where a
// record has 37 between name and count. That is why recordRow cannot build this row.
QString noneRow(char level) {
    return QString(11, u' ') + QLatin1Char(level) + QString(39, u' ') + "None" + QString(38, u' ') +
           "None";
}

} // namespace

// Qt Test runs init and cleanup around each test function and around each row of a _data table, so
// a test starts from a fresh round and may damage the folder as it likes. The one fixture object
// is shared by all of them, and its error list and halt count are what the tests inspect.
class RecordWindowsTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup() { game.stopGame(); }

    void firstWinIsARecordAndIsStored();
    void bestResultCheck_data();
    void bestResultCheck();
    void fileDeletedDuringRoundIsRecreated();
    void damagedFileIsRepairedByTheRecord();
    void recordEntryCloseBoxStoresNothing();
    void secondOpeningKeepsTheName();
    void nameDropsWhatTheFileCannotHold_data();
    void nameDropsWhatTheFileCannotHold();
    void nameTypedThroughAnInputMethod_data();
    void nameTypedThroughAnInputMethod();
    void missingFileAtOkIsReported();
    void recordWhileAnotherCopyRewritesIsReported();
    void waitForAnotherCopyKeepsTheWindowsPainted();
    void readersDoNotWaitForAnotherCopy();
    void betterRecordStoredMeanwhileStands_data();
    void betterRecordStoredMeanwhileStands();
    void readFailureAtTheHitLeavesTheRound();
    void recordsWindowRows();
    void recordsWindowShowsItsEnd_data();
    void recordsWindowShowsItsEnd();
    void recordsWindowCutsLongLines_data();
    void recordsWindowCutsLongLines();
    void recordsWindowKeepsItsFileOpenBesideTheActivation();
    void recordsWindowFailedActivation();
    void recordsWindowKeepsTheRowsReadBeforeAFailure();
    void soundSetting_data();
    void soundSetting();
    void soundToggleThatCannotStartChangesNothing();

  private:
    void write(const QByteArray& content);
    QByteArray dataFile() const;
    void winIn(int moves);
    void typeName(const QString& name);
    GameFixture game;
};

// Leaves every test in the same state: level 1 chosen with rb1, confirmed, Form7 clicked away and
// the main window active. A test that needs another level chooses it again from there.
void RecordWindowsTest::init() {
    game.startGame();
    QTest::mouseClick(Form2->rb1, Qt::LeftButton);
    QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
    Form7->FormClick();
    QVERIFY(Form1->Active());
}

// Replaces the whole file behind the game's back. The QFile closes as the function returns, which
// flushes its buffer, so the bytes are on disk before the test's next step.
void RecordWindowsTest::write(const QByteArray& content) {
    QFile file(game.path(QStringLiteral("Chidata.vll")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A file that cannot be opened gives a marker text in place of empty bytes, so that a missing file
// and an empty one differ in a failed comparison.
QByteArray RecordWindowsTest::dataFile() const {
    QFile file(game.path(QStringLiteral("Chidata.vll")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Misses with a guess above every level-1 secret, then the hit.
void RecordWindowsTest::winIn(int moves) {
    // Runs moves - 1 times: winIn(3) enters 1000 twice and then the secret, and winIn(1) hits at
    // once. The secret is read from the window just before the hit, so a second call plays the
    // round that followed the first.
    for (int i = 1; i < moves; ++i) {
        Form1->pole->setText(QStringLiteral("1000"));
        QTest::keyClick(Form1->pole, Qt::Key_Return);
    }
    Form1->pole->setText(QString::number(Form1->secretNumber));
    QTest::keyClick(Form1->pole, Qt::Key_Return);
}

// Sends press and release of each character straight to the name field. The key code comes from
// the upper-case letter, as Qt numbers letter keys, while the text keeps the case that was typed.
void RecordWindowsTest::typeName(const QString& name) {
    for (const QChar c : name)
        QTest::sendKeyEvent(QTest::Click, Form4->Edit1, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

void RecordWindowsTest::firstWinIsARecordAndIsStored() {
    QCOMPARE(dataFile(), defaultContent());
    winIn(3);
    QVERIFY(Form4->Active());
    QVERIFY(!Form1->Enabled());
    // One opening line and one line per move: 1 + 3.
    QCOMPARE(Form1->memo1->lines().size(), 4);
    QCOMPARE(Form4->focusWidget(), Form4->Edit1);
    QVERIFY(!Form4->BitBtn1->isEnabled());
    // The blanks around the name are part of it and have to reach the file untrimmed.
    typeName(QStringLiteral(" Вася "));
    QVERIFY(Form4->BitBtn1->isEnabled());
    QTest::keyClick(Form4->Edit1, Qt::Key_Return);
    QCOMPARE(game.errors, QStringList());
    QCOMPARE(dataFile(),
             withLines(
                 {{1, QStringEncoder("windows-1251").encode(QStringLiteral(" Вася "))}, {2, "3"}}));
    QVERIFY(!Form4->Visible());
    QVERIFY(Form1->Active());
    QVERIFY(holdsTheKeyboard(Form1));
    QCOMPARE(Form1->memo1->lines(), QStringList{againLine});
    QVERIFY(Form1->outt->caption().isEmpty());
    QCOMPARE(Form1->moveCount(), 0);
    QCOMPARE(Form1->focusWidget(), Form1->pole);
}

void RecordWindowsTest::bestResultCheck_data() {
    QTest::addColumn<QByteArray>("best");
    QTest::addColumn<bool>("record");
    QTest::newRow("equal is no record") << QByteArray("3") << false;
    QTest::newRow("one fewer is a record") << QByteArray("4") << true;
    QTest::newRow("blanks around the number") << QByteArray("  3 \t") << false;
    QTest::newRow("hexadecimal") << QByteArray("$2") << false;
    QTest::newRow("damaged best") << QByteArray("drei") << true;
    QTest::newRow("empty best") << QByteArray("") << true;
    // 4 << 20 is 4,194,304 blanks on each side of the number, so the count must be read correctly
    // however much padding surrounds it.
    const QByteArray blanks(4 << 20, ' ');
    QTest::newRow("millions of blanks around the number") << blanks + "3" + blanks << false;
    QTest::newRow("millions of blanks around a damaged best") << blanks + "3 a" + blanks << true;
}

void RecordWindowsTest::bestResultCheck() {
    QFETCH(QByteArray, best);
    QFETCH(bool, record);
    const QByteArray before = withLines({{1, cp1251("Петя")}, {2, best}});
    write(before);
    winIn(3);
    QCOMPARE(Form4->Visible(), record);
    QCOMPARE(Form1->Enabled(), !record);
    QCOMPARE(game.halts, 0);
    // The hit alone never changes the file in these rows, record or not; storing waits for OK in
    // the record entry.
    QCOMPARE(dataFile(), before);
    // With a record pending the finished round stays in view: opening line, 3 moves, caption and
    // move count. Without one the main window has already moved on to the next round.
    if (record) {
        QCOMPARE(Form1->memo1->lines().size(), 4);
        QCOMPARE(Form1->outt->caption(), QStringLiteral("Вы угадали!"));
        QCOMPARE(Form1->moveCount(), 3);
    } else {
        QCOMPARE(Form1->memo1->lines(), (QStringList{congratulations, againLine}));
        QVERIFY(Form1->outt->caption().isEmpty());
        QCOMPARE(Form1->moveCount(), 0);
        QVERIFY(Form1->Active());
    }
    QCOMPARE(Form1->bestLineIndex, 2);
}

// The check at the hit writes a missing file anew with the default content. Its "9999" is more
// than the 2 moves played here, so the record entry opens.
void RecordWindowsTest::fileDeletedDuringRoundIsRecreated() {
    Form1->pole->setText(QStringLiteral("1000"));
    QTest::keyClick(Form1->pole, Qt::Key_Return);
    QVERIFY(QFile::remove(game.path(QStringLiteral("Chidata.vll"))));
    winIn(1);
    QVERIFY(Form4->Visible());
    QCOMPARE(dataFile(), defaultContent());
}

void RecordWindowsTest::damagedFileIsRepairedByTheRecord() {
    // Five lines: level 3's lines (5 and 6) are missing.
    write("a\r\n1\r\nb\r\n2\r\n   c\r\n");
    Form1->N4->trigger();
    QTest::mouseClick(Form2->rb3, Qt::LeftButton);
    QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
    winIn(2);
    QVERIFY(Form4->Active());
    typeName(QStringLiteral("Z"));
    QTest::mouseClick(Form4->BitBtn1, Qt::LeftButton);
    QCOMPARE(game.errors, QStringList());
    QCOMPARE(dataFile(), QByteArray("a\r\n1\r\nb\r\n2\r\nZ\r\n2\r\n"));
}

// Leaving by the close box gives up the record: the typed name is dropped and the file keeps its
// bytes. Unlike after OK, the list still starts with the opening line and the caption of the hit
// remains; just the move lines are gone.
void RecordWindowsTest::recordEntryCloseBoxStoresNothing() {
    const QByteArray before = dataFile();
    winIn(2);
    typeName(QStringLiteral("Имя"));
    Form4->windowHandle()->close();
    QVERIFY(!Form4->Visible());
    QVERIFY(Form1->Active());
    QVERIFY(holdsTheKeyboard(Form1));
    QCOMPARE(dataFile(), before);
    QCOMPARE(Form1->memo1->lines(), (QStringList{guessLine, againLine}));
    QCOMPARE(Form1->outt->caption(), QStringLiteral("Вы угадали!"));
}

// 4 moves beat the 5 stored a moment before, so the entry opens a second time. It still holds the
// earlier name, and OK is available without any typing.
void RecordWindowsTest::secondOpeningKeepsTheName() {
    winIn(5);
    typeName(QStringLiteral("Оля"));
    QTest::mouseClick(Form4->BitBtn1, Qt::LeftButton);
    winIn(4);
    QVERIFY(Form4->Active());
    QCOMPARE(Form4->Edit1->text(), QStringLiteral("Оля"));
    QVERIFY(Form4->BitBtn1->isEnabled());
    QTest::keyClick(Form4->Edit1, Qt::Key_Return);
    const QByteArray stored = QStringEncoder("windows-1251").encode(QStringLiteral("Оля\r\n4\r\n"));
    QVERIFY(dataFile().startsWith(stored));
}

// The field filters text as it is inserted. Control characters and anything windows-1251 has no
// byte for disappear, and the rest closes up. A line break that got through would shift all later
// lines of the file.
void RecordWindowsTest::nameDropsWhatTheFileCannotHold_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::newRow("line break and tab") << "Ва\nся\tП\r"
                                        << "ВасяП";
    // The blank after \x1a ends the hexadecimal escape, which would otherwise take in the b. It is
    // also part of the pasted text, hence "a b".
    QTest::newRow("Ctrl-Z") << QStringLiteral("a\x1a b") << "a b";
    QTest::newRow("euro sign is in the code page") << "€ 5"
                                                   << "€ 5";
    // The emoji is a surrogate pair in the string, and both halves must go.
    QTest::newRow("emoji") << QStringLiteral("a\U0001F600b") << "ab";
    QTest::newRow("chinese") << "李a"
                             << "a";
    QTest::newRow("right-to-left mark") << QStringLiteral("a\u200Fb") << "ab";
    QTest::newRow("blanks only") << "   "
                                 << "   ";
}

void RecordWindowsTest::nameDropsWhatTheFileCannotHold() {
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    winIn(2);
    Form4->Edit1->insert(pasted);
    QCOMPARE(Form4->Edit1->text(), kept);
    QTest::keyClick(Form4->Edit1, Qt::Key_Return);
    QCOMPARE(QStringDecoder("windows-1251").decode(dataFile().split('\r').first()), kept);
}

// An input method (IBus, as GNOME runs it) composes a name out of keys the window never sees and
// hands the field its text in steps: a composition shown in the field, then the text committed.
// The main window, disabled behind, takes none of it.
void RecordWindowsTest::nameTypedThroughAnInputMethod_data() {
    // The two lists run in step and must be of equal length: entry i of the first is the
    // composition shown, entry i of the second the text committed with it. An empty string means
    // none.
    QTest::addColumn<QStringList>("composed");
    QTest::addColumn<QStringList>("committed");
    QTest::addColumn<QString>("name");
    QTest::newRow("committed at once") << QStringList{QString()} << QStringList{"Иван"} << "Иван";
    QTest::newRow("composed, then committed")
        << QStringList{"u", "u41", "u416", QString()} << QStringList{{}, {}, {}, "Ж"} << "Ж";
    QTest::newRow("word by word") << QStringList{"Ол", QString(), QString()}
                                  << QStringList{{}, "Оля", " Петрова"} << "Оля Петрова";
    QTest::newRow("what the file cannot hold is dropped")
        << QStringList{QString()} << QStringList{"李Ли"} << "Ли";
}

void RecordWindowsTest::nameTypedThroughAnInputMethod() {
    QFETCH(QStringList, composed);
    QFETCH(QStringList, committed);
    QFETCH(QString, name);
    winIn(2);
    QVERIFY(Form4->Active());
    const QString round = Form1->pole->text();
    for (qsizetype step = 0; step < composed.size(); ++step) {
        QInputMethodEvent event(composed[step], {});
        event.setCommitString(committed[step]);
        QApplication::sendEvent(Form4->Edit1, &event);
        // After each step the main window's guess field is offered a "1" as well. Had it accepted
        // one, its text would differ from the copy taken after the hit.
        QInputMethodEvent behind(QString(), {});
        behind.setCommitString(QStringLiteral("1"));
        QApplication::sendEvent(Form1->pole, &behind);
    }
    QCOMPARE(Form4->Edit1->text(), name);
    QCOMPARE(Form1->pole->text(), round);
    QVERIFY(Form4->BitBtn1->isEnabled());
    QTest::keyClick(Form4->Edit1, Qt::Key_Return);
    QCOMPARE(QStringDecoder("windows-1251").decode(dataFile().split('\r').first()), name);
}

// The file has to go after the hit, because the check at the hit would create it again. OK does
// not recreate it: the error is reported, no Chidata.dak is left behind, and the entry stays open
// over the disabled main window.
void RecordWindowsTest::missingFileAtOkIsReported() {
    winIn(2);
    typeName(QStringLiteral("x"));
    QVERIFY(QFile::remove(game.path(QStringLiteral("Chidata.vll"))));
    QTest::mouseClick(Form4->BitBtn1, Qt::LeftButton);
    QCOMPARE(game.errors, QStringList{QStringLiteral("File not found.")});
    QVERIFY(Form4->Active());
    QVERIFY(!Form1->Enabled());
    QVERIFY(!QFile::exists(game.path(QStringLiteral("Chidata.dak"))));
    // The close box still goes back.
    Form4->windowHandle()->close();
    QVERIFY(Form1->Active());
}

// Another copy of the game keeps the data file busy: the record is not stored, the window stays
// with the name, and OK stores it once the other copy is done.
// Another copy rewrites for a while when OK is pressed: meanwhile the windows repaint under the
// wait cursor, a close request does nothing and a key typed waits; then the record is stored, and
// keys that come for the record entry window after it was hidden, the one typed meanwhile among
// them, reach no window.
void RecordWindowsTest::waitForAnotherCopyKeepsTheWindowsPainted() {
    winIn(2);
    typeName(QStringLiteral("x"));
    // Holds the lock until reset is called, which the inner timer does while OK is still waiting.
    std::optional<fixture::LockedFolder> otherCopy(std::in_place);
    int paints = 0;
    const EventCounter painted(QEvent::Paint, paints);
    Qt::CursorShape cursor = Qt::ArrowCursor;
    bool visibleAfterClose = false;
    int paintsWhileWaiting = 0;
    // Armed before Enter is sent, because keyClick returns only when OK has been handled. The
    // lambda therefore runs inside the wait, from the events the game processes meanwhile, and
    // records what it sees for the checks below.
    QTimer::singleShot(0, [&] {
        // Discards paints from before the wait, so the count stands for repaints during it.
        paints = 0;
        if (const QCursor* shown = QApplication::overrideCursor())
            cursor = shown->shape();
        Form1->memo1->viewport()->update();
        Form4->windowHandle()->close();
        visibleAfterClose = Form4->Visible();
        queueKey(Form4->windowHandle(), Qt::Key_Y, QStringLiteral("y"));
        // Leaves 50 ms for the requested repaint. The count is taken before the lock is released,
        // so later paints cannot make up for a frozen window.
        QTimer::singleShot(50, [&] {
            paintsWhileWaiting = paints;
            otherCopy.reset();
        });
    });
    QTest::keyClick(Form4->Edit1, Qt::Key_Return);
    // Delivers the queued Y if it is still pending, so that the checks below cover its effect.
    QWindowSystemInterface::flushWindowSystemEvents();

    QCOMPARE(cursor, Qt::WaitCursor);
    QVERIFY(paintsWhileWaiting > 0);
    QVERIFY(visibleAfterClose);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(game.errors, QStringList());
    QCOMPARE(dataFile(), withLines({{1, "x"}, {2, "2"}}));
    QVERIFY(!Form4->Visible());
    QVERIFY(Form1->Active());
    // The entry is hidden by now. A Y that got through would make the name "xy", and an Enter
    // could act on the new round.
    QTest::keyClick(Form4->Edit1, Qt::Key_Y);
    QTest::keyClick(Form4->Edit1, Qt::Key_Return);
    QCOMPARE(Form4->Edit1->text(), QStringLiteral("x"));
    QCOMPARE(Form1->memo1->lines(), QStringList{againLine});
    QCOMPARE(Form1->pole->text(), QString());
}

// Another copy holds both locks for a rewrite: the activation, the records window and the
// best-result check read the data file at once.
void RecordWindowsTest::readersDoNotWaitForAnotherCopy() {
    // Level 1 already stands at 2 moves, so the win in 2 below is no record. The check then just
    // reads, and nothing has to wait for the locks held here.
    write(withLines({{1, "Bob"}, {2, "2"}}));
    const fixture::LockedFolder lockedFolder;
    const fixture::LockedDataFile lockedFile;
    const fixture::ManualClock clock;
    Form1->N5->trigger();
    QVERIFY(Form3->Active());
    QCOMPARE(Form3->Me->lines().first().simplified(), QStringLiteral("1 Bob 2"));
    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    QVERIFY(Form1->Active());
    winIn(2);
    QVERIFY(!Form4->Visible());
    QCOMPARE(Form1->memo1->lines().first(), congratulations);
    QCOMPARE(game.errors, QStringList());
    // The replaced clock counts pauses; zero shows that no reader stopped to retry.
    QCOMPARE(clock.pauses, 0);
}

void RecordWindowsTest::betterRecordStoredMeanwhileStands_data() {
    QTest::addColumn<QByteArray>("meanwhile"); // the other copy's move count at level 1
    QTest::addColumn<bool>("stored");

    QTest::newRow("fewer moves") << QByteArray("2") << false;
    QTest::newRow("as many moves") << QByteArray("3") << false;
    QTest::newRow("more moves") << QByteArray("4") << true;
}

// This copy wins in 3 moves and leaves its record entry open; another copy wins the same level
// and stores its record; then OK here. The better record stands, and the window returns as
// after any OK.
void RecordWindowsTest::betterRecordStoredMeanwhileStands() {
    QFETCH(QByteArray, meanwhile);
    QFETCH(bool, stored);
    winIn(3);
    QVERIFY(Form4->Active());
    typeName(QStringLiteral("A"));
    // Written after the entry opened, so the decision made at the hit is out of date when OK is
    // pressed. The count is compared again at that point by the same strict rule: 3 against 3
    // leaves the other record in place.
    const QByteArray other = withLines({{1, "B"}, {2, meanwhile}});
    write(other);
    QTest::keyClick(Form4->Edit1, Qt::Key_Return);

    QCOMPARE(game.errors, QStringList());
    QCOMPARE(dataFile(), stored ? withLines({{1, "A"}, {2, "3"}}) : other);
    QVERIFY(!Form4->Visible());
    QVERIFY(Form1->Active());
    QCOMPARE(Form1->memo1->lines(), QStringList{againLine});
    QCOMPARE(Form1->moveCount(), 0);
}

// Here the lock outlasts the click, so the wait has to end by itself with an error. The file, the
// round and the typed name stay untouched, which lets a second OK store the record once the lock
// is gone.
void RecordWindowsTest::recordWhileAnotherCopyRewritesIsReported() {
    winIn(2);
    typeName(QStringLiteral("x"));
    {
        const fixture::LockedFolder otherCopy;
        QTest::mouseClick(Form4->BitBtn1, Qt::LeftButton);
    }
    QCOMPARE(game.errors, QStringList{QStringLiteral("I/O error 32.")});
    QCOMPARE(dataFile(), defaultContent());
    QVERIFY(!QFile::exists(game.path(QStringLiteral("Chidata.dak"))));
    QVERIFY(Form4->Active());
    QVERIFY(!Form1->Enabled());
    QCOMPARE(Form1->moveCount(), 2);
    QCOMPARE(Form4->Edit1->text(), QStringLiteral("x"));
    // Emptied so that the second OK is judged by its own errors.
    game.errors.clear();
    QTest::mouseClick(Form4->BitBtn1, Qt::LeftButton);
    QCOMPARE(game.errors, QStringList());
    QCOMPARE(dataFile(), withLines({{1, "x"}, {2, "2"}}));
    QVERIFY(!Form4->Visible());
    QVERIFY(Form1->Active());
    QCOMPARE(Form1->moveCount(), 0);
}

// A directory in place of the data file cannot be opened as one. With the best result unknown no
// record entry opens, and the round stays as the hit left it: 2 moves, the opening line and 2 move
// lines.
void RecordWindowsTest::readFailureAtTheHitLeavesTheRound() {
    QVERIFY(QFile::remove(game.path(QStringLiteral("Chidata.vll"))));
    QVERIFY(QDir(game.folder->path()).mkdir(QStringLiteral("Chidata.vll")));
    winIn(2);
    QCOMPARE(game.errors, QStringList{QStringLiteral("File access denied.")});
    QVERIFY(!Form4->Visible());
    QCOMPARE(Form1->moveCount(), 2);
    QCOMPARE(Form1->outt->caption(), QStringLiteral("Вы угадали!"));
    QCOMPARE(Form1->memo1->lines().size(), 3);
}

void RecordWindowsTest::recordsWindowRows() {
    // The name line decides whether a level is free. Level 2 has exactly "9999" there and shows
    // None in spite of its count of 5; level 3 has "9999 " with a trailing blank, which is a name
    // like any other.
    write(
        withLines({{1, cp1251("Вася")}, {2, "7"}, {3, "9999"}, {4, "5"}, {5, "9999 "}, {6, "12"}}));
    // The second opening has to show the same 8 rows, not add them to those of the first.
    for (int opening = 0; opening < 2; ++opening) {
        Form1->N5->trigger();
        QVERIFY(Form3->Active());
        // First the table, later whatever had the focus: the OK button that was clicked.
        QCOMPARE(Form3->focusWidget(),
                 opening == 0 ? static_cast<QWidget*>(Form3->Me) : Form3->BitBtn1);
        const QStringList rows = Form3->Me->lines();
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows.at(0), recordRow('1', "Вася", "7"));
        QCOMPARE(rows.at(1), noneRow('2'));
        QCOMPARE(rows.at(2), recordRow('3', "9999 ", "12"));
        QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
        QVERIFY(Form1->Active());
    }
    QCOMPARE(game.errors, QStringList());
}

// The wrap mode depends on the length of the rows: at 60 characters the table still looks for word
// boundaries, at 5000 it breaks anywhere.
void RecordWindowsTest::recordsWindowShowsItsEnd_data() {
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<QTextOption::WrapMode>("wrap");
    QTest::newRow("names longer than a row") << 60 << QTextOption::WrapAtWordBoundaryOrAnywhere;
    QTest::newRow("names longer than a line is searched for words")
        << 5000 << QTextOption::WrapAnywhere;
}

// The rows are filled in at once, and the table ends as if they had been added one by one: the
// cursor after the last row and the last row in view.
void RecordWindowsTest::recordsWindowShowsItsEnd() {
    QFETCH(int, nameLength);
    QFETCH(QTextOption::WrapMode, wrap);
    QMap<int, QByteArray> lines;
    for (int level = 1; level <= 8; ++level) {
        // Each level gets a letter of its own, from 'b' for level 1 to 'i' for level 8, which is
        // the letter expected in the last row.
        lines[2 * level - 1] = QByteArray(nameLength, 'a' + level);
        lines[2 * level] = QByteArray::number(level);
    }
    write(withLines(lines));
    Form1->N5->trigger();
    QVERIFY(Form3->Active());
    QCOMPARE(Form3->Me->lines().size(), 8);
    QVERIFY(
        Form3->Me->lines().last().endsWith(QByteArray(nameLength, 'i') + QString(37, u' ') + "8"));
    QVERIFY(Form3->Me->textCursor().atEnd());
    const QScrollBar* scrolling = Form3->Me->verticalScrollBar();
    QVERIFY(scrolling->maximum() > 0);
    QCOMPARE(scrolling->value(), scrolling->maximum());
    QCOMPARE(Form3->Me->wordWrapMode(), wrap);
    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    QCOMPARE(game.errors, QStringList());
}

// The limit itself is shown whole and one more character is cut, so both sides of the edge are
// covered. The 64 MiB rows, 64 << 20 bytes, do the same for a very long name and a very long
// count.
void RecordWindowsTest::recordsWindowCutsLongLines_data() {
    const qsizetype shown = records::ShownLineLength;
    QTest::addColumn<qsizetype>("nameLength");
    QTest::addColumn<qsizetype>("countLength");
    QTest::newRow("name of the length shown") << shown << qsizetype(1);
    QTest::newRow("name one longer") << shown + 1 << qsizetype(1);
    QTest::newRow("name of 64 MiB") << (qsizetype(64) << 20) << qsizetype(1);
    QTest::newRow("move count of 64 MiB") << qsizetype(3) << (qsizetype(64) << 20);
}

// Line 1 (the name) or line 2 (the move count) holds a run of zero bytes, as a sparse file does:
// the table shows its start and a mark that there is more, and every other row as it is.
void RecordWindowsTest::recordsWindowCutsLongLines() {
    QFETCH(qsizetype, nameLength);
    QFETCH(qsizetype, countLength);
    const qsizetype shown = records::ShownLineLength;
    write(withLines({{3, "Ann"}, {4, "5"}}).mid(12));
    {
        QFile file(game.path(QStringLiteral("Chidata.vll")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray rest = file.readAll();
        // Emptying the file and then growing it fills it with zero bytes without writing them out.
        // The same is done for the count after the first line end, and the saved lines are put
        // back last.
        QVERIFY(file.resize(0) && file.resize(nameLength));
        QVERIFY(file.seek(nameLength) && file.write("\r\n") == 2);
        QVERIFY(file.resize(nameLength + 2 + countLength));
        QVERIFY(file.seek(nameLength + 2 + countLength) && file.write("\r\n" + rest));
    }
    // The expected cell: up to the limit the zero characters as they are, beyond it the first part
    // and an ellipsis.
    const auto cut = [shown](qsizetype length) {
        return length > shown ? QString(shown, QChar()) + u'…' : QString(length, QChar());
    };
    Form1->N5->trigger();
    QVERIFY(Form3->Active());
    const QStringList rows = Form3->Me->lines();
    QCOMPARE(rows.size(), 8);
    QCOMPARE(rows.at(0), recordRow('1', cut(nameLength), cut(countLength)));
    QCOMPARE(rows.at(1), recordRow('2', "Ann", "5"));
    QCOMPARE(rows.at(7), noneRow('8'));
    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    QVERIFY(Form1->Active());
    QCOMPARE(Form1->soundFlag, 2);
    QCOMPARE(game.errors, QStringList());
}

// The records window holds the data file open for as long as it is shown. The main window reads
// the same file when it becomes active again, and neither may get in the other's way.
void RecordWindowsTest::recordsWindowKeepsItsFileOpenBesideTheActivation() {
    Form1->N5->trigger();
    QVERIFY(Form3->dataFile.isOpen());
    // Enter in the table does not dismiss; the close box does.
    QTest::keyClick(Form3->Me, Qt::Key_Return);
    QVERIFY(Form3->Visible());
    Form3->windowHandle()->close();
    QVERIFY(!Form3->dataFile.isOpen());
    QVERIFY(Form1->Active());
    QCOMPARE(Form1->memo1->lines(), QStringList{guessLine});
    QCOMPARE(game.errors, QStringList());
}

// The window opens although its file could not be, and closing it reports two more errors, the
// last of them 103. These must not keep it from closing or leave the main window disabled.
void RecordWindowsTest::recordsWindowFailedActivation() {
    QVERIFY(QFile::remove(game.path(QStringLiteral("Chidata.vll"))));
    QVERIFY(QDir(game.folder->path()).mkdir(QStringLiteral("Chidata.vll")));
    Form1->N5->trigger();
    QCOMPARE(game.errors, QStringList{QStringLiteral("File access denied.")});
    QVERIFY(Form3->Active());
    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    QCOMPARE(game.errors.size(), 3);
    QCOMPARE(game.errors.last(), QStringLiteral("I/O error 103."));
    QVERIFY(!Form3->Visible());
    QVERIFY(Form1->Enabled());
}

// A name that runs past the first read of the file: the read of the rest fails.
void RecordWindowsTest::recordsWindowKeepsTheRowsReadBeforeAFailure() {
    write(withLines({{1, "Anna"}, {2, "4"}, {7, QByteArray(100'000, 'x')}}));
    {
        // Lives just for the opening of the window, so the reads after the block are real again.
        FirstReadOnly calls;
        Form1->N5->trigger();
    }
    QCOMPARE(game.errors, QStringList{QStringLiteral("I/O error %1.").arg(EIO)});
    QVERIFY(Form3->Active());
    const QStringList rows = Form3->Me->lines();
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows.first().endsWith("Anna" + QString(37, u' ') + "4"));
    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    QVERIFY(Form1->Active());
}

void RecordWindowsTest::soundSetting_data() {
    QTest::addColumn<QByteArray>("line17");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QByteArray>("toggled");
    QTest::newRow("off") << QByteArray("1") << "Звук (выкл.)" << 1 << QByteArray("2");
    QTest::newRow("on") << QByteArray("2") << "Звук (вкл.)" << 2 << QByteArray("1");
    QTest::newRow("blanks around") << QByteArray(" 1 ") << "Звук (выкл.)" << 1 << QByteArray("2");
    QTest::newRow("letters") << QByteArray("on") << "Звук (вкл.)" << 2 << QByteArray("1");
    QTest::newRow("another number keeps the caption")
        << QByteArray("3") << "Звук (вкл.)" << 3 << QByteArray("1");
    QTest::newRow("beyond 32 bits")
        << QByteArray("99999999999") << "Звук (вкл.)" << 2 << QByteArray("1");
    const QByteArray blanks(4 << 20, '\t');
    QTest::newRow("millions of blanks around")
        << blanks + "1" + blanks << "Звук (выкл.)" << 1 << QByteArray("2");
}

void RecordWindowsTest::soundSetting() {
    QFETCH(QByteArray, line17);
    QFETCH(QString, caption);
    QFETCH(int, flag);
    QFETCH(QByteArray, toggled);
    write(withLines({{17, line17}}));
    // Any return to the main window reads the setting again.
    Form1->N8->trigger();
    QTest::mouseClick(Form6->BitBtn1, Qt::LeftButton);
    QCOMPARE(Form1->N9->text(), caption);
    QCOMPARE(Form1->soundFlag, flag);
    QVERIFY(!Form1->N9->isVisible());
    Form1->N9->trigger();
    QCOMPARE(game.errors, QStringList());
    QCOMPARE(dataFile(), withLines({{17, toggled}}));
    QCOMPARE(Form1->soundFlag, toggled.toInt());
}

// The setting is decided only once the new file is under way: when the temporary file cannot
// even be created, the caption and the setting stay as they were.
void RecordWindowsTest::soundToggleThatCannotStartChangesNothing() {
    write(withLines({{17, "1"}}));
    Form1->N8->trigger();
    QTest::mouseClick(Form6->BitBtn1, Qt::LeftButton);
    QCOMPARE(Form1->N9->text(), QStringLiteral("Звук (выкл.)"));
    // A directory with the name of the temporary file blocks its creation, so the toggle fails at
    // its first step.
    QVERIFY(QDir(game.path({})).mkdir(QString::fromLatin1(records::TemporaryFileName)));
    Form1->N9->trigger();
    QCOMPARE(game.errors, QStringList{"File access denied."});
    QCOMPARE(Form1->N9->text(), QStringLiteral("Звук (выкл.)"));
    QCOMPARE(Form1->soundFlag, 1);
    QCOMPARE(dataFile(), withLines({{17, "1"}}));
}

// The test class is declared in this source file, so its generated meta-object code has to be
// included here, after the declaration.
QTEST_MAIN(RecordWindowsTest)
#include "tst_recordwindows.moc"
