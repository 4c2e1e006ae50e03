#include "FileFixture.h"
#include "records/TextFile.h"
#include "shell/Errors.h"

#include <QTest>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using fixture::readBytes;
using fixture::writeBytes;
using records::TextFile;

using Operation = std::function<void()>;

namespace {

constexpr char Name[] = "file.txt";

QString cyrillic() {
    return QStringLiteral("Числовик");
}

const QByteArray cyrillicBytes = "\xd7\xe8\xf1\xeb\xee\xe2\xe8\xea";

} // namespace

class TextFileTest : public QObject {
    Q_OBJECT

  private slots:
    void readingRules_data();
    void readingRules();
    void twoReadersAtOnce();
    void writing_data();
    void writing();
    void everyLineByteSurvivesACopy();
    void createEmptiesAnExistingFile();
    void destructorWritesOutBufferedLines();
    void renameReplacesTheTarget();
    void createNewDoesNotFollowALink();
    void failures_data();
    void failures();
    void errnoCodes_data();
    void errnoCodes();
};

void TextFileTest::readingRules_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    const QString longLine(3'000'000, u'x');
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << QStringList{"one", "two"};
    QTest::newRow("lone CR") << QByteArray("one\rtwo\r") << QStringList{"one", "two"};
    QTest::newRow("lone LF inside a line")
        << QByteArray("one\ntwo\r\nthree\n") << QStringList{"one\ntwo", "three\n"};
    QTest::newRow("LF CR") << QByteArray("a\n\rb") << QStringList{"a\n", "b"};
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("LF only") << QByteArray("a\nb\nc\n") << QStringList{"a\nb\nc\n"};
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n\r") << QStringList{"", "", ""};
    QTest::newRow("Ctrl-Z in the middle")
        << QByteArray("one\r\ntw\x1ao\r\nthree\r\n") << QStringList{"one", "tw"};
    QTest::newRow("Ctrl-Z after CR") << QByteArray("one\r\x1a\ntwo") << QStringList{"one"};
    QTest::newRow("Ctrl-Z first") << QByteArray("\x1a"
                                                "one\r\n")
                                  << QStringList{};
    QTest::newRow("no final line end") << QByteArray("one\r\ntwo") << QStringList{"one", "two"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("Windows-1251") << cyrillicBytes + "\r\n" << QStringList{cyrillic()};
    QTest::newRow("long line") << longLine.toLatin1() + "\r\nend" << QStringList{longLine, "end"};
    // The 64 KiB read buffer ends between CR and LF, or just before the CR.
    for (const qsizetype length : {65535, 65536}) {
        const QString line(length, u'y');
        QTest::addRow("CR LF at %lld", qlonglong(length))
            << line.toLatin1() + "\r\nend" << QStringList{line, "end"};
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
    for (int beyond = 0; beyond < 3; ++beyond) {
        QVERIFY(file.atEnd());
        QCOMPARE(file.readLine(), QString());
    }
    file.close();
}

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
    QTest::addColumn<bool>("readsBack");

    QTest::newRow("ASCII") << "END." << QByteArray("END.") << true;
    QTest::newRow("empty") << "" << QByteArray() << true;
    QTest::newRow("blanks kept") << "  a  " << QByteArray("  a  ") << true;
    QTest::newRow("Cyrillic") << cyrillic() << cyrillicBytes << true;
    QTest::newRow("Ё, № and quotes")
        << QStringLiteral("Ёё№«»") << QByteArray("\xa8\xb8\xb9\xab\xbb") << true;
    QTest::newRow("lone LF") << "a\nb" << QByteArray("a\nb") << true;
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
    QCOMPARE(file.readLine() == line, readsBack);
}

// What the record update relies on to copy lines byte for byte.
void TextFileTest::everyLineByteSurvivesACopy() {
    QByteArray line;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != '\r' && byte != 0x1a)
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
        TextFile file(Name);
        file.create();
        file.writeLine("kept");
    }
    QCOMPARE(readBytes(Name), "kept\r\n");
}

void TextFileTest::renameReplacesTheTarget() {
    const fixture::ScratchFolder folder;
    writeBytes("new", "new\r\n");
    writeBytes("old", "old\r\n");

    TextFile file("new");
    file.rename("old");
    QCOMPARE(file.name(), "old");
    QCOMPARE(readBytes("old"), "new\r\n");
    QVERIFY(!fixture::exists("new"));

    file.erase();
    QVERIFY(!fixture::exists("old"));
}

void TextFileTest::createNewDoesNotFollowALink() {
    const fixture::ScratchFolder folder;
    writeBytes("target", "target\r\n");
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

    const auto reading = [](const char* name) {
        return [name] { TextFile(name).openForReading(); };
    };
    const auto creating = [](const char* name) { return [name] { TextFile(name).create(); }; };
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
    QTest::newRow("write, open for reading") << Operation([] {
        TextFile file("file");
        file.openForReading();
        file.writeLine("x");
    }) << 105 << "I/O error 105";
    QTest::newRow("open missing") << Operation(reading("missing")) << 2 << "File not found";
    QTest::newRow("open in a missing folder")
        << Operation(reading("missing/file")) << 2 << "File not found";
    QTest::newRow("open under a file")
        << Operation(reading("file/file")) << 3 << "Invalid filename";
    QTest::newRow("erase missing")
        << Operation([] { TextFile("missing").erase(); }) << 2 << "File not found";
    QTest::newRow("rename missing")
        << Operation([] { TextFile("missing").rename("other"); }) << 2 << "File not found";
    QTest::newRow("open a folder") << Operation(reading("folder")) << 5 << denied;
    QTest::newRow("open a FIFO") << Operation(reading("fifo")) << 5 << denied;
    QTest::newRow("open a link to a device") << Operation(reading("zero")) << 5 << denied;
    QTest::newRow("create a folder") << Operation(creating("folder")) << 5 << denied;
    QTest::newRow("create a FIFO") << Operation(creating("fifo")) << 5 << denied;
    QTest::newRow("create a link to a device") << Operation(creating("zero")) << 5 << denied;
}

void TextFileTest::failures() {
    QFETCH(Operation, operation);
    QFETCH(int, code);
    QFETCH(QString, message);
    const fixture::ScratchFolder folder;
    writeBytes("file", "line\r\n");
    QVERIFY(QDir().mkdir("folder"));
    QCOMPARE(::mkfifo("fifo", 0644), 0);
    QCOMPARE(::symlink("/dev/zero", "zero"), 0);

    try {
        operation();
        QFAIL("no error");
    } catch (const shell::InOutError& error) {
        QCOMPARE(error.code(), code);
        QCOMPARE(error.message(), message);
    }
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
    QTest::newRow("EIO") << EIO << EIO << QString("I/O error %1").arg(EIO);
    QTest::newRow("ENOSPC") << ENOSPC << ENOSPC << QString("I/O error %1").arg(ENOSPC);
}

void TextFileTest::errnoCodes() {
    QFETCH(int, error);
    QFETCH(int, code);
    QFETCH(QString, message);
    const fixture::ScratchFolder folder;
    writeBytes(Name, "line\r\n");

    const fixture::FailingCalls calls(1, error);
    try {
        TextFile(Name).openForReading();
        QFAIL("no error");
    } catch (const shell::InOutError& failure) {
        QCOMPARE(failure.code(), code);
        QCOMPARE(failure.message(), message);
    }
}

QTEST_GUILESS_MAIN(TextFileTest)
#include "tst_textfile.moc"
