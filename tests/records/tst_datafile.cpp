/*
 * Checks how the game's data file is read, created and rewritten, comparing the exact bytes left
 * on disk and the error text a failure gives. Nearly all tests work in a fresh scratch folder that
 * is the current one: they put files there, run an operation, then look at the data file and often
 * at the temporary file's name. Operations travel through the data tables as stored functions, so
 * one test body serves both the record and the sound rewrite. Substituted system calls and a
 * manual clock must be in place before the operation runs; they stage another copy's interference
 * and long waits at a chosen moment.
 */
#include "FileFixture.h"
#include "core/Errors.h"
#include "records/DataFile.h"
#include "records/TextFile.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

using fixture::crlf;
using fixture::defaultContent;
using fixture::defaultLines;
using fixture::defaultLinesWith;
using fixture::exists;
using fixture::readBytes;
using fixture::writeBytes;
using records::DataFileName;
using records::TemporaryFileName;
using records::TextFile;

using Operation = std::function<void()>;
using OptionalInt = std::optional<qint32>;

namespace {

// The same four letters follow in Windows-1251, one byte each. The record row shows the text,
// while the data file must hold these bytes.
const QString cyrillicName = QStringLiteral("Ваня");
const QByteArray cyrillicNameBytes = "\xc2\xe0\xed\xff";

// Lines are counted from 1, and none of these texts reads as a number, so a test that finds a
// number in such a file has put it there itself.
QByteArrayList numberedLines(int count) {
    QByteArrayList lines;
    for (int n = 1; n <= count; ++n)
        lines << "line " + QByteArray::number(n);
    return lines;
}

// The number counts from 1 and must lie within the list. The list is taken by value, so the
// caller's own stays as it was and calls can be nested to change several lines.
QByteArrayList replaced(QByteArrayList lines, int number, const QByteArray& line) {
    lines[number - 1] = line;
    return lines;
}

// The lines each followed by LF alone, as a file converted by an editor or git.
QByteArray lf(const QByteArrayList& lines) {
    return lines.join('\n') + '\n';
}

QString blanks(int count) {
    return QString(count, u' ');
}

// The 2 is the line of the move count; the name goes on the line before it. Five moves beat the
// default 9999, so on the default content this always changes the file. The work waits until the
// returned function is called, by which time the test's folder is ready.
Operation recordUpdate() {
    return [] { records::storeRecord("Ann", 5, 2); };
}

Operation soundToggle() {
    return [] { records::rewriteSoundFlag([] { return 1; }); };
}

// What the two operations above make of the default content.
QByteArray recordUpdated() {
    return crlf(replaced(defaultLinesWith(1, "Ann"), 2, "5"));
}

QByteArray soundToggled() {
    return crlf(defaultLinesWith(17, "1"));
}

// The file object lives inside the function, so it is gone again when the operation returns or
// throws.
Operation reader() {
    return [] {
        TextFile file(DataFileName);
        records::openOrCreate(file);
    };
}

// Sets both the access and the modification time to 3600 seconds from now. A failed comparison
// here leaves only this helper; the calling test runs on, though marked as failed.
void dateHourAhead(const char* name) {
    const timespec hourAhead{::time(nullptr) + 3600, 0};
    const timespec times[2] = {hourAhead, hourAhead};
    QCOMPARE(::utimensat(AT_FDCWD, name, times, 0), 0);
}

// A copy that cannot open the folder (one the player may write but not read) and so cannot lock
// it. `onSecondLook` runs just before the data file is looked for a second time: another copy
// may act then.
class UnreadableFolder : public fixture::InstalledCalls {
  public:
    explicit UnreadableFolder(std::function<void()> onSecondLook)
        : onSecondLook_(std::move(onSecondLook)) {}

    // Opening the folder fails as it would without read permission; other opens reach the real
    // system, and those of the data file are counted on the way.
    int open(const char* path, int flags, mode_t mode) override {
        if (flags & O_DIRECTORY) {
            errno = EACCES;
            return -1;
        }
        // The count goes up before the callback runs, so an open of the data file made by the
        // callback itself would be the third look and could not start it again. The callback comes
        // before the real open, which therefore finds what it has made.
        if (std::strcmp(path, DataFileName) == 0 && ++looks_ == 2)
            onSecondLook_();
        return SystemCalls::open(path, flags, mode);
    }

  private:
    std::function<void()> onSecondLook_;
    int looks_ = 0;
};

// Runs `act` once, at the first fsync: while a rewrite's new file is being made durable.
// What a file system refuses of the ways to put a file in place only where no file has the name.
enum class Refused { Nothing, NoReplace, HardLinks };

// Lets a test step in between the writing of a new file and its being put in place, and choose
// which of the ways to put it there work. An empty `act` means that nobody steps in.
class ActsAtFirstSync : public fixture::InstalledCalls {
  public:
    ActsAtFirstSync(std::function<void()> act, Refused refused)
        : act_(std::move(act))
        , refused_(refused) {}

    int fsync(int fd) override {
        // The exchange empties the member before the call, so neither a later fsync nor one made
        // from within the action runs it a second time.
        if (const std::function<void()> act = std::exchange(act_, {}))
            act();
        return SystemCalls::fsync(fd);
    }
    // As NFS and SMB answer the flag.
    int renameNoReplace(const char* from, const char* to) override {
        // Both other values refuse the flag, so refusing hard links means refusing the no-replace
        // rename too, and a caller is left with the plain rename.
        if (refused_ == Refused::Nothing)
            return SystemCalls::renameNoReplace(from, to);
        errno = EINVAL;
        return -1;
    }
    // As SMB answers without its Unix extensions.
    int link(const char* from, const char* to) override {
        // Counted before the answer is chosen, so a refused attempt counts as well.
        ++links;
        if (refused_ != Refused::HardLinks)
            return SystemCalls::link(from, to);
        errno = EPERM;
        return -1;
    }

    int links = 0;

  private:
    std::function<void()> act_;
    Refused refused_;
};

} // namespace

// Test data columns can hold only types known to Qt's meta-type system. The macro has to stand
// outside any namespace and before the first column of this type.
Q_DECLARE_METATYPE(Refused)

class DataFileTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs these slots in the order declared here. A slot whose name ends in _data is not
    // a test: it runs first and fills the table for the test of the same name, which then runs
    // once for each row. A new test has to be declared here to run at all.
    void openOrCreateWritesTheDefaultContent();
    void openOrCreateKeepsAnExistingFile();
    void openOrCreateBesideAFolderOfTheTemporaryName();
    void soundFlag_data();
    void soundFlag();
    void storedBest_data();
    void storedBest();
    void recordRow_data();
    void recordRow();
    void storeRecord_data();
    void storeRecord();
    void storeRecordNeedsTheDataFile();
    void rewriteKeepsPermissions_data();
    void rewriteKeepsPermissions();
    void soundRewrite_data();
    void soundRewrite();
    void defaultContentKeepsAFileMadeMeanwhile_data();
    void defaultContentKeepsAFileMadeMeanwhile();
    void soundRewriteLocksAFileMadeMeanwhile();
    void lockAndTemporaryNameShareOneWait_data();
    void lockAndTemporaryNameShareOneWait();
    void temporaryFileDatedAhead_data();
    void temporaryFileDatedAhead();
    void staleTemporaryFileIsReplaced_data();
    void staleTemporaryFileIsReplaced();
    void plantedLinkIsNotFollowed_data();
    void plantedLinkIsNotFollowed();
    void nonRegularDataFileIsRefused_data();
    void nonRegularDataFileIsRefused();
    void fileErrorCodes_data();
    void fileErrorCodes();
};

void DataFileTest::openOrCreateWritesTheDefaultContent() {
    const fixture::ScratchFolder folder;
    TextFile file(DataFileName);
    records::openOrCreate(file);

    QCOMPARE(readBytes(DataFileName), defaultContent());
    // The expected bytes come from the fixture, so the length is also held against a plain number:
    // a changed default content shows up here.
    QCOMPARE(defaultContent().size(), 149);
    // After creating the file, openOrCreate leaves it open at its start, ready for reading the
    // first line.
    QCOMPARE(file.readLine(), "9999");
}

// A folder where the temporary file would go must not keep the game from being played.
void DataFileTest::openOrCreateBesideAFolderOfTheTemporaryName() {
    const fixture::ScratchFolder folder;
    QVERIFY(QDir().mkdir(TemporaryFileName));
    TextFile file(DataFileName);
    QCOMPARE(fixture::errorOf([&file] { records::openOrCreate(file); }), "no error");

    QCOMPARE(readBytes(DataFileName), defaultContent());
    QCOMPARE(file.readLine(), "9999");
    // The folder in the way has to survive as well: creating the data file must not clear it out
    // of its path.
    QVERIFY(QFileInfo(TemporaryFileName).isDir());
}

void DataFileTest::openOrCreateKeepsAnExistingFile() {
    const fixture::ScratchFolder folder;
    // One line that differs from the default's first, so both a replaced file and a file extended
    // to the default length would be noticed.
    writeBytes(DataFileName, "first\r\n");
    TextFile file(DataFileName);
    records::openOrCreate(file);

    QCOMPARE(file.readLine(), "first");
    QCOMPARE(readBytes(DataFileName), "first\r\n");
}

void DataFileTest::soundFlag_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint32>("flag");

    const auto withSetting = [](const QByteArray& line) {
        return crlf(defaultLinesWith(17, line));
    };
    QTest::newRow("1") << withSetting("1") << 1;
    QTest::newRow("1 with blanks") << withSetting(" 1 ") << 1;
    QTest::newRow("1 with tabs") << withSetting("\t1\t") << 1;
    QTest::newRow("2") << withSetting("2") << 2;
    QTest::newRow("3") << withSetting("3") << 3;
    QTest::newRow("negative") << withSetting("-1") << -1;
    // A dollar sign introduces a hexadecimal number.
    QTest::newRow("hexadecimal") << withSetting("$1") << 1;
    QTest::newRow("letters") << withSetting("on") << 2;
    QTest::newRow("empty") << withSetting("") << 2;
    // 2147483648 is one more than the largest 32-bit signed value, so it counts as no number
    // rather than wrapping round to a negative one.
    QTest::newRow("beyond 32 bits") << withSetting("2147483648") << 2;
    QTest::newRow("short file") << crlf(numberedLines(10)) << 2;
    QTest::newRow("trailer moved up")
        << crlf(defaultLines().mid(0, 16) + defaultLines().mid(17)) << 2;
    QTest::newRow("line ends converted to LF") << lf(defaultLinesWith(17, "1")) << 1;
    // 4 << 20 is 4,194,304 blanks on each side. The number must still be found between them, and
    // in the row after it the letters behind the blanks must still spoil it.
    const QByteArray blanks(4 << 20, ' ');
    QTest::newRow("millions of blanks around") << withSetting(blanks + "1" + blanks) << 1;
    QTest::newRow("millions of blanks, then letters")
        << withSetting(blanks + "1" + blanks + "on") << 2;
}

void DataFileTest::soundFlag() {
    QFETCH(QByteArray, content);
    QFETCH(qint32, flag);
    const fixture::ScratchFolder folder;
    writeBytes(DataFileName, content);

    TextFile file(DataFileName);
    records::openOrCreate(file);
    QCOMPARE(records::readSoundFlag(file), flag);
}

// The index is the line of the move count, twice the level: 2 for level 1, 16 for level 8. Unlike
// the sound flag, a missing or unreadable number gives no value instead of a default one.
void DataFileTest::storedBest_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("bestLineIndex");
    QTest::addColumn<OptionalInt>("best");

    QTest::newRow("default, level 1") << defaultContent() << 2 << OptionalInt(9999);
    QTest::newRow("default, level 8") << defaultContent() << 16 << OptionalInt(9999);
    QTest::newRow("line 2L, not 2L - 1")
        << crlf(replaced(defaultLinesWith(5, "5"), 6, "6")) << 6 << OptionalInt(6);
    QTest::newRow("blanks around") << crlf(defaultLinesWith(4, " 12 ")) << 4 << OptionalInt(12);
    QTest::newRow("empty") << crlf(defaultLinesWith(4, "")) << 4 << OptionalInt();
    QTest::newRow("letters") << crlf(defaultLinesWith(4, "Ann")) << 4 << OptionalInt();
    QTest::newRow("inside a short file")
        << crlf(replaced(numberedLines(9), 8, "8")) << 8 << OptionalInt(8);
    QTest::newRow("beyond a short file") << crlf(numberedLines(9)) << 10 << OptionalInt();
    QTest::newRow("line ends converted to LF")
        << lf(defaultLinesWith(4, "12")) << 4 << OptionalInt(12);
    // LF, CR LF and a lone CR each end one line: a, b, c, d, then 12 as the fifth. Were CR LF
    // taken for two ends, the fifth line would be d.
    QTest::newRow("mixed line ends") << QByteArray("a\nb\r\nc\rd\n12\r") << 5 << OptionalInt(12);
    QTest::newRow("a name of millions of characters before it")
        << crlf(defaultLinesWith(3, QByteArray(4 << 20, 'N'))) << 4 << OptionalInt(9999);
}

void DataFileTest::storedBest() {
    QFETCH(QByteArray, content);
    QFETCH(int, bestLineIndex);
    QFETCH(OptionalInt, best);
    const fixture::ScratchFolder folder;
    writeBytes(DataFileName, content);

    TextFile file(DataFileName);
    records::openOrCreate(file);
    QCOMPARE(records::readStoredBest(file, bestLineIndex), best);
}

// A row is 11 blanks, the level, 39 blanks, the name, 37 blanks and the count. The gaps are fixed,
// so a longer name pushes the count to the right.
void DataFileTest::recordRow_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("row");

    const QString noneRow = QStringLiteral(
        "                                       None                                      None");
    QTest::newRow("record") << 1 << cyrillicName << "7"
                            << blanks(11) + "1" + blanks(39) + cyrillicName + blanks(37) + "7";
    QTest::newRow("blanks in the name kept")
        << 3 << " A B "
        << "12" << blanks(11) + "3" + blanks(39) + " A B " + blanks(37) + "12";
    QTest::newRow("empty lines") << 6 << ""
                                 << "" << blanks(11) + "6" + blanks(39) + blanks(37);
    // Either line being exactly 9999 is enough for the row to say None; the two rows below have it
    // in only one of them.
    QTest::newRow("no record") << 8 << "9999"
                               << "9999" << blanks(11) + "8" + noneRow;
    QTest::newRow("name 9999") << 2 << "9999"
                               << "5" << blanks(11) + "2" + noneRow;
    QTest::newRow("count 9999") << 4 << "Ann"
                                << "9999" << blanks(11) + "4" + noneRow;
    // The comparison with 9999 is on the exact text, blanks included. So "9999 " is a player's
    // name here, and " 9999" in the next row is a count.
    QTest::newRow("9999 and a blank is a name")
        << 5 << "9999 "
        << "5" << blanks(11) + "5" + blanks(39) + "9999 " + blanks(37) + "5";
    QTest::newRow("count with blanks is a count")
        << 7 << "Ann"
        << " 9999" << blanks(11) + "7" + blanks(39) + "Ann" + blanks(37) + " 9999";
}

void DataFileTest::recordRow() {
    QFETCH(int, level);
    QFETCH(QString, name);
    QFETCH(QString, count);
    QFETCH(QString, row);
    QCOMPARE(records::recordRow(level, name, count), row);
}

// With best line b the name goes on line b - 1 and the count on line b; the other lines keep their
// text and come out ending in CR LF. The record goes in only if it has fewer moves than the number
// already on line b, or if there is no readable number there.
void DataFileTest::storeRecord_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("moveCount");
    QTest::addColumn<int>("bestLineIndex");
    QTest::addColumn<QByteArray>("after");

    // 22 numbered lines and three odd ones make 25, five more than the default: a record must
    // neither cut the file to the default length nor tidy its blank lines.
    const QByteArrayList custom = numberedLines(22) << ""
                                                    << "   ...."
                                                    << "  ";
    QTest::newRow("level 1") << defaultContent() << cyrillicName << 7 << 2
                             << crlf(replaced(defaultLinesWith(1, cyrillicNameBytes), 2, "7"));
    QTest::newRow("level 8") << defaultContent() << "Ann" << 12 << 16
                             << crlf(replaced(defaultLinesWith(15, "Ann"), 16, "12"));
    QTest::newRow("name with blanks around")
        << defaultContent() << "  Ann  " << 3 << 6
        << crlf(replaced(defaultLinesWith(5, "  Ann  "), 6, "3"));
    QTest::newRow("name of blanks") << defaultContent() << "   " << 3 << 4
                                    << crlf(replaced(defaultLinesWith(3, "   "), 4, "3"));
    QTest::newRow("name 9999") << defaultContent() << "9999" << 3 << 4
                               << crlf(replaced(defaultLinesWith(3, "9999"), 4, "3"));
    QTest::newRow("25 lines kept") << crlf(custom) << "Ann" << 40 << 10
                                   << crlf(replaced(replaced(custom, 9, "Ann"), 10, "40"));
    // The last CR LF is cut off beforehand and expected back afterwards.
    QTest::newRow("last line without line end")
        << defaultContent().chopped(2) << "Ann" << 1 << 2
        << crlf(replaced(defaultLinesWith(1, "Ann"), 2, "1"));
    // The NUL byte needs its length given, since a plain literal would end at it.
    QTest::newRow("odd bytes copied")
        << crlf({"a", "b", "\x98\xff", QByteArray("\0", 1), "a\tb"}) << "Ann" << 1 << 2
        << crlf({"Ann", "1", "\x98\xff", QByteArray("\0", 1), "a\tb"});
    QTest::newRow("Ctrl-Z ends the copy")
        << crlf(numberedLines(4)) + "line\x1a 5\r\n"
        << "Ann" << 1 << 2
        << crlf(replaced(replaced(numberedLines(4), 1, "Ann"), 2, "1") << "line");
    QTest::newRow("short file padded") << crlf(numberedLines(9)) << "Ann" << 8 << 16
                                       << crlf(numberedLines(9) << "9999"
                                                                << "9999"
                                                                << "9999"
                                                                << "9999"
                                                                << "9999"
                                                                << "Ann"
                                                                << "8");
    QTest::newRow("file ending with the name line")
        << crlf(numberedLines(15)) << "Ann" << 8 << 16
        << crlf(replaced(numberedLines(15), 15, "Ann") << "8");
    QTest::newRow("empty file") << QByteArray() << "Ann" << 8 << 2 << crlf({"Ann", "8"});
    QTest::newRow("empty file, level 2")
        << QByteArray() << "Ann" << 8 << 4 << crlf({"", "9999", "Ann", "8"});
    // After e the first CR ends the line and the CR LF behind it ends an empty one, which is kept.
    QTest::newRow("line ends after the record")
        << QByteArray("a\r\nb\r\nc\rd\ne\r\r\nf\x98") << "Ann" << 1 << 2
        << QByteArray("Ann\r\n1\r\nc\r\nd\r\ne\r\n\r\nf\x98\r\n");
    QTest::newRow("line ends converted to LF")
        << lf(replaced(defaultLinesWith(5, "Bob"), 6, "3")) << "Ann" << 1 << 2
        << crlf(replaced(replaced(replaced(defaultLinesWith(1, "Ann"), 2, "1"), 5, "Bob"), 6, "3"));
    QTest::newRow("mixed line ends") << QByteArray("a\nb\r\nc\rd\n\re") << "Ann" << 1 << 4
                                     << QByteArray("a\r\nb\r\nAnn\r\n1\r\n\r\ne\r\n");
    QTest::newRow("lone CRs before the record") << QByteArray("a\rb\rc\rd\re") << "Ann" << 1 << 4
                                                << QByteArray("a\r\nb\r\nAnn\r\n1\r\ne\r\n");
    // Big enough that the copying of the lines after the record cannot rest on the file being
    // small.
    const QByteArrayList many = numberedLines(20'000);
    QTest::newRow("many lines after the record")
        << crlf(many) << "Ann" << 3 << 2 << crlf(replaced(replaced(many, 1, "Ann"), 2, "3"));
    const QByteArray longLine(200'000, 'x');
    QTest::newRow("long line before the record")
        << crlf(defaultLinesWith(1, longLine)) << "Ann" << 4 << 16
        << crlf(replaced(replaced(defaultLinesWith(1, longLine), 15, "Ann"), 16, "4"));
    // The old name and count are both 200,000 characters long. The count is no number, so any new
    // one replaces it.
    QTest::newRow("long record lines")
        << crlf(replaced(defaultLinesWith(1, longLine), 2, longLine)) << "Ann" << 4 << 2
        << crlf(replaced(defaultLinesWith(1, "Ann"), 2, "4"));
    QTest::newRow("long line after the record")
        << crlf(defaultLinesWith(20, longLine)) << "Ann" << 4 << 2
        << crlf(replaced(replaced(defaultLinesWith(20, longLine), 1, "Ann"), 2, "4"));
    QTest::newRow("only a long line")
        << longLine << "Ann" << 4 << 16
        << crlf(QByteArrayList{longLine} + QByteArrayList(13, "9999") << "Ann"
                                                                      << "4");

    // Another copy of the game may have stored its record at the level since the win.
    const QByteArray bobWith8 = crlf(replaced(defaultLinesWith(1, "Bob"), 2, "8"));
    QTest::newRow("fewer moves than the best stored meanwhile")
        << bobWith8 << "Ann" << 7 << 2 << crlf(replaced(defaultLinesWith(1, "Ann"), 2, "7"));
    // A tie leaves the earlier record, name and all, and the file's bytes as they were.
    QTest::newRow("as many moves as the best stored meanwhile")
        << bobWith8 << "Ann" << 8 << 2 << bobWith8;
    QTest::newRow("more moves than the best stored meanwhile")
        << bobWith8 << "Ann" << 12 << 2 << bobWith8;
    // A tab and blanks surround the 8. It still counts as 8, so 9 moves do not beat it, and the
    // untouched line keeps its blanks.
    const QByteArray bobWith8InBlanks = crlf(replaced(defaultLinesWith(1, "Bob"), 2, " 	8 "));
    QTest::newRow("best stored meanwhile in blanks")
        << bobWith8InBlanks << "Ann" << 9 << 2 << bobWith8InBlanks;
    // "8 moves" is not read as 8: the whole line has to be a number. So 12 moves replace it though
    // 12 is more than 8.
    QTest::newRow("damaged best") << crlf(replaced(defaultLinesWith(1, "Bob"), 2, "8 moves"))
                                  << "Ann" << 12 << 2
                                  << crlf(replaced(defaultLinesWith(1, "Ann"), 2, "12"));
    QTest::newRow("best of another level kept")
        << crlf(replaced(defaultLinesWith(3, "Bob"), 4, "3")) << "Ann" << 12 << 2
        << crlf(
               replaced(replaced(replaced(defaultLinesWith(3, "Bob"), 4, "3"), 1, "Ann"), 2, "12"));
}

void DataFileTest::storeRecord() {
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(int, moveCount);
    QFETCH(int, bestLineIndex);
    QFETCH(QByteArray, after);
    const fixture::ScratchFolder folder;
    writeBytes(DataFileName, before);

    records::storeRecord(name, moveCount, bestLineIndex);
    QCOMPARE(readBytes(DataFileName), after);
    // The rewrite goes through the temporary file, so a finished one must leave nothing under that
    // name, even in the rows where the record was not stored.
    QVERIFY(!exists(TemporaryFileName));
}

// Unlike opening or toggling the sound, storing a record does not create a missing data file; it
// fails and leaves the folder without either file.
void DataFileTest::storeRecordNeedsTheDataFile() {
    const fixture::ScratchFolder folder;
    QCOMPARE(fixture::errorOf([] { records::storeRecord("Ann", 5, 2); }), "2 File not found");
    QVERIFY(!exists(DataFileName));
    QVERIFY(!exists(TemporaryFileName));
}

void DataFileTest::rewriteKeepsPermissions_data() {
    QTest::addColumn<Operation>("rewrite");
    QTest::addColumn<mode_t>("mode");

    // The last mode is 0644. Under the test's umask of 022 a newly made file cannot have 0664
    // without its permissions being set afterwards, while 0600 and 0640 show that nothing is added
    // for others.
    for (const mode_t mode : {0600, 0640, 0664, 0444 | 0200})
        for (const auto& [name, rewrite] :
             {std::pair{"record", recordUpdate()}, std::pair{"sound", soundToggle()}})
            QTest::addRow("%s, %o", name, unsigned(mode)) << rewrite << mode;
}

// A private data file stays private, and one shared with a group stays shared, whatever the
// umask of the copy that rewrites it.
void DataFileTest::rewriteKeepsPermissions() {
    QFETCH(Operation, rewrite);
    QFETCH(mode_t, mode);
    const fixture::ScratchFolder folder;
    writeBytes(DataFileName, defaultContent());
    QCOMPARE(::chmod(DataFileName, mode), 0);
    // The umask belongs to the whole process, so the guard puts the old one back even when a
    // failed comparison leaves the test early. The chmod above is not affected by it.
    const mode_t umask = ::umask(022);
    const auto restore = qScopeGuard([umask] { ::umask(umask); });

    QCOMPARE(fixture::errorOf(rewrite), "no error");
    struct stat status {};
    QCOMPARE(::stat(DataFileName, &status), 0);
    // The mask takes away the file type and keeps the permission bits with the set-id and sticky
    // bits.
    QCOMPARE(status.st_mode & 07777, mode);
    // Makes sure a rewrite took place: a file nobody touched would keep its permissions too.
    QVERIFY(readBytes(DataFileName) != defaultContent());
}

void DataFileTest::soundRewrite_data() {
    QTest::addColumn<QByteArray>("before"); // null: no data file
    QTest::addColumn<OptionalInt>("flag");
    QTest::addColumn<QByteArray>("after");

    const QByteArrayList trailer = defaultLines().mid(17);
    QTest::newRow("sound off") << defaultContent() << OptionalInt(1)
                               << crlf(defaultLinesWith(17, "1"));
    QTest::newRow("sound on") << crlf(defaultLinesWith(17, "1")) << OptionalInt(2)
                              << defaultContent();
    QTest::newRow("no setting") << defaultContent() << OptionalInt()
                                << crlf(defaultLines().mid(0, 16) + trailer);
    QTest::newRow("25 lines to 20")
        << crlf(numberedLines(25)) << OptionalInt(1) << crlf(numberedLines(16) << "1" << trailer);
    QTest::newRow("blanks and empty lines kept")
        << crlf(replaced(replaced(numberedLines(20), 3, "  x "), 4, "")) << OptionalInt(2)
        << crlf(replaced(replaced(numberedLines(16), 3, "  x "), 4, "") << "2" << trailer);
    QTest::newRow("short file") << crlf(numberedLines(10)) << OptionalInt(2)
                                << crlf(numberedLines(10) + QByteArrayList(6) << "2" << trailer);
    QTest::newRow("no data file") << QByteArray() << OptionalInt(1)
                                  << crlf(defaultLinesWith(17, "1"));
    const QByteArray longLine(200'000, 'x');
    QTest::newRow("long line kept") << crlf(defaultLinesWith(3, longLine)) << OptionalInt(1)
                                    << crlf(replaced(defaultLinesWith(17, "1"), 3, longLine));
    // The text is a, b, c and an empty line, since c ends at the first CR and the CR LF after it
    // ends the empty one. Twelve more empty lines bring it to 16.
    QTest::newRow("lone CRs and LFs")
        << QByteArray("a\rb\nc\r\r\n") << OptionalInt(1)
        << crlf(QByteArrayList{"a", "b", "c", ""} + QByteArrayList(12) << "1" << trailer);
}

void DataFileTest::soundRewrite() {
    QFETCH(QByteArray, before);
    QFETCH(OptionalInt, flag);
    QFETCH(QByteArray, after);
    const fixture::ScratchFolder folder;
    // Null and empty differ here: a null array means that there is no data file, while an empty
    // one would make a file of no bytes.
    if (!before.isNull())
        writeBytes(DataFileName, before);

    // The caller's function may ask or decide something, so it must be called exactly once in a
    // rewrite, also when the data file is missing.
    int decisions = 0;
    records::rewriteSoundFlag([&] {
        ++decisions;
        return flag;
    });
    QCOMPARE(decisions, 1);
    QCOMPARE(readBytes(DataFileName), after);
    QVERIFY(!exists(TemporaryFileName));
}

void DataFileTest::defaultContentKeepsAFileMadeMeanwhile_data() {
    QTest::addColumn<bool>("madeMeanwhile");
    QTest::addColumn<Refused>("refused");

    // Where the no-replace rename works it is used; where it is refused a hard link takes its
    // place. Both must notice a data file that has appeared in the meantime.
    for (const Refused refused : {Refused::Nothing, Refused::NoReplace}) {
        const char* system = refused == Refused::Nothing ? "rename" : "hard link";
        QTest::addRow("%s, no other copy", system) << false << refused;
        QTest::addRow("%s, data file made meanwhile", system) << true << refused;
    }
    // Only a plain rename is left: the game is still played there.
    QTest::addRow("neither, no other copy") << false << Refused::HardLinks;
}

// A reader makes the default content under the folder lock while a copy that cannot lock the
// folder makes the data file directly and stores a record in it: that file stays.
void DataFileTest::defaultContentKeepsAFileMadeMeanwhile() {
    QFETCH(bool, madeMeanwhile);
    QFETCH(Refused, refused);
    const fixture::ScratchFolder folder;
    const QByteArray other = recordUpdated();
    std::function<void()> otherCopy;
    // Left empty otherwise, which makes the first fsync an ordinary one.
    if (madeMeanwhile)
        otherCopy = [&other] { writeBytes(DataFileName, other); };
    QString best;
    int links = 0;
    {
        // The calls are replaced only within this block, so the checks below use the real system;
        // the link count is copied out before the object goes.
        ActsAtFirstSync calls(otherCopy, refused);
        // The best is read through the file object that openOrCreate leaves open. It must be 5
        // when the other copy's file stayed, not 9999 from the reader's own default content. A
        // missing best turns into -1, which matches neither.
        best = fixture::outcome([] {
            TextFile file(DataFileName);
            records::openOrCreate(file);
            return QString::number(records::readStoredBest(file, 2).value_or(-1));
        });
        links = calls.links;
    }
    QCOMPARE(best, madeMeanwhile ? "5" : "9999");
    QCOMPARE(readBytes(DataFileName), madeMeanwhile ? other : defaultContent());
    QVERIFY(!exists(TemporaryFileName));
    // One attempt whenever the no-replace rename is refused, also if the link is then refused in
    // its turn.
    QCOMPARE(links, refused == Refused::Nothing ? 0 : 1);
}

// The sound toggle of a copy that cannot lock the folder finds no data file, and another copy
// makes one and holds its lock before the toggle looks again: the toggle waits for that lock as
// for any other, rather than rewriting without one.
void DataFileTest::soundRewriteLocksAFileMadeMeanwhile() {
    const fixture::ScratchFolder folder;
    // Declared outside the block, so the other copy still holds its lock when the toggle gives up,
    // and after the folder, so the lock is released before the folder is cleared away.
    std::optional<fixture::LockedDataFile> otherCopy;
    QString result;
    {
        const UnreadableFolder calls([&otherCopy] {
            writeBytes(DataFileName, defaultContent());
            otherCopy.emplace();
        });
        const fixture::ManualClock clock;
        result = fixture::errorOf(soundToggle());
    }
    QCOMPARE(result, "32 I/O error 32");
    QCOMPARE(readBytes(DataFileName), defaultContent());
    QVERIFY(!exists(TemporaryFileName));
}

// In the first case 1.5 s of lock and 0.4 s of temporary file fit into the two seconds. In the
// second the wait must end at about 2 s; a fresh two seconds for the temporary file would end it
// at 3.5 s.
void DataFileTest::lockAndTemporaryNameShareOneWait_data() {
    QTest::addColumn<Operation>("rewrite");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("temporaryGoneAt"); // milliseconds; 0 for never
    QTest::addColumn<QString>("result");

    for (const auto& [name, rewrite, after] :
         {std::tuple{"record", recordUpdate(), recordUpdated()},
          std::tuple{"sound", soundToggle(), soundToggled()}}) {
        QTest::addRow("%s, temporary file gone at 1.9 s", name)
            << rewrite << after << 1900 << "no error";
        QTest::addRow("%s, temporary file in use on", name)
            << rewrite << defaultContent() << 0 << "32 I/O error 32";
    }
}

// Another copy holds the lock for 1.5 s, and then a temporary file another computer is writing
// is there: the rewrite waits for both within one two seconds, as one wait.
void DataFileTest::lockAndTemporaryNameShareOneWait() {
    QFETCH(Operation, rewrite);
    QFETCH(QByteArray, after);
    QFETCH(int, temporaryGoneAt);
    QFETCH(QString, result);
    const fixture::ScratchFolder folder;
    writeBytes(DataFileName, defaultContent());
    std::optional<fixture::LockedFolder> lockedFolder(std::in_place);
    fixture::ManualClock clock;
    clock.onPause = [&] {
        // The emptied optional keeps this from happening twice. The temporary file is written
        // before the lock is released, so the rewrite cannot get the lock while the name is still
        // free.
        if (lockedFolder && clock.elapsed.count() >= 1500) {
            writeBytes(TemporaryFileName, "half a rewrite");
            lockedFolder.reset();
        }
        // An exact comparison: the clock has to stand at 1900 at one of the pauses, or the file
        // stays.
        if (temporaryGoneAt > 0 && clock.elapsed.count() == temporaryGoneAt)
            QFile::remove(TemporaryFileName);
    };

    QCOMPARE(fixture::errorOf(rewrite), result);
    // The lock and the temporary name are waited for between one begin and one end, not in two
    // waits that follow each other.
    QCOMPARE(clock.begins, 1);
    QCOMPARE(clock.ends, 1);
    const auto waited = clock.elapsed.count();
    if (temporaryGoneAt > 0)
        QCOMPARE(waited, temporaryGoneAt);
    else
        QVERIFY2(waited >= 2000 && waited < 2050, qPrintable(QString::number(waited)));
    QCOMPARE(readBytes(DataFileName), after);
}

void DataFileTest::temporaryFileDatedAhead_data() {
    QTest::addColumn<Operation>("rewrite");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("writtenOn"); // another computer goes on writing it
    QTest::addColumn<QString>("result");

    for (const auto& [name, rewrite, after] :
         {std::tuple{"record", recordUpdate(), recordUpdated()},
          std::tuple{"sound", soundToggle(), soundToggled()}}) {
        QTest::addRow("%s, left behind", name) << rewrite << after << false << "no error";
        QTest::addRow("%s, written on", name)
            << rewrite << defaultContent() << true << "32 I/O error 32";
    }
}

// A temporary file dated an hour ahead of this computer's clock, as one from a computer whose
// clock is ahead: once it has not changed for a second it is taken for a left-behind one and
// replaced; while it changes it is another copy's rewrite.
void DataFileTest::temporaryFileDatedAhead() {
    QFETCH(Operation, rewrite);
    QFETCH(QByteArray, after);
    QFETCH(bool, writtenOn);
    QFETCH(QString, result);
    const fixture::ScratchFolder folder;
    writeBytes(DataFileName, defaultContent());
    // Made just before the rewrite and then dated ahead, so its age by this computer's clock is
    // negative and cannot tell that it was left behind; only watching it can.
    writeBytes(TemporaryFileName, "half a rewrite");
    dateHourAhead(TemporaryFileName);
    fixture::ManualClock clock;
    clock.onPause = [&] {
        if (!writtenOn)
            return;
        // Writing sets the time back to the present, so the file is dated ahead again each time.
        // It also grows by one byte at each pause, which makes the change visible in its size.
        writeBytes(TemporaryFileName, readBytes(TemporaryFileName) + 'x');
        dateHourAhead(TemporaryFileName);
    };

    QCOMPARE(fixture::errorOf(rewrite), result);
    const auto waited = clock.elapsed.count();
    // A file that keeps changing uses up the whole two seconds, one that stands still only the
    // second it is watched for. The 50 ms above each leave room for the last pause.
    if (writtenOn)
        QVERIFY2(waited >= 2000 && waited < 2050, qPrintable(QString::number(waited)));
    else
        QVERIFY2(waited >= 1000 && waited < 1050, qPrintable(QString::number(waited)));
    QCOMPARE(readBytes(DataFileName), after);
    // The file another computer is writing must still be there after the failure; the one left
    // behind has been replaced and then renamed or removed.
    QCOMPARE(exists(TemporaryFileName), writtenOn);
}

void DataFileTest::staleTemporaryFileIsReplaced_data() {
    QTest::addColumn<Operation>("rewrite");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("record") << recordUpdate() << recordUpdated();
    QTest::newRow("sound") << soundToggle() << soundToggled();
}

void DataFileTest::staleTemporaryFileIsReplaced() {
    QFETCH(Operation, rewrite);
    QFETCH(QByteArray, after);
    const fixture::ScratchFolder folder;
    writeBytes(DataFileName, defaultContent());
    // Far longer than the new content, so any bytes left over from it would show in the data file.
    // Being read-only, it also cannot simply be opened for writing by an ordinary user.
    writeBytes(TemporaryFileName, QByteArray(100'000, 'x'));
    QCOMPARE(::chmod(TemporaryFileName, 0444), 0);
    fixture::backdate(TemporaryFileName);

    rewrite();
    QCOMPARE(readBytes(DataFileName), after);
    QVERIFY(!exists(TemporaryFileName));
}

// The temporary name is a symbolic link here. Writing through it would change the file it points
// to, or create that file where the link dangles; the rewrite has to succeed without doing either.
void DataFileTest::plantedLinkIsNotFollowed_data() {
    QTest::addColumn<Operation>("rewrite");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("record, link to a file") << recordUpdate() << recordUpdated() << true;
    QTest::newRow("record, dangling link") << recordUpdate() << recordUpdated() << false;
    QTest::newRow("sound, link to a file") << soundToggle() << soundToggled() << true;
    QTest::newRow("sound, dangling link") << soundToggle() << soundToggled() << false;
}

void DataFileTest::plantedLinkIsNotFollowed() {
    QFETCH(Operation, rewrite);
    QFETCH(QByteArray, after);
    QFETCH(bool, targetExists);
    const fixture::ScratchFolder folder;
    writeBytes(DataFileName, defaultContent());
    if (targetExists)
        writeBytes("precious", "precious\r\n");
    QCOMPARE(::symlink("precious", TemporaryFileName), 0);

    rewrite();
    // For a dangling link this checks that the target was not created.
    QCOMPARE(exists("precious"), targetExists);
    if (targetExists)
        QCOMPARE(readBytes("precious"), "precious\r\n");
    QCOMPARE(readBytes(DataFileName), after);
    QVERIFY(!exists(TemporaryFileName));
}

void DataFileTest::nonRegularDataFileIsRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Operation>("operation");
    for (const char* kind : {"folder", "FIFO", "link to /dev/zero"}) {
        QTest::addRow("%s, open or create", kind) << kind << reader();
        QTest::addRow("%s, record", kind) << kind << recordUpdate();
        // Differs from soundToggle in its callback, which must not be reached: the refusal has to
        // come before the setting is asked for. QFAIL cannot be used in it, because the macro
        // returns without a value and this function has to return one.
        QTest::addRow("%s, sound", kind) << kind << Operation([] {
            records::rewriteSoundFlag([]() -> OptionalInt {
                QTest::qFail("asked for the setting", __FILE__, __LINE__);
                return 1;
            });
        });
    }
}

// Opening a FIFO can block until someone writes to it, and /dev/zero has no end, so an operation
// that treated them as ordinary files might not come back. All three kinds must give the same
// error.
void DataFileTest::nonRegularDataFileIsRefused() {
    QFETCH(QString, kind);
    QFETCH(Operation, operation);
    const fixture::ScratchFolder folder;
    if (kind == "folder")
        QVERIFY(QDir().mkdir(DataFileName));
    else if (kind == "FIFO")
        QCOMPARE(::mkfifo(DataFileName, 0644), 0);
    else
        QCOMPARE(::symlink("/dev/zero", DataFileName), 0);

    QCOMPARE(fixture::errorOf(operation), "5 File access denied");
    QVERIFY(!exists(TemporaryFileName));
}

// What is unusual about the folder when the operation runs.
enum class Place { FolderRemoved, TemporaryNameAFolder, Plain };
Q_DECLARE_METATYPE(Place)

void DataFileTest::fileErrorCodes_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<bool>("dataFile"); // the default content is there
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QString invalid = "Invalid filename";
    const QString denied = "File access denied";
    // In a removed folder storing a record gives 3, though the data file is missing there too; the
    // 2 of the last row is for a folder that exists.
    QTest::newRow("folder removed, open or create")
        << Place::FolderRemoved << false << reader() << 3 << invalid;
    QTest::newRow("folder removed, record")
        << Place::FolderRemoved << false << recordUpdate() << 3 << invalid;
    QTest::newRow("folder removed, sound")
        << Place::FolderRemoved << false << soundToggle() << 3 << invalid;
    // A folder under the temporary name stops both rewrites, while creating the data file beside
    // one succeeds, as an earlier test checks.
    QTest::newRow("temporary name a folder, record")
        << Place::TemporaryNameAFolder << true << recordUpdate() << 5 << denied;
    QTest::newRow("temporary name a folder, sound")
        << Place::TemporaryNameAFolder << true << soundToggle() << 5 << denied;
    QTest::newRow("no data file, record")
        << Place::Plain << false << recordUpdate() << 2 << "File not found";
}

void DataFileTest::fileErrorCodes() {
    QFETCH(Place, place);
    QFETCH(bool, dataFile);
    QFETCH(Operation, operation);
    QFETCH(int, code);
    QFETCH(QString, message);
    const fixture::ScratchFolder folder;
    if (dataFile)
        writeBytes(DataFileName, defaultContent());
    if (place == Place::TemporaryNameAFolder)
        QVERIFY(QDir().mkdir(TemporaryFileName));
    // Declared outside the condition so that the folder stays removed until the test ends, and
    // after the scratch folder so that it is undone first.
    std::optional<fixture::RemovedCurrentFolder> gone;
    if (place == Place::FolderRemoved)
        gone.emplace();

    QCOMPARE(fixture::errorOf(operation), QString::number(code) + ' ' + message);
    if (dataFile)
        QCOMPARE(readBytes(DataFileName), defaultContent());
}

// Runs the tests with a core application only, so no display is needed. The class is declared in a
// source file, so its generated meta-object code has to be included after it.
QTEST_GUILESS_MAIN(DataFileTest)
#include "tst_datafile.moc"
