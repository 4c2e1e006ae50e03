#include "FileFixture.h"
#include "Patience.h"
#include "core/Errors.h"
#include "records/DataFile.h"
#include "records/SystemCalls.h"
#include "records/TextFile.h"

#include <QDataStream>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

// Two copies of the game in one folder: their rewrites of the data file must not interleave, a
// reader beside them must only ever see whole files, and a copy that cannot have the data file
// reports an error instead of losing a record.

using records::DataFileName;
using records::TemporaryFileName;

using fixture::outcome;
using fixture::Probe;

namespace {

constexpr int Rounds = 40;

// Level 8's name, which every rewrite copies: long enough that rewrites take a while.
const QByteArray& longName() {
    static const QByteArray name(1 << 20, 'x');
    return name;
}

// What a data file of the race holds: the move count each copy stored last at its level (0 for
// none yet) and the sound setting.
struct Seen {
    int alpha = 0;
    int beta = 0;
    int flag = 2;
};

QByteArray content(const Seen& seen) {
    QByteArrayList lines = fixture::defaultLines();
    const auto record = [&lines](int nameLine, const QByteArray& name, int count) {
        if (count == 0)
            return;
        lines[nameLine - 1] = name + ' ' + QByteArray::number(count);
        lines[nameLine] = QByteArray::number(count);
    };
    record(1, "Alpha", seen.alpha);
    record(3, "Beta", seen.beta);
    lines[14] = longName();
    lines[16] = QByteArray::number(seen.flag);
    return fixture::crlf(lines);
}

// The data file now; nullopt when it is missing or anything but a whole file of the race.
std::optional<Seen> look() {
    const QByteArray bytes = fixture::readBytes(DataFileName);
    const QByteArrayList lines = bytes.split('\n');
    if (lines.size() < 17)
        return std::nullopt;
    const auto count = [&lines](int line) {
        const int value = lines[line - 1].trimmed().toInt();
        return value == 9999 ? 0 : value;
    };
    const Seen seen{count(2), count(4), count(17)};
    if (bytes != content(seen))
        return std::nullopt;
    return seen;
}

struct Copy {
    QString name;
    int bestLineIndex;
    qint32 flag;
    int Seen::*stored;
};

// The move count of a copy's record in a round: ever fewer, so that each is a record, and for
// two copies at one level interleaved (`copy` 0 or 1).
int movesIn(int round, int copy) {
    return 2 * (Rounds + 1 - round) + copy;
}

// Whether a record the reader saw before is gone: a level that had one has none, or more moves.
bool wentBack(int now, int before) {
    return before != 0 && (now == 0 || now > before);
}

// What one side of the race did and saw.
struct Tally {
    int done = 0;     // rewrites that succeeded, or files read
    int failures = 0; // rewrites that reported an error
    QList<int> codes; // the errors' codes
    int lost = 0;     // looks that missed an update reported as stored
    int damaged = 0;  // looks at anything but a whole data file
    int waits = 0;    // times the folder was found locked
    int last = 0;     // the move count stored last
};

QByteArray serialized(const Tally& tally) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << tally.done << tally.failures << tally.codes << tally.lost << tally.damaged << tally.waits
        << tally.last;
    return bytes;
}

Tally deserialized(const QByteArray& bytes) {
    Tally tally;
    QDataStream in(bytes);
    in >> tally.done >> tally.failures >> tally.codes >> tally.lost >> tally.damaged >>
        tally.waits >> tally.last;
    return tally;
}

// Locks as NFS has them: an exclusive flock only on a file open for writing.
class WritableLocksOnly : public fixture::InstalledCalls {
  public:
    int open(const char* path, int flags, mode_t mode) override {
        const int fd = SystemCalls::open(path, flags, mode);
        if (fd >= 0 && (flags & O_ACCMODE) == O_RDONLY)
            readOnly_.insert(fd);
        else
            readOnly_.remove(fd);
        return fd;
    }
    int flock(int fd, int operation) override {
        if (readOnly_.contains(fd)) {
            errno = EBADF;
            return -1;
        }
        return SystemCalls::flock(fd, operation);
    }

  private:
    QSet<int> readOnly_;
};

// Counts the times a lock was refused because someone else held it.
class CountingCalls : public fixture::InstalledCalls {
  public:
    int flock(int fd, int operation) override {
        const int result = SystemCalls::flock(fd, operation);
        if (result != 0 && errno == EWOULDBLOCK)
            ++waits;
        return result;
    }
    int waits = 0;
};

// A copy of the game storing ever better records at its level and toggling the sound, looking
// after each rewrite whether its last record is still there.
Tally rewriteInTurns(const Copy& copy) {
    CountingCalls calls;
    Tally tally;
    const auto attempt = [&tally](const std::function<void()>& rewrite) {
        try {
            rewrite();
            ++tally.done;
            return true;
        } catch (const core::InOutError& error) {
            ++tally.failures;
            tally.codes << error.code();
            return false;
        }
    };
    const auto check = [&tally, &copy] {
        const std::optional<Seen> seen = look();
        if (!seen)
            ++tally.damaged;
        else if ((*seen).*copy.stored != tally.last)
            ++tally.lost;
    };
    for (int round = 1; round <= Rounds; ++round) {
        const int moves = movesIn(round, 0);
        if (attempt([&] {
                records::storeRecord(copy.name + ' ' + QString::number(moves), moves,
                                     copy.bestLineIndex);
            }))
            tally.last = moves;
        check();
        attempt([&copy] { records::rewriteSoundFlag([&copy] { return copy.flag; }); });
        check();
    }
    tally.waits = calls.waits;
    return tally;
}

// The level 1 record of a data file of the same-level race: its move count, 0 for none; nullopt
// when the file is missing or anything but a whole file of the race.
std::optional<int> lookAtLevelOne() {
    const QByteArray bytes = fixture::readBytes(DataFileName);
    const QByteArrayList lines = bytes.split('\n');
    if (lines.size() < 17)
        return std::nullopt;
    const QByteArray count = lines[1].chopped(1);
    QByteArrayList expected = fixture::defaultLines();
    expected[14] = longName();
    if (count != "9999") {
        const QByteArray holder = lines[0].chopped(1);
        if (holder != "Alpha " + count && holder != "Beta " + count)
            return std::nullopt;
        expected[0] = holder;
        expected[1] = count;
    }
    if (bytes != fixture::crlf(expected))
        return std::nullopt;
    return count == "9999" ? 0 : count.toInt();
}

// A copy storing ever better records at level 1, where the other copy stores its own: after
// each update level 1 must hold no more moves than this copy's.
Tally storeAtLevelOne(const QString& name, int copy) {
    CountingCalls calls;
    Tally tally;
    for (int round = 1; round <= Rounds; ++round) {
        const int moves = movesIn(round, copy);
        try {
            records::storeRecord(name + ' ' + QString::number(moves), moves, 2);
            ++tally.done;
        } catch (const core::InOutError& error) {
            ++tally.failures;
            tally.codes << error.code();
            continue;
        }
        const std::optional<int> seen = lookAtLevelOne();
        if (!seen)
            ++tally.damaged;
        else if (*seen == 0 || *seen > moves)
            ++tally.lost;
        tally.last = moves;
    }
    tally.waits = calls.waits;
    return tally;
}

bool closed(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
}

// A reader beside the copies, until `stop` closes: every file it reads must be whole, and no
// record may go back.
template <typename Look, typename WentBack>
Tally readUntilClosed(int stop, Look look, WentBack wentBackFrom) {
    Tally tally;
    typename decltype(look())::value_type before{};
    while (!closed(stop)) {
        ++tally.done;
        const auto seen = look();
        if (!seen) {
            ++tally.damaged;
            continue;
        }
        if (wentBackFrom(*seen, before))
            ++tally.lost;
        before = *seen;
    }
    return tally;
}

bool eitherWentBack(const Seen& now, const Seen& before) {
    return wentBack(now.alpha, before.alpha) || wentBack(now.beta, before.beta);
}

struct Child {
    pid_t pid;
    int output;
};

// Runs `side` in a child process once `start` is closed; its tally comes through `output`.
Child spawn(const int (&start)[2], const int (&stop)[2], const std::function<Tally()>& side) {
    int channel[2];
    if (::pipe(channel) != 0)
        return {-1, -1};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return {-1, -1};
    }
    if (pid == 0) {
        ::close(channel[0]);
        ::close(start[1]);
        ::close(stop[1]);
        char byte;
        while (::read(start[0], &byte, 1) < 0 && errno == EINTR) {
        }
        const QByteArray bytes = serialized(side());
        const bool written = ::write(channel[1], bytes.constData(), bytes.size()) == bytes.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    return {pid, channel[0]};
}

std::optional<Tally> collect(const Child& child) {
    // waitpid(-1) would take another child of the race
    if (child.pid <= 0)
        return std::nullopt;
    QByteArray bytes;
    char chunk[256];
    ssize_t count;
    while ((count = ::read(child.output, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, count);
    ::close(child.output);
    int status = 0;
    if (::waitpid(child.pid, &status, 0) != child.pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return deserialized(bytes);
}

struct Tallies {
    std::optional<Tally> first;
    std::optional<Tally> second;
    std::optional<Tally> reader;
};

// Two copies and a reader, each in a process of its own, all started at once; the reader goes
// on until both copies are done, when the pipe it is given closes.
Tallies race(const std::function<Tally()>& first, const std::function<Tally()>& second,
             const std::function<Tally(int stop)>& reader) {
    int start[2];
    int stop[2];
    if (::pipe(start) != 0)
        return {};
    if (::pipe(stop) != 0) {
        ::close(start[0]);
        ::close(start[1]);
        return {};
    }
    const Child a = spawn(start, stop, first);
    const Child b = spawn(start, stop, second);
    const Child r = spawn(start, stop, [&reader, &stop] { return reader(stop[0]); });
    ::close(start[0]);
    ::close(start[1]);
    Tallies tallies{collect(a), collect(b), std::nullopt};
    ::close(stop[1]);
    tallies.reader = collect(r);
    ::close(stop[0]);
    return tallies;
}

// The default content with a record of 5 moves by Ann at level 1.
QByteArray annWithFive() {
    QByteArrayList lines = fixture::defaultLinesWith(1, "Ann");
    lines[1] = "5";
    return fixture::crlf(lines);
}

QStringList folderEntries() {
    return QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot);
}

} // namespace

class TwoCopiesTest : public QObject {
    Q_OBJECT

  private slots:
    void raceLosesNothing_data();
    void raceLosesNothing();
    void raceAtOneLevelKeepsTheBest();
    void lockedFolderFailsTheRewrite_data();
    void lockedFolderFailsTheRewrite();
    void shortRewriteIsWaitedFor();
    void lockIsWaitedForTwoSeconds_data();
    void lockIsWaitedForTwoSeconds();
    void locksWhereOnlyWritableFilesLock();
    void readersDoNotWait_data();
    void readersDoNotWait();
    void fileMadeMeanwhileIsKept();
};

// Where the two copies of a race play.
enum class Place {
    OneFolder,
    // The players' folder can be written and entered but not read (0300), so that it cannot be
    // opened to lock it; the copies run as its owner, not as root, who ignores permissions.
    UnreadableFolder,
    // One folder through two mounts, whose locks do not meet, as two computers sharing a network
    // folder have it.
    TwoMounts,
};

// The folders of a race: where each copy plays and where the data file really is (the current
// directory while the object lives).
class RaceFolders {
  public:
    explicit RaceFolders(Place place);
    ~RaceFolders();
    RaceFolders(const RaceFolders&) = delete;
    RaceFolders& operator=(const RaceFolders&) = delete;

    // Empty once the place cannot be made here; why is in skipped().
    QString copyFolder(int copy) const { return copies_[copy]; }
    const QString& skipped() const { return skipped_; }
    // Runs in a copy's process before it plays.
    void enter(int copy) const;

  private:
    bool mount(const QString& from, const QString& to);

    fixture::ScratchFolder scratch_{QStringLiteral("/tmp")};
    Place place_;
    QString copies_[2];
    QStringList mounts_;
    QString skipped_;
    bool unprivileged_ = false;
};

constexpr uid_t Nobody = 65534;

RaceFolders::RaceFolders(Place place)
    : place_(place) {
    const QString root = scratch_.path();
    if (place == Place::OneFolder) {
        copies_[0] = copies_[1] = root;
        return;
    }
    if (place == Place::UnreadableFolder) {
        const QString game = root + QStringLiteral("/game");
        QVERIFY(QDir().mkdir(game));
        QCOMPARE(::chmod(qPrintable(root), 0755), 0);
        unprivileged_ = ::geteuid() == 0;
        if (unprivileged_)
            QCOMPARE(::chown(qPrintable(game), Nobody, Nobody), 0);
        QVERIFY(QDir::setCurrent(game));
        copies_[0] = copies_[1] = game;
        return;
    }
    const QString shared = root + QStringLiteral("/shared");
    for (const QString& name : {shared, root + "/m1", root + "/m2"})
        QVERIFY(QDir().mkdir(name));
    if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty()) {
        skipped_ = QStringLiteral("bindfs is not installed (Debian package bindfs)");
        return;
    }
    if (!mount(shared, root + "/m1") || !mount(shared, root + "/m2"))
        return;
    QVERIFY(QDir::setCurrent(shared));
    copies_[0] = root + "/m1";
    copies_[1] = root + "/m2";
}

// With no caching of names and sizes and none of contents, as a network file system that looks
// again at a file when it is opened: bindfs's default of a second would show each copy a data
// file the other has already replaced.
bool RaceFolders::mount(const QString& from, const QString& to) {
    QProcess bindfs;
    bindfs.start(QStringLiteral("bindfs"),
                 {QStringLiteral("-o"), QStringLiteral("direct_io,attr_timeout=0,entry_timeout=0"),
                  from, to});
    if (!bindfs.waitForFinished(patienceMs) || bindfs.exitStatus() != QProcess::NormalExit ||
        bindfs.exitCode() != 0) {
        skipped_ = QStringLiteral("bindfs cannot mount here (no FUSE?): ") +
                   QString::fromLocal8Bit(bindfs.readAllStandardError()).trimmed();
        return false;
    }
    mounts_ << to;
    return true;
}

RaceFolders::~RaceFolders() {
    if (place_ == Place::UnreadableFolder)
        ::chmod(".", 0755);
    QDir::setCurrent(scratch_.path());
    for (const QString& mounted : mounts_)
        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mounted});
}

void RaceFolders::enter(int copy) const {
    if (unprivileged_ &&
        (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
        ::_exit(2);
    if (!QDir::setCurrent(copies_[copy]))
        ::_exit(3);
}

void TwoCopiesTest::raceLosesNothing_data() {
    QTest::addColumn<Place>("place");
    QTest::newRow("one folder") << Place::OneFolder;
    QTest::newRow("unreadable folder") << Place::UnreadableFolder;
    QTest::newRow("two mounts") << Place::TwoMounts;
}

// Both copies start together and rewrite in turns, forty record updates and forty sound
// toggles each, while a third process reads.
void TwoCopiesTest::raceLosesNothing() {
    QFETCH(Place, place);
    const RaceFolders folders(place);
    if (!folders.skipped().isEmpty())
        QSKIP(qPrintable(folders.skipped()));
    fixture::writeBytes(DataFileName, content({}));
    if (place == Place::UnreadableFolder) {
        if (::geteuid() == 0)
            QCOMPARE(::chown(DataFileName, Nobody, Nobody), 0);
        QCOMPARE(::chmod(".", 0300), 0);
    }
    const Copy alpha{"Alpha", 2, 1, &Seen::alpha};
    const Copy beta{"Beta", 4, 2, &Seen::beta};
    const auto [a, b, r] = race(
        [&] {
            folders.enter(0);
            return rewriteInTurns(alpha);
        },
        [&] {
            folders.enter(1);
            return rewriteInTurns(beta);
        },
        // As a third copy reads, beside the first (through its mount).
        [&](int stop) {
            folders.enter(0);
            return readUntilClosed(stop, look, eitherWentBack);
        });
    QVERIFY(a && b && r);

    qInfo("first copy: %d rewrites, %d failures; second: %d rewrites, %d failures; "
          "locked %d and %d times; reader: %d files read; lost %d, %d, %d; damaged %d, %d, %d",
          a->done, a->failures, b->done, b->failures, a->waits, b->waits, r->done, a->lost, b->lost,
          r->lost, a->damaged, b->damaged, r->damaged);
    // Through two bindfs mounts no record is lost, but now and then a file that is not whole is
    // read (through a mount, or left in place): bindfs moves a replaced file that is open aside
    // before the new one takes its name, and serves a name's file as the mount last saw it.
    const bool coherent = place != Place::TwoMounts;
    for (const Tally* tally : {&*a, &*b, &*r}) {
        QCOMPARE(tally->lost, 0);
        if (coherent)
            QCOMPARE(tally->damaged, 0);
        // The only failure allowed is a lock held too long, or another copy's work found where
        // this one's should be; and there, a data file that bindfs has moved aside for a moment.
        for (const int code : tally->codes)
            QVERIFY2(code == 32 || (place == Place::TwoMounts && code == 2),
                     qPrintable(QString::number(code)));
    }
    QCOMPARE(a->done + a->failures, 2 * Rounds);
    QCOMPARE(b->done + b->failures, 2 * Rounds);
    if (!coherent)
        return;
    // Otherwise the two never met and the race proved nothing.
    QVERIFY(a->waits + b->waits > 0);
    const std::optional<Seen> final = look();
    QVERIFY(final);
    QCOMPARE(final->alpha, a->last);
    QCOMPARE(final->beta, b->last);
    // Readable again to be listed: only root lists a folder it may not read.
    if (place == Place::UnreadableFolder)
        QCOMPARE(::chmod(".", 0700), 0);
    QCOMPARE(folderEntries(), QStringList{DataFileName});
}

// Both copies win level 1 in turns, each time with fewer moves than its last win but more
// than the other copy's best: only the fewest moves of either may stay.
void TwoCopiesTest::raceAtOneLevelKeepsTheBest() {
    const fixture::ScratchFolder folder;
    QByteArrayList lines = fixture::defaultLines();
    lines[14] = longName();
    fixture::writeBytes(DataFileName, fixture::crlf(lines));
    const auto [a, b, r] =
        race([] { return storeAtLevelOne("Alpha", 1); }, [] { return storeAtLevelOne("Beta", 0); },
             [](int stop) { return readUntilClosed(stop, lookAtLevelOne, wentBack); });
    QVERIFY(a && b && r);

    qInfo("first copy: %d updates, %d failures; second: %d updates, %d failures; reader: %d files "
          "read; lost %d, %d, %d; damaged %d, %d, %d",
          a->done, a->failures, b->done, b->failures, r->done, a->lost, b->lost, r->lost,
          a->damaged, b->damaged, r->damaged);
    for (const Tally* tally : {&*a, &*b, &*r}) {
        QCOMPARE(tally->lost, 0);
        QCOMPARE(tally->damaged, 0);
        for (const int code : tally->codes)
            QCOMPARE(code, 32);
    }
    const int best = std::min(a->last ? a->last : 9999, b->last ? b->last : 9999);
    QCOMPARE(lookAtLevelOne(), std::optional<int>(best));
    QCOMPARE(folderEntries(), QStringList{DataFileName});
}

void TwoCopiesTest::lockedFolderFailsTheRewrite_data() {
    QTest::addColumn<Probe>("rewrite");
    QTest::addColumn<bool>("present"); // whether there is a data file at first
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("record update") << Probe([] {
        records::storeRecord("Ann", 5, 2);
        return QStringLiteral("stored");
    }) << true << annWithFive();
    QTest::newRow("sound toggle") << Probe([] {
        records::rewriteSoundFlag([] { return 1; });
        return QStringLiteral("stored");
    }) << true << fixture::crlf(fixture::defaultLinesWith(17, "1"));
    QTest::newRow("default content") << Probe([] {
        records::TextFile file(DataFileName);
        records::openOrCreate(file);
        return QStringLiteral("stored");
    }) << false << fixture::defaultContent();
}

// Another copy holds the lock for longer than the rewrite waits: the rewrite reports it and
// leaves the folder as it was; once the lock is free the same rewrite goes through.
void TwoCopiesTest::lockedFolderFailsTheRewrite() {
    QFETCH(Probe, rewrite);
    QFETCH(bool, present);
    QFETCH(QByteArray, after);
    const fixture::ScratchFolder folder;
    if (present)
        fixture::writeBytes(DataFileName, fixture::defaultContent());
    const QStringList entries = folderEntries();
    {
        const fixture::LockedFolder otherCopy;
        QCOMPARE(outcome(rewrite), QStringLiteral("32 I/O error 32"));
    }
    QCOMPARE(folderEntries(), entries);
    if (present)
        QCOMPARE(fixture::readBytes(DataFileName), fixture::defaultContent());
    QCOMPARE(outcome(rewrite), QStringLiteral("stored"));
    QCOMPARE(fixture::readBytes(DataFileName), after);
    QCOMPARE(folderEntries(), QStringList{DataFileName});
}

void TwoCopiesTest::shortRewriteIsWaitedFor() {
    const fixture::ScratchFolder folder;
    fixture::writeBytes(DataFileName, fixture::defaultContent());
    std::optional<fixture::LockedFolder> otherCopy;
    otherCopy.emplace();
    std::thread otherRewrite([&otherCopy] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        otherCopy.reset();
    });
    const QString result = outcome([] {
        records::storeRecord("Ann", 5, 2);
        return QStringLiteral("stored");
    });
    otherRewrite.join();
    QCOMPARE(result, QStringLiteral("stored"));
    QCOMPARE(fixture::readBytes(DataFileName), annWithFive());
}

void TwoCopiesTest::lockIsWaitedForTwoSeconds_data() {
    QTest::addColumn<Probe>("rewrite");
    QTest::addColumn<bool>("present");    // whether there is a data file at first
    QTest::addColumn<bool>("onDataFile"); // the other copy locks the data file, not the folder
    QTest::addColumn<int>("heldFor");     // milliseconds; 0 for longer than any wait
    QTest::addColumn<QString>("result");

    const QList<std::tuple<const char*, Probe, bool>> rewrites{
        {"record update", Probe([] {
             records::storeRecord("Ann", 5, 2);
             return QStringLiteral("stored");
         }),
         true},
        {"sound toggle", Probe([] {
             records::rewriteSoundFlag([] { return 1; });
             return QStringLiteral("stored");
         }),
         true},
        {"default content", Probe([] {
             records::TextFile file(DataFileName);
             records::openOrCreate(file);
             return QStringLiteral("stored");
         }),
         false},
    };
    for (const auto& [name, rewrite, present] : rewrites) {
        for (const bool onDataFile : {false, true}) {
            if (onDataFile && !present)
                continue;
            const char* lock = onDataFile ? "data file" : "folder";
            QTest::addRow("%s, %s held 1.99 s", name, lock)
                << rewrite << present << onDataFile << 1990 << "stored";
            QTest::addRow("%s, %s held on", name, lock)
                << rewrite << present << onDataFile << 0 << "32 I/O error 32";
        }
    }
}

// Two seconds of the clock the wait runs on: a rewrite that ends within them is waited for, and
// one that does not fails the wait once they are up.
void TwoCopiesTest::lockIsWaitedForTwoSeconds() {
    QFETCH(Probe, rewrite);
    QFETCH(bool, present);
    QFETCH(bool, onDataFile);
    QFETCH(int, heldFor);
    QFETCH(QString, result);
    const fixture::ScratchFolder folder;
    if (present)
        fixture::writeBytes(DataFileName, fixture::defaultContent());
    std::optional<fixture::LockedFolder> lockedFolder;
    std::optional<fixture::LockedDataFile> lockedFile;
    if (onDataFile)
        lockedFile.emplace();
    else
        lockedFolder.emplace();
    fixture::ManualClock clock;
    clock.onPause = [&] {
        if (heldFor > 0 && clock.elapsed.count() >= heldFor) {
            lockedFolder.reset();
            lockedFile.reset();
        }
    };

    QCOMPARE(outcome(rewrite), result);
    QCOMPARE(clock.begins, 1);
    QCOMPARE(clock.ends, 1);
    const auto waited = clock.elapsed.count();
    if (heldFor > 0)
        QCOMPARE(waited, heldFor);
    else
        QVERIFY2(waited >= 2000 && waited < 2050, qPrintable(QString::number(waited)));
}

// Neither the folder nor a data file open for reading can be locked there: the rewrite locks the
// data file open for writing, and waits for another copy that holds it.
void TwoCopiesTest::locksWhereOnlyWritableFilesLock() {
    const fixture::ScratchFolder folder;
    fixture::writeBytes(DataFileName, fixture::defaultContent());
    const WritableLocksOnly calls;
    const auto store = [] {
        records::storeRecord("Ann", 5, 2);
        return QStringLiteral("stored");
    };
    {
        const fixture::LockedDataFile otherCopy;
        const fixture::ManualClock clock;
        QCOMPARE(outcome(store), QStringLiteral("32 I/O error 32"));
        QVERIFY(clock.pauses > 0);
    }
    QCOMPARE(fixture::readBytes(DataFileName), fixture::defaultContent());
    QCOMPARE(outcome(store), QStringLiteral("stored"));
    QCOMPARE(fixture::readBytes(DataFileName), annWithFive());
}

void TwoCopiesTest::readersDoNotWait_data() {
    QTest::addColumn<Probe>("reader");
    QTest::addColumn<QString>("read");

    QTest::newRow("activation") << Probe([] {
        records::TextFile file(DataFileName);
        records::openOrCreate(file);
        return QString::number(records::readSoundFlag(file));
    }) << "2";
    QTest::newRow("best-result check") << Probe([] {
        records::TextFile file(DataFileName);
        records::openOrCreate(file);
        return QString::number(records::readStoredBest(file, 2).value_or(-1));
    }) << "5";
    QTest::newRow("records window") << Probe([] {
        records::TextFile file(DataFileName);
        records::openOrCreate(file);
        const QString name = file.readLine();
        return records::recordRow(1, name, file.readLine()).simplified();
    }) << "1 Ann 5";
}

// Another copy rewrites (holding both locks) while this one reads the data file that is there:
// the reader reads it at once.
void TwoCopiesTest::readersDoNotWait() {
    QFETCH(Probe, reader);
    QFETCH(QString, read);
    const fixture::ScratchFolder folder;
    fixture::writeBytes(DataFileName, annWithFive());
    const fixture::LockedFolder lockedFolder;
    const fixture::LockedDataFile lockedFile;
    const fixture::ManualClock clock;

    QCOMPARE(outcome(reader), read);
    QCOMPARE(clock.pauses, 0);
}

// A reader finds no data file, and before it takes the lock to make one, the other copy makes it
// and stores a record: the reader must read that file, not replace it.
void TwoCopiesTest::fileMadeMeanwhileIsKept() {
    const fixture::ScratchFolder folder;
    fixture::writeBytes(DataFileName, annWithFive());
    QString best;
    {
        fixture::FailingCalls missedAtFirst(1, ENOENT);
        best = outcome([] {
            records::TextFile file(DataFileName);
            records::openOrCreate(file);
            return QString::number(records::readStoredBest(file, 2).value_or(-1));
        });
    }
    QCOMPARE(best, QStringLiteral("5"));
    QCOMPARE(fixture::readBytes(DataFileName), annWithFive());
}

QTEST_GUILESS_MAIN(TwoCopiesTest)
#include "tst_twocopies.moc"
