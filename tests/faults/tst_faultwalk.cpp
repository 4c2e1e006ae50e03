#include "FileFixture.h"
#include "GameDriver.h"
#include "GameFixture.h"
#include "game/Unit1.h"
#include "records/DataFile.h"
#include "records/Unit3.h"
#include "records/Unit4.h"

#include <QFile>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>

// Every system call that an operation of the game makes fails in turn, through the windows:
// the player sees the error's message, the data file keeps what it had (or has the new content
// once that took its place), and the next try without a fault succeeds.

namespace {

enum class Operation { Activation, BestResultCheck, RecordUpdate, RecordsWindow, SoundToggle };

// What the k-th call was doing when it failed.
class WatchedCalls : public fixture::FailingCalls {
  public:
    using FailingCalls::FailingCalls;

    // The failing call belonged to opening the data file for reading: the open, or the checks
    // of what it opened.
    bool failedOpeningDataFile() const { return failedOpeningDataFile_; }

    int open(const char* path, int flags, mode_t mode) override {
        openingDataFile_ =
            std::strcmp(path, records::DataFileName) == 0 && (flags & O_ACCMODE) == O_RDONLY;
        return watch(FailingCalls::open(path, flags, mode));
    }
    int fstat(int fd, struct stat* status) override {
        return watch(FailingCalls::fstat(fd, status));
    }
    int fcntl(int fd, int command, int argument) override {
        return watch(FailingCalls::fcntl(fd, command, argument));
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        return other(FailingCalls::read(fd, buffer, size));
    }
    ssize_t write(int fd, const void* buffer, std::size_t size) override {
        return other(FailingCalls::write(fd, buffer, size));
    }
    int stat(const char* path, struct stat* status) override {
        return other(FailingCalls::stat(path, status));
    }
    int fsync(int fd) override { return other(FailingCalls::fsync(fd)); }
    int close(int fd) override { return other(FailingCalls::close(fd)); }
    int rename(const char* from, const char* to) override {
        return other(FailingCalls::rename(from, to));
    }
    int renameNoReplace(const char* from, const char* to) override {
        return other(FailingCalls::renameNoReplace(from, to));
    }
    int link(const char* from, const char* to) override {
        return other(FailingCalls::link(from, to));
    }
    int unlink(const char* path) override { return other(FailingCalls::unlink(path)); }
    int flock(int fd, int operation) override { return other(FailingCalls::flock(fd, operation)); }

  private:
    template <class Result> Result watch(Result result) {
        if (hasFailed() && !noted_) {
            noted_ = true;
            failedOpeningDataFile_ = openingDataFile_;
        }
        return result;
    }
    template <class Result> Result other(Result result) {
        openingDataFile_ = false;
        return watch(result);
    }

    bool openingDataFile_ = false;
    bool failedOpeningDataFile_ = false;
    bool noted_ = false;
};

struct Fault {
    const char* name;
    int error;
    QString shown;
};

const QList<Fault>& faults() {
    static const QList<Fault> all{
        {"ENOSPC", ENOSPC, QStringLiteral("I/O error 28.")},
        {"EIO", EIO, QStringLiteral("I/O error 5.")},
        {"EACCES", EACCES, QStringLiteral("File access denied.")},
        {"EMFILE", EMFILE, QStringLiteral("Too many open files.")},
        {"ENOENT", ENOENT, QStringLiteral("File not found.")},
    };
    return all;
}

// A player with a record at level 1 and sound on.
const QByteArray before = driver::dataFileWith({{1, "\xc2\xe5\xf0\xe0"}, {2, "50"}});
const QByteArray defaults = driver::dataFileWith({});
const QByteArray newRecord = driver::dataFileWith({{1, "Ann"}, {2, "2"}});

struct Expected {
    QByteArray fromBefore;  // the data file after the operation succeeded on `before`
    QByteArray fromMissing; // the same without a data file; empty where there is no fallback
};

Expected expectedFor(Operation operation) {
    switch (operation) {
    case Operation::RecordUpdate:
        return {newRecord, {}};
    case Operation::SoundToggle:
        return {driver::dataFileWith({{1, "\xc2\xe5\xf0\xe0"}, {2, "50"}, {17, "1"}}),
                driver::dataFileWith({{17, "1"}})};
    default:
        return {before, defaults};
    }
}

// The error boxes shown and the data file's bytes after the operation; nullopt for no file.
struct Outcome {
    QStringList errors;
    std::optional<QByteArray> content;
    bool operator==(const Outcome&) const = default;
};
using Outcomes = QList<Outcome>;

std::optional<QByteArray> dataFileNow() {
    if (!QFile::exists(records::DataFileName))
        return std::nullopt;
    return driver::readDataFile();
}

// Before the new content takes the data file's place a failure shows its message and leaves the
// file as it was (a missing file may have been made with the default content by then); after
// that only the activation that follows can fail, and shows it. A data file that will not open
// with "File not found" may be taken for missing and made anew.
Outcomes allowedOutcomes(const WatchedCalls& calls, const Expected& expected,
                         const std::optional<QByteArray>& start, int error, const QString& shown) {
    const QByteArray after = start ? expected.fromBefore : expected.fromMissing;
    if (!calls.hasFailed())
        return {{{}, after}};
    const bool missing = calls.failedOpeningDataFile() && error == ENOENT;
    Outcomes allowed;
    // A reader that missed the data file at its first look finds it at the second, under the
    // rewrite lock; so does a sound toggle whose lock missed it.
    if (missing && start)
        allowed << Outcome{{}, after};
    // A folder that cannot be locked is done without.
    if (calls.failedOnFolder())
        allowed << Outcome{{}, after};
    // Attributes that may not be read or removed only narrow who may open the new file.
    if (calls.failedOnAttributes() && error == EACCES)
        allowed << Outcome{{}, after};
    if (calls.renamedFirst()) {
        allowed << Outcome{{}, after} << Outcome{{shown}, after};
        if (missing)
            allowed << Outcome{{}, defaults};
        // The rename may have been the one that put a new default data file in place.
        if (!start)
            allowed << Outcome{{shown}, defaults};
        return allowed;
    }
    allowed << Outcome{{shown}, start};
    if (!start)
        allowed << Outcome{{shown}, defaults};
    if (missing && !expected.fromMissing.isEmpty())
        allowed << Outcome{{}, expected.fromMissing};
    return allowed;
}

QString describe(int failing, const Outcome& seen, const Outcomes& allowed) {
    const auto text = [](const Outcome& outcome) {
        return QStringLiteral("[%1] %2").arg(
            outcome.errors.join(QStringLiteral(", ")),
            outcome.content ? QString::fromLatin1(outcome.content->toPercentEncoding())
                            : QStringLiteral("(no data file)"));
    };
    QString message =
        QStringLiteral("call %1 failed; seen %2; allowed:").arg(failing).arg(text(seen));
    for (const Outcome& outcome : allowed)
        message += QStringLiteral("\n  ") + text(outcome);
    return message;
}

void prepare(Operation operation) {
    driver::enterMainWindow();
    if (operation == Operation::BestResultCheck)
        driver::move(QStringLiteral("2000000000"));
    if (operation == Operation::RecordUpdate) {
        driver::hit();
        Form4->Edit1->setText(QStringLiteral("Ann"));
    }
}

void act(Operation operation) {
    switch (operation) {
    case Operation::Activation:
        driver::activateMainWindow();
        break;
    case Operation::BestResultCheck:
        driver::hit();
        break;
    case Operation::RecordUpdate:
        Form4->BitBtn1->click();
        break;
    case Operation::RecordsWindow:
        driver::openRecordsWindow();
        break;
    case Operation::SoundToggle:
        driver::toggleSound();
        break;
    }
}

// What the windows show after the operation succeeded.
void verifySucceeded(Operation operation) {
    switch (operation) {
    case Operation::Activation:
        QCOMPARE(Form1->memo1->lines(), QStringList{guessLine});
        QVERIFY(Form1->Active());
        break;
    case Operation::BestResultCheck:
        QVERIFY(Form4->Visible());
        QVERIFY(!Form1->Enabled());
        break;
    case Operation::RecordUpdate:
        QVERIFY(!Form4->Visible());
        QVERIFY(Form1->Active());
        QCOMPARE(Form1->memo1->lines().last(), againLine);
        break;
    case Operation::RecordsWindow:
        QVERIFY(Form3->Visible());
        QCOMPARE(Form3->Me->lines().size(), 8);
        break;
    case Operation::SoundToggle: {
        const QByteArray line17 = driver::readDataFile().split('\n').value(16).trimmed();
        QCOMPARE(Form1->N9->text(),
                 line17 == "1" ? QStringLiteral("Звук (выкл.)") : QStringLiteral("Звук (вкл.)"));
        break;
    }
    }
}

// After a failure: the state it left, and the same operation again without a fault.
void tryAgain(GameFixture& game, Operation operation) {
    switch (operation) {
    case Operation::BestResultCheck:
        // The hit stands and the round goes on.
        QCOMPARE(Form1->outt->caption(), QStringLiteral("Вы угадали!"));
        break;
    case Operation::RecordUpdate:
        if (Form4->Visible())
            break;
        // The window closes only once the record went in; the next one needs a round of its own.
        QVERIFY(driver::readDataFile() != before);
        driver::writeDataFile(before);
        driver::hit();
        Form4->Edit1->setText(QStringLiteral("Ann"));
        break;
    case Operation::RecordsWindow:
        driver::closeRecordsWindow();
        // Dismissing after an activation that did not get the file open closes a closed file.
        game.errors.removeAll(QStringLiteral("I/O error 103."));
        break;
    default:
        break;
    }
    QCOMPARE(game.errors, QStringList());
    act(operation);
    QCOMPARE(game.errors, QStringList());
    verifySucceeded(operation);
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class FaultWalkTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { game.stopGame(); }
    void everyCallFails_data();
    void everyCallFails();

  private:
    void walk(Operation operation, bool present, int error, const QString& shown);
    GameFixture game;
};

void FaultWalkTest::everyCallFails_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("shown");
    const std::pair<const char*, Operation> operations[] = {
        {"activation", Operation::Activation},
        {"best-result check", Operation::BestResultCheck},
        {"record update", Operation::RecordUpdate},
        {"records window", Operation::RecordsWindow},
        {"sound toggle", Operation::SoundToggle},
    };
    for (const auto& [name, operation] : operations)
        for (const Fault& fault : faults()) {
            QTest::addRow("%s, %s", name, fault.name)
                << operation << true << fault.error << fault.shown;
            // The record update has no fallback for a missing data file.
            if (operation != Operation::RecordUpdate)
                QTest::addRow("%s without a data file, %s", name, fault.name)
                    << operation << false << fault.error << fault.shown;
        }
}

void FaultWalkTest::everyCallFails() {
    QFETCH(Operation, operation);
    QFETCH(bool, present);
    QFETCH(int, error);
    QFETCH(QString, shown);
    walk(operation, present, error, shown);
}

void FaultWalkTest::walk(Operation operation, bool present, int error, const QString& shown) {
    const Expected expected = expectedFor(operation);
    for (int failing = 1;; ++failing) {
        game.startGame();
        core::setRandomClock([] { return 7; });
        driver::writeDataFile(before);
        prepare(operation);
        if (!present)
            QVERIFY(QFile::remove(records::DataFileName));
        const std::optional<QByteArray> start = dataFileNow();
        QVERIFY(game.errors.isEmpty());
        Outcomes allowed;
        bool reached = false;
        {
            WatchedCalls calls(failing, error);
            act(operation);
            allowed = allowedOutcomes(calls, expected, start, error, shown);
            reached = calls.hasFailed();
        }
        const Outcome seen{game.errors, dataFileNow()};
        QVERIFY2(allowed.contains(seen), qPrintable(describe(failing, seen, allowed)));
        game.errors.clear();
        // The player tries again later: a temporary file the failure left is no longer taken for
        // another copy's rewrite in progress.
        if (fixture::exists(records::TemporaryFileName))
            fixture::backdate(records::TemporaryFileName);
        if (reached)
            tryAgain(game, operation);
        else
            verifySucceeded(operation);
        game.stopGame();
        if (!reached || QTest::currentTestFailed())
            break;
    }
}

QTEST_MAIN(FaultWalkTest)
#include "tst_faultwalk.moc"
