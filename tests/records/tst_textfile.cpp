/*
 * Checks how TextFile reads, writes, copies and fails, using real files made in a scratch folder
 * by each test. Methods ending in _data fill a table, and the test of the same name runs once per
 * row. Reading is checked against lists of expected lines; the two fast ways of copying are then
 * checked against readLine and writeLine, which act as the reference. Classes that stand in for
 * the system calls count the bytes moved, or make one chosen call fail so that the exception can
 * be compared. Files are closed before their bytes are compared, because written lines are
 * buffered.
 */
#include "FileFixture.h"
#include "core/Errors.h"
#include "records/Rewrite.h"
#include "records/TextFile.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using fixture::readBytes;
using fixture::writeBytes;
using records::TextFile;

using Operation = std::function<void()>;

namespace {

// Relative, so it depends on the current folder; the tests that use it create a ScratchFolder
// first.
constexpr char Name[] = "file.txt";

QString cyrillic() {
    return QStringLiteral("Числовик");
}

// The same word in Windows-1251, one byte per letter: Ч is 0xd7 and both и are 0xe8, so eight
// letters give eight bytes.
const QByteArray cyrillicBytes = "\xd7\xe8\xf1\xeb\xee\xe2\xe8\xea";

// The file "in" read twice, to be copied line by line to "expected" and fast to "actual".
struct TwoCopies {
    // "in" must exist by now, so the tests write it before they create this object. The two
    // readers on it are separate objects, each with its own position.
    TwoCopies() {
        lineByLine.openForReading();
        fast.openForReading();
        expected.create();
        actual.create();
    }

    TextFile lineByLine{QStringLiteral("in")};
    TextFile fast{QStringLiteral("in")};
    TextFile expected{QStringLiteral("expected")};
    TextFile actual{QStringLiteral("actual")};
};

// The real calls, counting the bytes that go through them.
class CountingCalls : public fixture::InstalledCalls {
  public:
    // Counts what the call really moved, not the size asked for, so a short read or a read at the
    // end of the file adds the right amount.
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        return count(bytesRead, SystemCalls::read(fd, buffer, size));
    }
    ssize_t write(int fd, const void* buffer, std::size_t size) override {
        return count(bytesWritten, SystemCalls::write(fd, buffer, size));
    }

    // The same type as QByteArray::size(), so that a total can be compared with it directly.
    qsizetype bytesRead = 0;
    qsizetype bytesWritten = 0;

  private:
    // A failed call returns -1, which must not lower the total: max turns it into 0 for the sum,
    // while the caller still gets the -1.
    static ssize_t count(qsizetype& total, ssize_t result) {
        total += std::max<ssize_t>(result, 0);
        return result;
    }
};

// A long line, copied; a line, skipped; short lines, some ending in a lone CR, copied fast.
void copyInThreeWays(const char* from, const char* to) {
    // The input needs a first line to copy and a second to skip. The order matters to the caller,
    // which builds its expected bytes in the same sequence.
    TextFile in(from);
    TextFile out(to);
    in.openForReading();
    out.create();
    in.copyLineTo(out);
    in.skipLine();
    in.copyRemainingLinesTo(out);
    // Closed by hand rather than by the destructors, so that a failure while writing out the last
    // buffered bytes reaches the caller as an exception.
    out.close();
    in.close();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared, so
// a new test must be declared among them. Each gets its own scratch folder and leaves nothing for
// the next to rely on.
class TextFileTest : public QObject {
    Q_OBJECT

  private slots:
    void readingRules_data();
    void readingRules();
    void twoReadersAtOnce();
    void writing_data();
    void writing();
    void everyLineByteSurvivesACopy();
    // Both copying tests take the same rows, so a row added for one is also tried on the other.
    void copyRemainingLines_data() { addFastCopyRows(); }
    void copyRemainingLines();
    void copyLineByLine_data() { addFastCopyRows(); }
    void copyLineByLine();
    void fastCopyReportsEveryFailingCall();
    void createEmptiesAnExistingFile();
    void destructorWritesOutBufferedLines();
    void createNewDoesNotFollowALink();
    void failures_data();
    void failures();
    void errnoCodes_data();
    void errnoCodes();

  private:
    // Kept out of the slots, or Qt Test would run it as a test of its own.
    static void addFastCopyRows();
};

// The rows fix these rules: CR LF, a lone CR and a lone LF each end one line, Ctrl-Z ends the file
// wherever it stands, and a last line without an end still counts.
void TextFileTest::readingRules_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    // Far longer than the read buffer: at 64 KiB a time the line is put together from 46 reads.
    const QString longLine(3'000'000, u'x');
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << QStringList{"one", "two"};
    QTest::newRow("lone CR") << QByteArray("one\rtwo\r") << QStringList{"one", "two"};
    QTest::newRow("lone LF") << QByteArray("one\ntwo\n") << QStringList{"one", "two"};
    QTest::newRow("lone LF among CR LF")
        << QByteArray("one\ntwo\r\nthree\n") << QStringList{"one", "two", "three"};
    // Only CR followed by LF is a pair. Here LF ends "a" and CR ends an empty line, so three lines
    // come out, not two.
    QTest::newRow("LF CR") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("CR LF LF") << QByteArray("a\r\n\nb") << QStringList{"a", "", "b"};
    QTest::newRow("empty lines, LF") << QByteArray("\n\n\n") << QStringList{"", "", ""};
    // Traced: CR LF ends a, CR ends b, LF ends c and d, the CR after that LF ends an empty line,
    // CR ends e, CR LF ends another empty line, and f has no end.
    QTest::newRow("mixed line ends") << QByteArray("a\r\nb\rc\nd\n\re\r\r\nf")
                                     << QStringList{"a", "b", "c", "d", "", "e", "", "f"};
    QTest::newRow("Ctrl-Z after LF") << QByteArray("one\n\x1atwo\n") << QStringList{"one"};
    QTest::newRow("data file converted to LF")
        << QByteArray("Ann\n12\n9999\n9999\n") << QStringList{"Ann", "12", "9999", "9999"};
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n\r") << QStringList{"", "", ""};
    // The text before Ctrl-Z is a line although no line end follows it; "o" and "three" are never
    // seen.
    QTest::newRow("Ctrl-Z in the middle")
        << QByteArray("one\r\ntw\x1ao\r\nthree\r\n") << QStringList{"one", "tw"};
    // The reader looks past a CR for an LF. Here it meets Ctrl-Z, so the CR stands alone and the
    // LF behind the Ctrl-Z must not be joined to it.
    QTest::newRow("Ctrl-Z after CR") << QByteArray("one\r\x1a\ntwo") << QStringList{"one"};
    QTest::newRow("Ctrl-Z first") << QByteArray("\x1a"
                                                "one\r\n")
                                  << QStringList{};
    QTest::newRow("no final line end") << QByteArray("one\r\ntwo") << QStringList{"one", "two"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("Windows-1251") << cyrillicBytes + "\r\n" << QStringList{cyrillic()};
    QTest::newRow("long line") << longLine.toLatin1() + "\r\nend" << QStringList{longLine, "end"};
    // The 64 KiB read buffer ends between CR and LF, or just before the line end.
    for (const qsizetype length : {65535, 65536}) {
        // With 65535 the CR is the last byte of the first buffer and its LF the first of the
        // second; with 65536 the text fills the buffer and the whole line end lies in the second.
        const QString line(length, u'y');
        QTest::addRow("CR LF at %lld", qlonglong(length))
            << line.toLatin1() + "\r\nend" << QStringList{line, "end"};
        QTest::addRow("LF at %lld", qlonglong(length))
            << line.toLatin1() + "\nend" << QStringList{line, "end"};
        QTest::addRow("LF CR at %lld", qlonglong(length))
            << line.toLatin1() + "\n\rend" << QStringList{line, "", "end"};
    }
    // After the refill just one LF belongs to the CR. The second LF ends an empty line and must
    // not be swallowed too.
    const QString line(65535, u'y');
    QTest::newRow("CR LF split at 64 KiB, then LF")
        << line.toLatin1() + "\r\n\nend" << QStringList{line, "", "end"};
    // Lines are searched in blocks: each kind of line end just before, at and after a block's
    // edge, after text that a block is passed over in one look, and after control bytes below
    // the line ends' own, which it is not.
    const QByteArray fillers[] = {"x", QByteArray("\t\0\x1b\x01", 4)};
    // The lengths lie around one and two blocks of 256 bytes, and 1000 ends inside the fourth
    // block.
    for (const qsizetype length : {255, 256, 257, 511, 512, 513, 1000}) {
        for (const QByteArray& filler : fillers) {
            // Repeats more than needed, then cuts to the exact length: 257 bytes of the four-byte
            // filler are 64 whole patterns and one tab.
            const QByteArray bytes = filler.repeated(length).left(length);
            // These bytes stand for the same characters in Latin-1 as in Windows-1251, so this
            // gives the text that the reader should return.
            const QString text = QString::fromLatin1(bytes);
            const char* const kind = filler == "x" ? "text" : "control bytes";
            QTest::addRow("%s, CR LF at %lld", kind, qlonglong(length))
                << bytes + "\r\nend" << QStringList{text, "end"};
            QTest::addRow("%s, LF at %lld", kind, qlonglong(length))
                << bytes + "\nend" << QStringList{text, "end"};
            QTest::addRow("%s, CR at %lld", kind, qlonglong(length))
                << bytes + "\rend" << QStringList{text, "end"};
            // The CR LF and "end" behind the Ctrl-Z are there to show up as extra lines if the
            // search misses it.
            QTest::addRow("%s, Ctrl-Z at %lld", kind, qlonglong(length))
                << bytes + "\x1a\r\nend" << QStringList{text};
        }
    }
}

void TextFileTest::readingRules() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const fixture::ScratchFolder folder;
    writeBytes(Name, bytes);

    TextFile file(Name);
    file.openForReading();
    for (const QString& line : lines) {
        QVERIFY(!file.atEnd());
        QCOMPARE(file.readLine(), line);
    }
    // Reading on at the end is allowed and changes nothing: atEnd() stays true and readLine()
    // gives an empty string, however often it is called.
    for (int beyond = 0; beyond < 3; ++beyond) {
        QVERIFY(file.atEnd());
        QCOMPARE(file.readLine(), QString());
    }
    // The same object is opened again next, so it must start over at the first line and forget
    // that it had reached the end.
    file.close();

    // Every other line skipped, as the readers pass over the lines before the one they want.
    file.openForReading();
    // Skipping must consume exactly what reading would. With three lines, 0 and 2 are skipped and
    // 1 is compared, so a skip that stops too early or too late shows in the next line read.
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QVERIFY(!file.atEnd());
        if (n % 2 == 0)
            file.skipLine();
        else
            QCOMPARE(file.readLine(), lines[n]);
    }
    // A skip at the end must do no harm either: no exception, and the reader is still at the end.
    file.skipLine();
    QVERIFY(file.atEnd());
    QCOMPARE(file.readLine(), QString());
    file.close();
}

// The second reader runs to the end between two reads of the first. If they shared a buffer or a
// position, the first would not get "two" afterwards.
void TextFileTest::twoReadersAtOnce() {
    const fixture::ScratchFolder folder;
    writeBytes(Name, "one\r\ntwo\r\n");

    TextFile first(Name);
    TextFile second(Name);
    first.openForReading();
    QCOMPARE(first.readLine(), "one");
    second.openForReading();
    QCOMPARE(second.readLine(), "one");
    QCOMPARE(second.readLine(), "two");
    second.close();
    QCOMPARE(first.readLine(), "two");
    first.close();
}

void TextFileTest::writing_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("bytes");
    // False where the line read back must differ from the one written.
    QTest::addColumn<bool>("readsBack");

    QTest::newRow("ASCII") << "END." << QByteArray("END.") << true;
    QTest::newRow("empty") << "" << QByteArray() << true;
    QTest::newRow("blanks kept") << "  a  " << QByteArray("  a  ") << true;
    QTest::newRow("Cyrillic") << cyrillic() << cyrillicBytes << true;
    // Five characters, five bytes: all of these lie outside ASCII but inside the code page, so
    // none may become a question mark.
    QTest::newRow("Ё, № and quotes")
        << QStringLiteral("Ёё№«»") << QByteArray("\xa8\xb8\xb9\xab\xbb") << true;
    // The LF is written as it is, with no check. Reading then takes it for a line end and returns
    // just "a".
    QTest::newRow("lone LF") << "a\nb" << QByteArray("a\nb") << false;
    QTest::newRow("outside the code page") << QStringLiteral("é中\U0001F600!")
                                           << QByteArray("???"
                                                         "!")
                                           << false;
}

void TextFileTest::writing() {
    QFETCH(QString, line);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readsBack);
    const fixture::ScratchFolder folder;

    TextFile file(Name);
    file.create();
    file.writeLine(line);
    file.close();
    QCOMPARE(readBytes(Name), bytes + "\r\n");

    file.openForReading();
    // Compares two bools, so a row marked false fails if the line does come back unchanged.
    QCOMPARE(file.readLine() == line, readsBack);
}

// What the record update relies on to copy lines byte for byte.
void TextFileTest::everyLineByteSurvivesACopy() {
    // 253 bytes: all values but CR, LF and Ctrl-Z, which cannot be part of a line. Decoding and
    // encoding must undo each other even for 0x98, which Windows-1251 leaves unassigned.
    QByteArray line;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != '\r' && byte != '\n' && byte != 0x1a)
            line += char(byte);
    const fixture::ScratchFolder folder;
    writeBytes("in", line + "\r\n");

    TextFile in("in");
    TextFile out("out");
    in.openForReading();
    out.create();
    out.writeLine(in.readLine());
    out.close();
    QCOMPARE(readBytes("out"), line + "\r\n");
}

// Byte strings for the fast copies, each checked against the line-by-line copy.
void TextFileTest::addFastCopyRows() {
    QTest::addColumn<QByteArray>("bytes");
    // How many lines go through readLine before the fast copy starts. Above zero, the copy begins
    // in the middle of a buffer that readLine has already filled, and must take over at its exact
    // position.
    QTest::addColumn<int>("linesReadFirst");

    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << 0;
    QTest::newRow("lone CR") << QByteArray("one\rtwo\r") << 0;
    QTest::newRow("lone LF") << QByteArray("one\ntwo\r\nthree\n") << 0;
    QTest::newRow("LF CR") << QByteArray("a\n\rb") << 0;
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << 0;
    // The output is longer than the input: four CRs are four empty lines, each written as CR LF,
    // so 4 bytes become 8.
    QTest::newRow("only CRs") << QByteArray("\r\r\r\r") << 0;
    QTest::newRow("only LFs") << QByteArray("\n\n\n") << 0;
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n\r") << 0;
    QTest::newRow("no final line end") << QByteArray("one\r\ntwo") << 0;
    // Both lines are already read, so the copy must write nothing, not even a line end.
    QTest::newRow("no final line end, all read") << QByteArray("one\r\ntwo") << 2;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("Ctrl-Z mid-buffer") << QByteArray("one\r\ntw\x1ao\r\nthree\r\n") << 0;
    QTest::newRow("Ctrl-Z right after CR") << QByteArray("one\r\x1a\ntwo") << 0;
    // readLine has just taken the CR, so the copy starts right at the Ctrl-Z and must write
    // nothing.
    QTest::newRow("Ctrl-Z right after CR, line read") << QByteArray("one\r\x1a\ntwo") << 1;
    QTest::newRow("Ctrl-Z right after CR LF") << QByteArray("one\r\n\x1atwo\r\n") << 0;
    QTest::newRow("Ctrl-Z first") << QByteArray("\x1a"
                                                "one\r\n")
                                  << 0;
    QTest::newRow("Cyrillic") << cyrillicBytes + "\r\n" + cyrillicBytes + "\r" + cyrillicBytes << 0;
    // Byte 10 ends a line of ten bytes, byte 13 ends one holding just 11 and 12, and the rest is a
    // last line without an end.
    QByteArray everyByte;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != 0x1a)
            everyByte += char(byte);
    QTest::newRow("every byte but Ctrl-Z") << everyByte << 0;
    QTest::newRow("200 KB line") << QByteArray(200'000, 'x') + "\r\nend\r\n" << 0;
    QTest::newRow("200 KB line without an end") << QByteArray(200'000, '\xe9') << 0;
    QTest::newRow("200 KB line, line read")
        << "first\r" + QByteArray(200'000, 'x') + "\r\nend" << 1;

    // The first read ends after 64 KiB: at a CR, between CR and LF, or just before a CR.
    const QByteArray full(65536, 'y');
    // Still 65536 bytes: the last y is replaced by the CR, which leaves whatever follows it to the
    // second read.
    const QByteArray crLast = full.chopped(1) + '\r';
    QTest::newRow("lone CR at 64 KiB") << crLast + "z\r\n" << 0;
    // The short first line replaces three bytes of the filling, so the CR keeps its place as the
    // last byte of the first read.
    QTest::newRow("lone CR at 64 KiB, line read") << "a\r\n" + crLast.mid(3) + "z\r\n" << 1;
    QTest::newRow("CR LF split at 64 KiB") << crLast + "\nz" << 0;
    QTest::newRow("CR LF split at 64 KiB, line read") << "a\r\n" + crLast.mid(3) + "\nz" << 1;
    QTest::newRow("CR LF at 64 KiB") << full.chopped(2) + "\r\nz" << 0;
    QTest::newRow("CR after 64 KiB") << full + "\r\nz" << 0;
    QTest::newRow("CR CR split at 64 KiB") << crLast + "\r\nz" << 0;
    QTest::newRow("LF after 64 KiB") << full + "\nz" << 0;
    QTest::newRow("LF at 64 KiB") << full.chopped(1) + "\nz" << 0;
    // Three bytes for the first line, 65532 of filling and the LF: again 65536, with the LF last.
    QTest::newRow("LF at 64 KiB, line read") << "a\r\n" + full.mid(4) + "\nz" << 1;
    QTest::newRow("LF CR split at 64 KiB") << full.chopped(1) + "\n\rz" << 0;
    QTest::newRow("CR LF split at 64 KiB, then LF") << crLast + "\n\nz" << 0;
    QTest::newRow("Ctrl-Z after a CR at 64 KiB") << crLast + "\x1a\n" << 0;
    QTest::newRow("Ctrl-Z after 64 KiB") << full + "\x1a"
                                                   "more\r\n"
                                         << 0;
    QTest::newRow("ends with a CR at 64 KiB") << crLast << 0;
    QTest::newRow("ends without a line end at 64 KiB") << full << 0;
    // What the first read left behind the last byte of the second must not count.
    QByteArray withLineFeed = full;
    // The second read brings ten bytes, with the CR at index 9. Index 10 would still hold this LF
    // in a reused buffer, and a look past the end would take the two for a CR LF.
    withLineFeed[10] = '\n';
    QTest::newRow("ends with a CR where the first read had an LF")
        << withLineFeed + "abcdefghi\r" << 0;
    // The same one block after a CR LF, where whole blocks are passed over.
    QByteArray lineFeedAfterBlock = full;
    // In the second read the CR LF takes indexes 0 and 1, the x's 2 to 256 and the CR 257, so the
    // old LF at 258 lies right behind it.
    lineFeedAfterBlock[2 + 256] = '\n';
    QTest::newRow("ends with a CR one block after a CR LF where the first read had an LF")
        << lineFeedAfterBlock + "\r\n" + QByteArray(255, 'x') + "\r" << 0;

    QByteArray shortLines;
    QByteArray loneCrs;
    // Line lengths run from 0 to 149 over and over, so the CRs drift across the edges of blocks
    // and buffers.
    for (int n = 0; n < 30'000; ++n) {
        shortLines += "line " + QByteArray::number(n) + "\r\n";
        loneCrs += QByteArray(n % 150, 'c') + '\r';
    }
    QTest::newRow("many short lines") << shortLines << 0;
    QTest::newRow("many short lines, lines read") << shortLines << 3;
    QTest::newRow("lone CRs at every offset") << loneCrs << 0;
    // The distances 0 to 699 carry the lone CR across the edges of the first two blocks counted
    // from the CR LF, at 256 and 512. The LF after "y" is a lone one as well.
    QByteArray loneCrAmongCrLfs;
    for (int distance = 0; distance < 700; ++distance)
        loneCrAmongCrLfs += "\r\n" + QByteArray(distance, 'x') + "\ry\n";
    QTest::newRow("a lone CR at every distance after a CR LF") << loneCrAmongCrLfs << 0;
    QByteArray loneLfAmongCrLfs;
    for (int distance = 0; distance < 700; ++distance)
        loneLfAmongCrLfs += "\r\n" + QByteArray(distance, 'x') + "\ny\r";
    QTest::newRow("a lone LF at every distance after a CR LF") << loneLfAmongCrLfs << 0;
    // These lines already end in CR LF, so the copy must match the input byte for byte.
    QByteArray linesOfEveryLength;
    for (int length = 0; length < 700; ++length)
        linesOfEveryLength += QByteArray(length, 'x') + "\r\n";
    QTest::newRow("lines of every length") << linesOfEveryLength << 0;
    QByteArray loneLfs;
    for (int n = 0; n < 30'000; ++n)
        loneLfs += "line " + QByteArray::number(n) + '\n';
    QTest::newRow("many short lines ending in LF") << loneLfs << 0;
    // A Ctrl-Z where the search for lone line ends passes whole blocks of lines ending in CR LF.
    for (const int at : {255, 256, 257, 300, 511, 4000}) {
        // Lines of 7 bytes, so the positions differ in kind: 257 is just before a CR, 300 between
        // a CR and its LF, and 511 right after a CR LF; the others fall inside the text.
        const QByteArray lines = QByteArray("abcde\r\n").repeated(1000);
        QTest::addRow("Ctrl-Z among lines ending in CR LF, at %d", at)
            << lines.left(at) + '\x1a' + lines.mid(at) << 0;
    }
    // Counted from index 2, the first 256 bytes end with the CR at 257. The LF at 258 then comes
    // first in what follows and must not be taken for a lone LF.
    QTest::newRow("a block skipped up to the LF of a CR LF")
        << "\r\n" + QByteArray(255, 'x') + "\r\n" + QByteArray(200, 'x') + "\r\n"
        << 0;
    QByteArray mixed;
    // A fixed seed gives the same bytes in each run, so a failure can be repeated. About half of
    // them are line ends, which yields runs of CR and LF in many combinations.
    QRandomGenerator random(1251);
    const char pieces[] = {'a', '\r', '\n', '\xe0'};
    for (int i = 0; i < 300'000; ++i)
        mixed += pieces[random.bounded(4)];
    QTest::newRow("CR, LF and others at random") << mixed << 0;
    QTest::newRow("CR, LF and others at random, Ctrl-Z") << mixed + "\x1a" + mixed << 2;
}

void TextFileTest::copyRemainingLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, linesReadFirst);
    const fixture::ScratchFolder folder;
    writeBytes("in", bytes);
    TwoCopies copies;
    // Brings both readers to the same line and makes sure they agree before the copies are
    // compared.
    for (int n = 0; n < linesReadFirst; ++n)
        QCOMPARE(copies.fast.readLine(), copies.lineByLine.readLine());

    while (!copies.lineByLine.atEnd())
        copies.expected.writeLine(copies.lineByLine.readLine());
    copies.fast.copyRemainingLinesTo(copies.actual);
    // The copy must also leave the reader at the end, as if it had read each line itself.
    QVERIFY(copies.fast.atEnd());
    QCOMPARE(copies.fast.readLine(), QString());
    copies.expected.close();
    copies.actual.close();
    QCOMPARE(readBytes("actual"), readBytes("expected"));
}

// Every third line skipped, the others copied, on past the end.
void TextFileTest::copyLineByLine() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, linesReadFirst);
    const fixture::ScratchFolder folder;
    writeBytes("in", bytes);
    TwoCopies copies;
    for (int n = 0; n < linesReadFirst; ++n)
        QCOMPARE(copies.fast.readLine(), copies.lineByLine.readLine());

    // Runs until the end has been seen three times, so it goes on past the last line. For "one,
    // two": both are copied and the end is seen, the third turn skips at the end, and the fourth
    // copies there. As writeLine then writes an empty line, copyLineTo must write a CR LF too.
    for (int n = 0, beyond = 0; beyond < 3; ++n) {
        if (n % 3 == 2) {
            copies.lineByLine.readLine();
            copies.fast.skipLine();
        } else {
            copies.expected.writeLine(copies.lineByLine.readLine());
            copies.fast.copyLineTo(copies.actual);
        }
        // Compared after each step, so a reader that notices the end too late, for example before
        // a Ctrl-Z, fails at that step.
        QCOMPARE(copies.fast.atEnd(), copies.lineByLine.atEnd());
        beyond += copies.fast.atEnd();
    }
    copies.expected.close();
    copies.actual.close();
    QCOMPARE(readBytes("actual"), readBytes("expected"));
}

// Each call in turn fails, and the copy reports it. Every byte goes through the calls.
void TextFileTest::fastCopyReportsEveryFailingCall() {
    // The first line is longer than two read buffers, so copying it alone takes several reads.
    // Every seventh short line ends in a lone CR and grows by one byte, so the input and output
    // sizes differ.
    QByteArray bytes = QByteArray(150'000, 'x') + "\r\nskipped\r\n";
    for (int n = 0; n < 20'000; ++n)
        bytes += "line " + QByteArray::number(n) + (n % 7 == 0 ? "\r" : "\r\n");
    const fixture::ScratchFolder folder;
    writeBytes("in", bytes);
    // Builds the expected bytes with the slow methods, in the order of copyInThreeWays: first line
    // copied, second dropped, the rest copied.
    TextFile in("in");
    TextFile out("expected");
    in.openForReading();
    out.create();
    out.writeLine(in.readLine());
    in.readLine();
    while (!in.atEnd())
        out.writeLine(in.readLine());
    in.close();
    out.close();
    const QByteArray expected = readBytes("expected");
    {
        CountingCalls calls;
        copyInThreeWays("in", "out");
        // Equal totals mean that no byte is read twice and none gets in or out by a way round the
        // calls. Without that, the loop below could miss a failing call.
        QCOMPARE(calls.bytesRead, bytes.size());
        QCOMPARE(calls.bytesWritten, expected.size());
    }
    QCOMPARE(readBytes("out"), expected);

    // Call 1 fails in the first round, call 2 in the second, and so on. The loop has no limit of
    // its own: it ends once the number exceeds the calls that a whole copy makes, so that nothing
    // fails. A copy that finishes although a call failed is caught by the check after the handler.
    for (int failing = 1;; ++failing) {
        fixture::FailingCalls calls(failing, EIO);
        try {
            copyInThreeWays("in", "out");
        } catch (const core::InOutError& error) {
            QCOMPARE(error.code(), EIO);
            QVERIFY(calls.hasFailed());
            continue;
        }
        QVERIFY2(!calls.hasFailed(), qPrintable(QString("call %1 went unnoticed").arg(failing)));
        break;
    }
}

void TextFileTest::createEmptiesAnExistingFile() {
    const fixture::ScratchFolder folder;
    writeBytes(Name, "old content\r\n");

    TextFile file(Name);
    file.create();
    file.close();
    QCOMPARE(readBytes(Name), QByteArray());
}

void TextFileTest::destructorWritesOutBufferedLines() {
    const fixture::ScratchFolder folder;
    {
        // No close() here: the end of the scope must write the line out.
        TextFile file(Name);
        file.create();
        file.writeLine("kept");
    }
    QCOMPARE(readBytes(Name), "kept\r\n");
}

void TextFileTest::createNewDoesNotFollowALink() {
    const fixture::ScratchFolder folder;
    writeBytes("target", "target\r\n");
    // The name is taken by a link when createNew runs. It must put a new file in the link's place;
    // written through the link, the line would end up in "target".
    QCOMPARE(::symlink("target", Name), 0);

    TextFile file(Name);
    file.createNew();
    file.writeLine("new");
    file.close();
    QCOMPARE(readBytes("target"), "target\r\n");
    QCOMPARE(readBytes(Name), "new\r\n");
}

void TextFileTest::failures_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // Makes an operation without running it; that happens in failures(), once the files exist.
    // Keeping the bare pointer is fine as long as the names passed are literals or Name, which
    // live as long as the program.
    const auto reading = [](const char* name) {
        return [name] { TextFile(name).openForReading(); };
    };
    const auto creating = [](const char* name) { return [name] { TextFile(name).create(); }; };
    const auto creatingNew = [](const char* name) {
        return [name] { TextFile(name).createNew(); };
    };
    const QString denied = "File access denied";

    QTest::newRow("close, never opened")
        << Operation([] { TextFile(Name).close(); }) << 103 << "I/O error 103";
    QTest::newRow("close twice") << Operation([] {
        TextFile file(Name);
        file.create();
        file.close();
        file.close();
    }) << 103 << "I/O error 103";
    QTest::newRow("read, not open")
        << Operation([] { TextFile(Name).readLine(); }) << 103 << "I/O error 103";
    QTest::newRow("read, open for writing") << Operation([] {
        TextFile file(Name);
        file.create();
        file.readLine();
    }) << 104 << "I/O error 104";
    // Uses "file", which failures() creates, since opening for reading needs a file that exists.
    QTest::newRow("write, open for reading") << Operation([] {
        TextFile file("file");
        file.openForReading();
        file.writeLine("x");
    }) << 105 << "I/O error 105";
    // The system answers ENOENT both for a missing file and for a missing folder, yet the first
    // must be reported as 2 and the second as 3.
    QTest::newRow("open missing") << Operation(reading("missing")) << 2 << "File not found";
    QTest::newRow("open in a missing folder")
        << Operation(reading("missing/file")) << 3 << "Invalid filename";
    QTest::newRow("create in a missing folder")
        << Operation(creating("missing/file")) << 3 << "Invalid filename";
    QTest::newRow("create new in a missing folder")
        << Operation(creatingNew("missing/file")) << 3 << "Invalid filename";
    QTest::newRow("erase in a missing folder")
        << Operation([] { TextFile("missing/file").erase(); }) << 3 << "Invalid filename";
    QTest::newRow("open under a file")
        << Operation(reading("file/file")) << 3 << "Invalid filename";
    QTest::newRow("erase missing")
        << Operation([] { TextFile("missing").erase(); }) << 2 << "File not found";
    QTest::newRow("rename missing")
        << Operation([] { records::renameReplacing("missing", "other"); }) << 2 << "File not found";
    QTest::newRow("open a folder") << Operation(reading("folder")) << 5 << denied;
    // A FIFO without a writer would normally block the open for good, so a missing check would
    // show as a test that hangs.
    QTest::newRow("open a FIFO") << Operation(reading("fifo")) << 5 << denied;
    // /dev/zero never ends, so it has to be refused through the link, before any reading.
    QTest::newRow("open a link to a device") << Operation(reading("zero")) << 5 << denied;
    QTest::newRow("create a folder") << Operation(creating("folder")) << 5 << denied;
    QTest::newRow("create a FIFO") << Operation(creating("fifo")) << 5 << denied;
    QTest::newRow("create a link to a device") << Operation(creating("zero")) << 5 << denied;
    QTest::newRow("create new over a folder") << Operation(creatingNew("folder")) << 5 << denied;
    QTest::newRow("erase a folder") << Operation([] { TextFile("folder").erase(); }) << 5 << denied;
    QTest::newRow("rename onto a folder")
        << Operation([] { records::renameReplacing("file", "folder"); }) << 5 << denied;
    // The current folder removed while the game runs: its files are gone with it.
    const auto removed = [](Operation operation) {
        // The folder is removed when the operation runs, not when the row is built, and the object
        // lives until the operation returns or throws.
        return Operation([operation] {
            const fixture::RemovedCurrentFolder gone;
            operation();
        });
    };
    const QString invalid = "Invalid filename";
    QTest::newRow("open, folder removed") << removed(reading(Name)) << 3 << invalid;
    QTest::newRow("create, folder removed") << removed(creating(Name)) << 3 << invalid;
    QTest::newRow("create new, folder removed") << removed(creatingNew(Name)) << 3 << invalid;
    QTest::newRow("erase, folder removed")
        << removed([] { TextFile(Name).erase(); }) << 3 << invalid;
    QTest::newRow("rename, folder removed")
        << removed([] { records::renameReplacing(Name, "other"); }) << 3 << invalid;
}

void TextFileTest::failures() {
    QFETCH(Operation, operation);
    QFETCH(int, code);
    QFETCH(QString, message);
    // Everything the rows name, except "missing", is created here: a file, a folder, a FIFO and a
    // link to a device. A new row that needs another kind of file must add it here.
    const fixture::ScratchFolder folder;
    writeBytes("file", "line\r\n");
    QVERIFY(QDir().mkdir("folder"));
    QCOMPARE(::mkfifo("fifo", 0644), 0);
    QCOMPARE(::symlink("/dev/zero", "zero"), 0);

    // One string holds both number and message, such as "2 File not found", so a single comparison
    // checks the two.
    QCOMPARE(fixture::errorOf(operation), QString::number(code) + ' ' + message);
}

void TextFileTest::errnoCodes_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("ENOENT") << ENOENT << 2 << "File not found";
    QTest::newRow("ENOTDIR") << ENOTDIR << 3 << "Invalid filename";
    QTest::newRow("EMFILE") << EMFILE << 4 << "Too many open files";
    QTest::newRow("ENFILE") << ENFILE << 4 << "Too many open files";
    QTest::newRow("EACCES") << EACCES << 5 << "File access denied";
    QTest::newRow("EPERM") << EPERM << 5 << "File access denied";
    QTest::newRow("EROFS") << EROFS << 5 << "File access denied";
    QTest::newRow("EISDIR") << EISDIR << 5 << "File access denied";
    // Errors without a code of their own keep their errno. On Linux EIO is 5, the same number as
    // "File access denied", so there the message alone tells them apart.
    QTest::newRow("EIO") << EIO << EIO << QString("I/O error %1").arg(EIO);
    QTest::newRow("ENOSPC") << ENOSPC << ENOSPC << QString("I/O error %1").arg(ENOSPC);
}

void TextFileTest::errnoCodes() {
    QFETCH(int, error);
    QFETCH(int, code);
    QFETCH(QString, message);
    const fixture::ScratchFolder folder;
    writeBytes(Name, "line\r\n");

    // Created after the file is written, so that the first call to fail belongs to openForReading.
    // The file and its folder exist, so the error can come from nowhere else.
    fixture::FailingCalls calls(1, error);
    QCOMPARE(fixture::errorOf([] { TextFile(Name).openForReading(); }),
             QString::number(code) + ' ' + message);
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc file has to be
// included below because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TextFileTest)
#include "tst_textfile.moc"
