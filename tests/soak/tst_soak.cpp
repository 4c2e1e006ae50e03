#include "GameDriver.h"
#include "GameFixture.h"
#include "game/Unit1.h"
#include "info/Unit5.h"
#include "info/Unit6.h"
#include "info/Unit8.h"
#include "records/Unit3.h"
#include "records/Unit4.h"

#include <QFile>
#include <QTest>
#include <unistd.h>

// Long play in one process: many moves, records and window openings. Leaks show in the
// sanitizer build; here the resident memory must stay flat and the data file whole.

namespace {

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// The sanitizer keeps freed memory in quarantine, so resident memory says nothing there.
constexpr bool residentMemoryCounts =
#if defined(__SANITIZE_ADDRESS__)
    false;
#else
    true;
#endif

// Samples resident memory once warmed up and tells how much it grew since.
class MemoryWatch {
  public:
    void warmedUp() { baseline_ = residentBytes(); }
    qint64 growth() const { return residentBytes() - baseline_; }

  private:
    qint64 baseline_ = 0;
};

constexpr qint64 Megabyte = 1 << 20;
// Generous: allocator caches and Qt's glyph caches may grow a little; a leak of a few hundred
// bytes per step grows far beyond this over the thousands of steps.
constexpr qint64 AllowedGrowth = 8 * Megabyte;

void verifyFlat(const MemoryWatch& watch) {
    if (!residentMemoryCounts)
        return;
    QVERIFY2(
        watch.growth() <= AllowedGrowth,
        qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(watch.growth() / 1024)));
}

// The event loop runs between a player's inputs; without it the posted repaints and layout
// requests would pile up and look like a leak.
void betweenInputs() {
    QCoreApplication::processEvents();
}

// A well-formed data file: 20 lines ended by CR LF, the trailer last.
void verifyDataFileWhole(const QByteArray& expected) {
    const QByteArray content = driver::readDataFile();
    QCOMPARE(content.count("\r\n"), 20);
    QVERIFY(content.endsWith("   ....\r\nEND.\r\n"));
    QCOMPARE(content, expected);
}

} // namespace

class SoakTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup() { game.stopGame(); }

    void hundredThousandMoves();
    void thousandRecords();
    void thousandOpeningsOfEveryCalledWindow();

  private:
    GameFixture game;
};

void SoakTest::init() {
    game.startGame();
    core::setRandomClock([] { return 7; });
}

// Rounds of 100 moves, each ended by a hit that is no record (the stored best is 1), which
// clears the history: what stays is the game itself.
void SoakTest::hundredThousandMoves() {
    const QByteArray bestOfOne = driver::dataFileWith({{2, "1"}});
    driver::writeDataFile(bestOfOne);
    driver::enterMainWindow();
    MemoryWatch watch;
    for (int round = 1; round <= 1000; ++round) {
        for (int move = 1; move < 100; ++move)
            driver::move(move % 2 ? QStringLiteral("-1") : QStringLiteral("100"));
        QCOMPARE(Form1->moveCount(), 99);
        driver::move(QString::number(Form1->secretNumber));
        QCOMPARE(Form1->moveCount(), 0);
        QCOMPARE(Form1->memo1->lines().size(), 2);
        betweenInputs();
        if (round == 100)
            watch.warmedUp();
    }
    QCOMPARE(game.errors, QStringList());
    verifyFlat(watch);
    verifyDataFileWhole(bestOfOne);
}

// The stored best goes back to 9999 before each round, so that each hit is a record.
void SoakTest::thousandRecords() {
    driver::enterMainWindow();
    MemoryWatch watch;
    QByteArray expected;
    for (int record = 1; record <= 1000; ++record) {
        const QByteArray name = "\xc8\xe3\xf0\xee\xea " + QByteArray::number(record); // "Игрок n"
        driver::writeDataFile(driver::dataFileWith({{1, "previous"}, {2, "9999"}}));
        driver::hit();
        QVERIFY(Form4->Visible());
        driver::enterName(QStringLiteral("Игрок %1").arg(record));
        QVERIFY(!Form4->Visible());
        expected = driver::dataFileWith({{1, name}, {2, "2"}});
        betweenInputs();
        if (record % 100 == 0)
            verifyDataFileWhole(expected);
        if (record == 100)
            watch.warmedUp();
    }
    QCOMPARE(game.errors, QStringList());
    verifyFlat(watch);
    verifyDataFileWhole(expected);
}

void SoakTest::thousandOpeningsOfEveryCalledWindow() {
    const QByteArray content = driver::dataFileWith({{1, "Ann"}, {2, "12"}, {17, "1"}});
    driver::writeDataFile(content);
    driver::enterMainWindow();
    const auto openAndClose = [](QAction* command, shell::Form* window) {
        command->trigger();
        QVERIFY(window->Visible());
        window->Close();
        QVERIFY(!window->Visible());
        QVERIFY(Form1->Active());
    };
    MemoryWatch watch;
    for (int opening = 1; opening <= 1000; ++opening) {
        openAndClose(Form1->N5, Form3);
        QCOMPARE(Form3->Me->lines().size(), 8);
        openAndClose(Form1->N7, Form5);
        openAndClose(Form1->N8, Form6);
        openAndClose(Form1->N10, Form8);
        QCOMPARE(Form1->N9->text(), QStringLiteral("Звук (выкл.)"));
        betweenInputs();
        if (opening == 100)
            watch.warmedUp();
    }
    QCOMPARE(game.errors, QStringList());
    verifyFlat(watch);
    verifyDataFileWhole(content);
}

QTEST_MAIN(SoakTest)
#include "tst_soak.moc"
