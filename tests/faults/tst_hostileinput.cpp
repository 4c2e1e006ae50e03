/*
 * Plays the game through its windows with awkward input and data files, then compares the error
 * boxes, the windows' answers and the bytes left on disk. The messages of the error boxes are read
 * from game.errors, which grows through a test unless the test clears it, so the expected lists
 * depend on the order of the steps. Files are planted before the main window opens, since entering
 * it already reads the data file. The permission test plays in a child process that gives up root
 * and sends its errors back through a pipe.
 */
#include "GameDriver.h"
#include "GameFixture.h"
#include "game/Unit1.h"
#include "records/DataFile.h"
#include "records/Unit3.h"
#include "records/Unit4.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTest>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// What a player or the file system can throw at the game: pasted floods, characters the data
// file cannot hold, and data files that are no plain readable files. Each gives an error box
// or the rule's answer, and the game goes on.

namespace {

// Serves as user id and group id of the child, and as owner of the folder and file it plays with.
constexpr uid_t Nobody = 65534;
constexpr qsizetype Megabyte = 1 << 20;
const QString notANumber = QStringLiteral("Нет, здесь нужно ввести число!");
const QString denied = QStringLiteral("File access denied.");

const QByteArray withRecord = driver::dataFileWith({{1, "\xc2\xe5\xf0\xe0"}, {2, "50"}});

// Takes the path of a player's paste, through the clipboard, and clears the field first so that
// nothing entered before joins the text.
void paste(QLineEdit* field, const QString& text) {
    QApplication::clipboard()->setText(text);
    field->clear();
    field->paste();
}

// Types one character at a time, as the keyboard delivers them.
void type(QWidget* field, const QString& text) {
    // Going by code points keeps a surrogate pair together: an emoji arrives as one key event, not
    // as two halves.
    for (const char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                            Qt::NoModifier);
}

// Runs `play` in a child process as user nobody (root would ignore every permission) and
// returns the error boxes shown there, one per line.
QString errorsAsNobody(const QStringList& errors, const std::function<void()>& play) {
    // After the fork the child fills its own copy of the error list, which the parent cannot see,
    // so the text comes back through this pipe.
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Stays the report if the change of user fails, so the caller's comparison shows the
        // reason.
        QByteArray report = "cannot become nobody";
        // The user id goes last: once root is given up, setgroups and setgid would be refused. An
        // ordinary user skips the change and plays as itself.
        if (::geteuid() != 0 ||
            (::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0)) {
            play();
            report = errors.join(u'\n').toUtf8();
        }
        // Then _exit ends the child at once, without running the exit handlers it inherited from
        // the parent.
        const bool sent = ::write(channel[1], report.constData(), report.size()) == report.size();
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray report;
    char chunk[512];
    // The loop ends when no write end is open, which is why the parent closed its own first.
    // Reading comes before waitpid because a child blocked on a full pipe would never exit.
    for (ssize_t count; (count = ::read(channel[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, count);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return QString::fromUtf8(report);
}

} // namespace

class HostileInputTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls init and cleanup around each row of a table, so each row plays a game of its
    // own.
    void init();
    void cleanup() { game.stopGame(); }

    void floodedGuess_data();
    void floodedGuess();
    void guessWithForeignCharacters_data();
    void guessWithForeignCharacters();
    void nameKeepsWhatTheFileHolds_data();
    void nameKeepsWhatTheFileHolds();
    void pastedMegabyteName();
    void dataFileThatIsNoFile_data();
    void dataFileThatIsNoFile();
    void hundredMegabyteLine();
    void unreadableDataFile_data();
    void unreadableDataFile();

  private:
    GameFixture game;
};

void HostileInputTest::init() {
    game.startGame();
    // The random clock gives 7 in every game, so a run does not depend on when it is started.
    core::setRandomClock([] { return 7; });
}

void HostileInputTest::floodedGuess_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("error");
    // All digits, but far beyond 32 bits, so the answer is the one for text that is no number.
    QTest::newRow("a megabyte of digits") << QString(Megabyte, u'7') << QString() << notANumber;
    QTest::newRow("a number and a megabyte of blanks")
        << QStringLiteral("2000000000") + QString(Megabyte, u' ') << QStringLiteral("Меньше!")
        << QString();
    QTest::newRow("a megabyte of letters") << QString(Megabyte, u'Ж') << QString() << notANumber;
}

void HostileInputTest::floodedGuess() {
    QFETCH(QString, pasted);
    QFETCH(QString, answer);
    QFETCH(QString, error);
    driver::enterMainWindow();
    paste(Form1->pole, pasted);
    QVERIFY(Form1->BitBtn1->isEnabled());
    QTest::keyClick(Form1->pole, Qt::Key_Return);
    QCOMPARE(Form1->outt->caption(), answer);
    QCOMPARE(Form1->lab->caption(), error);
    QVERIFY(Form1->pole->text().isEmpty());
    // The same round must still be playable to a hit after the flood.
    driver::hit();
    QVERIFY(Form4->Visible());
    QCOMPARE(game.errors, QStringList());
}

void HostileInputTest::guessWithForeignCharacters_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("right-to-left mark before") << QStringLiteral("\u200F42");
    QTest::newRow("right-to-left mark after") << QStringLiteral("42\u200F");
    // The override shows what follows from right to left, so 24 looks like 42 on the screen; the
    // entry is refused, not read as either.
    QTest::newRow("right-to-left override") << QStringLiteral("\u202E24");
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0664\u0662");
    QTest::newRow("no-break space") << QStringLiteral("\u00A042");
    // The escape takes eight hex digits, so this is 4, the emoji U+1F600 and 2.
    QTest::newRow("emoji") << QStringLiteral("4\U0001F6002");
}

void HostileInputTest::guessWithForeignCharacters() {
    QFETCH(QString, entry);
    driver::enterMainWindow();
    type(Form1->pole, entry);
    QTest::keyClick(Form1->pole, Qt::Key_Return);
    QCOMPARE(Form1->lab->caption(), notANumber);
    // A refused entry is not counted as a move, so it cannot worsen the player's result.
    QCOMPARE(Form1->moveCount(), 0);
}

void HostileInputTest::nameKeepsWhatTheFileHolds_data() {
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("tab and line breaks")
        << QStringLiteral("Ann\tLee\r\nSmith") << QStringLiteral("AnnLeeSmith")
        << QByteArray("AnnLeeSmith");
    QTest::newRow("control characters") << QStringLiteral("A\u0001B\u007FC\u0098D\u001A")
                                        << QStringLiteral("ABCD") << QByteArray("ABCD");
    QTest::newRow("direction marks") << QStringLiteral("\u200FИван\u200E\u202E")
                                     << QStringLiteral("Иван") << QByteArray("\xc8\xe2\xe0\xed");
    // The four characters without a Windows-1251 byte are dropped, not replaced, and the three
    // blanks between them stay.
    QTest::newRow("outside the code page")
        << QStringLiteral("Zoë ש 😀 中!") << QStringLiteral("Zo   !") << QByteArray("Zo   !");
    // The no-break space has a byte in the code page, so a name keeps it, although it makes a
    // guess invalid.
    QTest::newRow("in the code page")
        << QStringLiteral("№ €\u00A0Ёё") << QStringLiteral("№ €\u00A0Ёё")
        << QByteArray("\xb9 \x88\xa0\xa8\xb8");
    QTest::newRow("replacement character")
        << QStringLiteral("\uFFFDx") << QStringLiteral("x") << QByteArray("x");
}

void HostileInputTest::nameKeepsWhatTheFileHolds() {
    QFETCH(QString, entered);
    QFETCH(QString, kept);
    QFETCH(QByteArray, stored);
    driver::enterMainWindow();
    driver::hit();
    QVERIFY(Form4->Visible());
    paste(Form4->Edit1, entered);
    QCOMPARE(Form4->Edit1->text(), kept);
    // Typing must filter as pasting does, so the same text goes in again key by key before Return
    // stores it.
    Form4->Edit1->clear();
    type(Form4->Edit1, entered);
    QCOMPARE(Form4->Edit1->text(), kept);
    QTest::keyClick(Form4->Edit1, Qt::Key_Return);
    QCOMPARE(game.errors, QStringList());
    QCOMPARE(driver::readDataFile(), driver::dataFileWith({{1, stored}, {2, "2"}}));
}

void HostileInputTest::pastedMegabyteName() {
    driver::enterMainWindow();
    driver::hit();
    QString flood(Megabyte, u'Ж');
    flood[Megabyte / 2] = u'\n';
    flood[Megabyte / 3] = u'\u200F';
    paste(Form4->Edit1, flood);
    QCOMPARE(Form4->Edit1->text(), QString(Megabyte - 2, u'Ж'));
    QTest::keyClick(Form4->Edit1, Qt::Key_Return);
    QCOMPARE(game.errors, QStringList());
    const QByteArray stored =
        driver::dataFileWith({{1, QByteArray(Megabyte - 2, '\xc6')}, {2, "2"}});
    QCOMPARE(driver::readDataFile(), stored);
    driver::openRecordsWindow();
    QCOMPARE(Form3->Me->lines().size(), 8);
    // The table shows the name's start and a mark that there is more.
    QVERIFY(Form3->Me->lines().first().endsWith(QString(records::ShownLineLength, u'Ж') + u'…' +
                                                QString(37, u' ') + "2"));
    driver::closeRecordsWindow();
    QCOMPARE(game.errors, QStringList());
    // The shortened name is for display only: showing the table must not write it back.
    QCOMPARE(driver::readDataFile(), stored);
}

// A data file the game must not read or replace: refused at every operation without waiting,
// and left as it is.
void HostileInputTest::dataFileThatIsNoFile_data() {
    QTest::addColumn<std::function<void()>>("plant");
    QTest::newRow("folder") << std::function<void()>([] { QVERIFY(QDir().mkdir("Chidata.vll")); });
    // A plain open of a FIFO for reading waits for a writer, and none ever comes here.
    QTest::newRow("FIFO") << std::function<void()>(
        [] { QCOMPARE(::mkfifo("Chidata.vll", 0644), 0); });
    // Reading this device never reaches an end or a line break.
    QTest::newRow("link to /dev/zero")
        << std::function<void()>([] { QCOMPARE(::symlink("/dev/zero", "Chidata.vll"), 0); });
}

void HostileInputTest::dataFileThatIsNoFile() {
    QFETCH(std::function<void()>, plant);
    plant();
    // lstat describes a link itself, not its target, so the comparison at the end notices if the
    // link was replaced by a file.
    struct stat planted {};
    QCOMPARE(::lstat(records::DataFileName, &planted), 0);

    driver::enterMainWindow();
    QCOMPARE(game.errors, QStringList{denied});
    // Entering was refused once. Opening this window is refused again; closing it brings a third
    // refusal and then error 103, for closing a file that is not open.
    driver::openRecordsWindow();
    driver::closeRecordsWindow();
    // The return activates the main window before the records window closes its file.
    QCOMPARE(game.errors, (QStringList{denied, denied, denied, QStringLiteral("I/O error 103.")}));
    game.errors.clear();
    driver::toggleSound();
    driver::hit();
    QCOMPARE(game.errors, (QStringList{denied, denied}));
    // With no best result to read, the hit does not lead to the record entry.
    QVERIFY(!Form4->Visible());

    struct stat after {};
    QCOMPARE(::lstat(records::DataFileName, &after), 0);
    QCOMPARE(after.st_mode, planted.st_mode);
    QCOMPARE(after.st_ino, planted.st_ino);
    QVERIFY(!QFile::exists(records::TemporaryFileName));
}

// A single line of 100 MB: the readers get through it, the records window lists it without
// freezing, the sound setting falls back to on, and a record replaces the line.
void HostileInputTest::hundredMegabyteLine() {
    driver::writeDataFile(QByteArray(100 * Megabyte, '7'));
    driver::enterMainWindow();
    QCOMPARE(game.errors, QStringList());
    QCOMPARE(Form1->soundFlag, 2);
    driver::openRecordsWindow();
    const QStringList rows = Form3->Me->lines();
    QCOMPARE(rows.size(), 8);
    QVERIFY(rows[0].startsWith(QString(11, u' ') + u'1' + QString(39, u' ') + QString(1000, u'7')));
    // The lines after it are missing, so they read as empty.
    QCOMPARE(rows[1], records::recordRow(2, {}, {}));
    driver::closeRecordsWindow();
    driver::hit();
    QVERIFY(Form4->Visible());
    driver::enterName(QStringLiteral("Ann"));
    QCOMPARE(game.errors, QStringList());
    // The missing lines are not filled in with defaults: the file ends up with the name and result
    // of level 1 alone.
    QCOMPARE(driver::readDataFile(), driver::dataFile({"Ann", "2"}));
}

void HostileInputTest::unreadableDataFile_data() {
    QTest::addColumn<mode_t>("mode");
    QTest::addColumn<QStringList>("errors");
    // In order: entering, the hit, opening the records window, the main window's return, closing
    // the unopened file, and the sound toggle.
    const QStringList refused{denied, denied, denied, denied, QStringLiteral("I/O error 103."),
                              denied};
    QTest::newRow("no permissions") << mode_t(0000) << refused;
    QTest::newRow("write only") << mode_t(0200) << refused;
    // Reading works, so only the two rewrites are refused: storing the name after the hit and the
    // sound toggle.
    QTest::newRow("read only") << mode_t(0444) << QStringList{denied, denied};
}

// Reading and rewriting as the main window's activation, a hit, the records window and the
// sound toggle do, with the record entry after the hit when it opens.
void HostileInputTest::unreadableDataFile() {
    QFETCH(mode_t, mode);
    QFETCH(QStringList, errors);
    // Under /tmp, owned by nobody, so that nobody can reach the folder but not the file.
    QTemporaryDir folder(QStringLiteral("/tmp/chislovik-XXXXXX"));
    // The data file's name has no folder in it, so the current folder decides which file the game
    // opens.
    QVERIFY(QDir::setCurrent(folder.path()));
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(".", Nobody, Nobody), 0);
    driver::writeDataFile(withRecord);
    QCOMPARE(::chmod(records::DataFileName, mode), 0);
    if (root)
        QCOMPARE(::chown(records::DataFileName, Nobody, Nobody), 0);
    // Some users other than root can also read past the permission bits; the expected refusals
    // would not come, so the row is skipped.
    if (!root && ::access(records::DataFileName, R_OK) == 0 && (mode & S_IRUSR) == 0)
        QSKIP("permissions do not bind this user");

    const QString seen = errorsAsNobody(game.errors, [] {
        driver::enterMainWindow();
        driver::hit();
        if (Form4->Visible())
            driver::enterName(QStringLiteral("Ann"));
        // The window is still open if the name could not be stored; it has to go before the play
        // continues.
        if (Form4->Visible())
            Form4->Close();
        driver::openRecordsWindow();
        driver::closeRecordsWindow();
        driver::toggleSound();
    });
    QCOMPARE(seen.split(u'\n', Qt::SkipEmptyParts), errors);
    // Without this an ordinary user could not read back its own file of mode 0000.
    QCOMPARE(::chmod(records::DataFileName, 0644), 0);
    // The player owns the folder, so the system would allow a rename over the file; the unchanged
    // content shows that the game goes by the file's own mode.
    QCOMPARE(driver::readDataFile(), withRecord);
}

QTEST_MAIN(HostileInputTest)
#include "tst_hostileinput.moc"
