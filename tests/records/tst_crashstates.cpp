/*
 * Checks, on the in-memory disk, what a power cut after any system call can do to the data file.
 * Cases come as tables, each row holding the files before, the work to run and what is expected.
 * model compares crashStates with a full list for hand-made calls, and the other two tests rest on
 * that model. powerCut examines the possible states after each call of an operation, and order the
 * sequence of writes, fsyncs and renames. The disk has to be constructed before the work runs,
 * since it puts itself in place of the system calls.
 */
#include "FileFixture.h"
#include "MemoryDisk.h"
#include "records/DataFile.h"
#include "records/TextFile.h"

#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <string>

using fixture::crlf;
using fixture::defaultContent;
using fixture::defaultLinesWith;
using fixture::MemoryDisk;
using records::DataFileName;
using records::TemporaryFileName;

using Calls = std::function<void(records::SystemCalls&)>;
using Operation = std::function<void()>;

namespace {

std::string bytes(const QByteArray& content) {
    return content.toStdString();
}

// Levels count from 1 and take two lines each, a name and then a count: level 1 is lines[0] and
// lines[1], level 2 is lines[2] and lines[3]. The lines are a copy, so the caller's stay as they
// were.
QByteArray withRecord(QByteArrayList lines, int level, const QByteArray& name,
                      const QByteArray& count) {
    lines[2 * level - 2] = name;
    lines[2 * level - 1] = count;
    return crlf(lines);
}

// Returns the work instead of doing it: rows are built before the test's disk exists, and the
// calls must reach that disk.
Operation recordUpdate() {
    return [] { records::storeRecord("Ann", 5, 2); };
}

Operation soundToggle() {
    return [] { records::rewriteSoundFlag([] { return 1; }); };
}

// With no data file, this is expected to leave the default content behind, although it only asks
// to read.
Operation reading() {
    return [] {
        records::TextFile file(DataFileName);
        records::openOrCreate(file);
        records::readSoundFlag(file);
        file.close();
    };
}

// Gives strings such as "fsync .", the form in which order lists the calls it expects.
QString shown(const MemoryDisk::Call& call) {
    return QString::fromStdString(call.call + ' ' + call.name);
}

QString described(const MemoryDisk::Files& files) {
    QStringList parts;
    for (const auto& [name, content] : files)
        parts << QString("%1 (%2 bytes)").arg(QString::fromStdString(name)).arg(content.size());
    return parts.isEmpty() ? QStringLiteral("no file") : parts.join(", ");
}

// Whether the data file is one of the contents (a null one standing for no data file) and the
// only other file is the temporary one, which nothing reads.
bool acceptable(const MemoryDisk::Files& state, const QByteArrayList& contents) {
    for (const auto& [name, content] : state)
        if (name != DataFileName && name != TemporaryFileName)
            return false;
    const auto data = state.find(DataFileName);
    const QByteArray found = data == state.end()
                                 ? QByteArray()
                                 : QByteArray(data->second.data(), qsizetype(data->second.size()));
    // QByteArray treats a null array as equal to an empty one, so isNull is compared too;
    // otherwise a data file cut to 0 bytes would pass for a missing one. For an empty file, found
    // is empty but not null, as it is built from a valid pointer.
    return std::any_of(contents.begin(), contents.end(), [&](const QByteArray& content) {
        return content.isNull() == found.isNull() && content == found;
    });
}

} // namespace

// Qt Test runs each test once per row of the method of the same name with _data added. QFETCH
// finds columns by name, so names and types must agree between the two.
class CrashStatesTest : public QObject {
    Q_OBJECT

  private slots:
    void model_data();
    void model();
    void powerCut_data();
    void powerCut();
    void order_data();
    void order();
};

// The disk model itself, on calls made by hand: the crash tests are only as strict as it is.
void CrashStatesTest::model_data() {
    QTest::addColumn<MemoryDisk::Files>("before");
    QTest::addColumn<Calls>("calls");
    QTest::addColumn<QList<MemoryDisk::Files>>("states");

    const auto writeOver = [](bool syncs) {
        return [syncs](records::SystemCalls& calls) {
            const int fd = calls.open("f", O_WRONLY | O_TRUNC, 0);
            calls.write(fd, "new", 3);
            if (syncs)
                calls.fsync(fd);
            calls.close(fd);
        };
    };
    QTest::newRow("a write may be missing, or cut to its old length")
        << MemoryDisk::Files{{"f", "old"}} << Calls(writeOver(false))
        << QList<MemoryDisk::Files>{
               {{"f", ""}}, {{"f", std::string(3, '\0')}}, {{"f", "new"}}, {{"f", "old"}}};
    QTest::newRow("a write its file's fsync covered is there")
        << MemoryDisk::Files{{"f", "old"}} << Calls(writeOver(true))
        << QList<MemoryDisk::Files>{{{"f", "new"}}};

    const std::string a(4096, 'a');
    const std::string b(4096, 'b');
    const std::string zeros(4096, '\0');
    // The length can be 0 or 8192, and at 8192 each of the two pages is either zeros or written: 1
    // + 2 * 2 = 5 states.
    QTest::newRow("pages of a write come each on its own")
        << MemoryDisk::Files{{"f", ""}} << Calls([a, b](records::SystemCalls& calls) {
               const int fd = calls.open("f", O_WRONLY, 0);
               calls.write(fd, (a + b).data(), a.size() + b.size());
               calls.close(fd);
           })
        << QList<MemoryDisk::Files>{{{"f", ""}},
                                    {{"f", zeros + zeros}},
                                    {{"f", zeros + b}},
                                    {{"f", a + zeros}},
                                    {{"f", a + b}}};

    const auto renameAfterCreation = [](bool syncsFolder) {
        return [syncsFolder](records::SystemCalls& calls) {
            calls.close(calls.open("x", O_WRONLY | O_CREAT | O_EXCL, 0644));
            calls.rename("a", "b");
            if (syncsFolder) {
                const int folder = calls.open(".", O_RDONLY | O_DIRECTORY, 0);
                calls.fsync(folder);
                calls.close(folder);
            }
        };
    };
    // Two pending changes give three states. b never appears without x, because x was created
    // before the rename.
    QTest::newRow("changes of names may be missing, the later ones first")
        << MemoryDisk::Files{{"a", "1"}} << Calls(renameAfterCreation(false))
        << QList<MemoryDisk::Files>{{{"a", "1"}}, {{"a", "1"}, {"x", ""}}, {{"b", "1"}, {"x", ""}}};
    QTest::newRow("the folder's fsync keeps changes of names")
        << MemoryDisk::Files{{"a", "1"}} << Calls(renameAfterCreation(true))
        << QList<MemoryDisk::Files>{{{"b", "1"}, {"x", ""}}};
}

void CrashStatesTest::model() {
    QFETCH(MemoryDisk::Files, before);
    QFETCH(Calls, calls);
    QFETCH(QList<MemoryDisk::Files>, states);
    MemoryDisk disk;
    disk.reset(before);

    calls(records::systemCalls());

    const std::set<MemoryDisk::Files> seen = disk.crashStates();
    // The set comes out sorted and without repeats, so a row must list its states in that order:
    // in the first row empty, zeros, new, old.
    QCOMPARE(QList<MemoryDisk::Files>(seen.begin(), seen.end()), states);
}

// A power cut after any call of an operation leaves the data file with its old content or its
// new one (or, for an operation that creates it, none yet), beside at most the temporary file;
// once the operation has returned, only the new content.
void CrashStatesTest::powerCut_data() {
    QTest::addColumn<MemoryDisk::Files>("before");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArrayList>("contents"); // from the old to the new

    const std::string old = bytes(defaultContent());
    const QByteArray soundOff = crlf(defaultLinesWith(17, "1"));
    // powerCut allows any of the contents while the operation runs and requires the last one at
    // its end.
    QTest::newRow("record update")
        << MemoryDisk::Files{{DataFileName, old}} << recordUpdate()
        << QByteArrayList{defaultContent(), withRecord(fixture::defaultLines(), 1, "Ann", "5")};
    QTest::newRow("record update, stale temporary file")
        << MemoryDisk::Files{{DataFileName, old}, {TemporaryFileName, "stale"}} << recordUpdate()
        << QByteArrayList{defaultContent(), withRecord(fixture::defaultLines(), 1, "Ann", "5")};
    // Three pages, so that a part of the new file could take the data file's name.
    const QByteArrayList longName = defaultLinesWith(3, QByteArray(10000, 'x'));
    QTest::newRow("record update, long name")
        << MemoryDisk::Files{{DataFileName, bytes(crlf(longName))}} << recordUpdate()
        << QByteArrayList{crlf(longName), withRecord(longName, 1, "Ann", "5")};
    QTest::newRow("sound toggle") << MemoryDisk::Files{{DataFileName, old}} << soundToggle()
                                  << QByteArrayList{defaultContent(), soundOff};
    // The file is first created with the default content and then rewritten with the flag, so the
    // default content is a valid state in between.
    QTest::newRow("sound toggle, no data file")
        << MemoryDisk::Files{} << soundToggle()
        << QByteArrayList{QByteArray(), defaultContent(), soundOff};
    QTest::newRow("default content")
        << MemoryDisk::Files{} << reading() << QByteArrayList{QByteArray(), defaultContent()};
}

void CrashStatesTest::powerCut() {
    QFETCH(MemoryDisk::Files, before);
    QFETCH(Operation, operation);
    QFETCH(QByteArrayList, contents);
    MemoryDisk disk;
    disk.reset(before);
    std::size_t checked = 0;
    // QVERIFY2 returns from this lambda alone, so the operation runs on after a failure; the check
    // at the top keeps later calls from reporting more.
    const auto check = [&](const QByteArrayList& allowed, const QString& when) {
        if (QTest::currentTestFailed())
            return;
        for (const MemoryDisk::Files& state : disk.crashStates()) {
            ++checked;
            QVERIFY2(acceptable(state, allowed), qPrintable(when + ": " + described(state)));
        }
    };
    const auto afterCall = [&] {
        return QString("after call %1, %2")
            .arg(disk.calls().size())
            .arg(shown(disk.calls().back()));
    };
    check(contents, "before the first call");
    disk.onCall([&] { check(contents, afterCall()); });

    operation();

    disk.onCall({});
    // The old content no longer passes, so the rename must be durable by the time the operation
    // returns. A temporary file would still be accepted here.
    check({contents.last()}, "after the operation");
    if (QTest::currentTestFailed())
        return;
    // Compares the files as running code sees them, so a leftover temporary file fails here, the
    // stale one of the second row included.
    QCOMPARE(disk.files(), (MemoryDisk::Files{{DataFileName, bytes(contents.last())}}));
    qInfo("%zu crash states after %zu calls, all good", checked, disk.calls().size());
}

// The new content is on disk before its name, and its name before the operation returns.
void CrashStatesTest::order_data() {
    QTest::addColumn<MemoryDisk::Files>("before");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("rewrites");

    const MemoryDisk::Files dataFile{{DataFileName, bytes(defaultContent())}};
    QTest::newRow("record update") << dataFile << recordUpdate() << 1;
    QTest::newRow("sound toggle") << dataFile << soundToggle() << 1;
    // One rewrite creates the default content and the other changes the flag.
    QTest::newRow("sound toggle, no data file") << MemoryDisk::Files{} << soundToggle() << 2;
    QTest::newRow("default content") << MemoryDisk::Files{} << reading() << 1;
}

void CrashStatesTest::order() {
    QFETCH(MemoryDisk::Files, before);
    QFETCH(Operation, operation);
    QFETCH(int, rewrites);
    MemoryDisk disk;
    disk.reset(before);

    operation();

    const std::string temporary = TemporaryFileName;
    // If the rename came before the file's fsync, the data file's name could lead to partial
    // content; without the folder's fsync at the end, the rename itself could be lost.
    const QStringList rewrite{
        QString::fromStdString("write " + temporary),
        QString::fromStdString("fsync " + temporary),
        QString::fromStdString("close " + temporary),
        QString::fromStdString("rename " + temporary + ' ' + DataFileName),
        "fsync .",
    };
    // For 2 rewrites this becomes ten entries, the same five twice over.
    QStringList expected;
    for (int n = 0; n < rewrites; ++n)
        expected << rewrite;
    QStringList seen;
    // Calls outside the list, such as opens and locks, are passed over, but repeats count: a
    // second write to the temporary file within one rewrite would fail the comparison.
    for (const MemoryDisk::Call& call : disk.calls())
        if (const QString c = shown(call); rewrite.contains(c))
            seen << c;
    QCOMPARE(seen, expected);
}

// Runs the tests without a GUI application. The moc include below is needed because the Q_OBJECT
// class is defined in a source file.
QTEST_GUILESS_MAIN(CrashStatesTest)
#include "tst_crashstates.moc"
