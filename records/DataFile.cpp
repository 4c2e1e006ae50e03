#include "records/DataFile.h"

#include "records/RewriteLock.h"
#include "records/SystemCalls.h"
#include "records/TextFile.h"
#include "shell/Errors.h"
#include "shell/IntegerText.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <tuple>

namespace records {

namespace {

constexpr int SettingLine = 17;
constexpr qint32 SoundOn = 2;
// A temporary file written to this recently may be another copy's rewrite in progress; as long
// as a rewrite waits for the lock.
constexpr auto TemporaryInUseFor = std::chrono::seconds(2);

const std::array<QString, 3>& trailer() {
    static const std::array<QString, 3> lines{QStringLiteral("DATA fail of 'Числовик'  //// . ,"),
                                              QStringLiteral("   ...."), QStringLiteral("END.")};
    return lines;
}

void writeDefaultContent(TextFile& file) {
    for (int line = 1; line < SettingLine; ++line)
        file.writeLine(NoRecord);
    file.writeLine(QString::number(SoundOn));
    for (const QString& line : trailer())
        file.writeLine(line);
}

// Reads up to line `number` and parses it by the integer rule. Every line is passed over a
// buffer at a time: a huge line costs no memory.
std::optional<qint32> readIntegerLine(TextFile& file, int number) {
    for (int n = 1; n < number; ++n)
        file.skipLine();
    shell::IntegerParser parser;
    file.readLineInPieces([&parser](QStringView piece) { parser.add(piece); });
    return parser.value();
}

// The record update's copy: the two record lines replaced, every other line copied up to the
// real end of the data file (those after the record's in one go), and missing lines up to the
// record's written as "9999".
void copyWithRecord(TextFile& data, TextFile& temporary, const QString& name, qint32 moveCount,
                    int bestLineIndex) {
    const auto replacement = [&](int n) -> std::optional<QString> {
        if (n == bestLineIndex)
            return QString::number(moveCount);
        if (n == bestLineIndex - 1)
            return name;
        return std::nullopt;
    };
    int n = 0;
    do {
        ++n;
        if (const std::optional<QString> line = replacement(n)) {
            data.skipLine();
            temporary.writeLine(*line);
        } else {
            data.copyLineTo(temporary);
        }
    } while (n < bestLineIndex && !data.atEnd());
    data.copyRemainingLinesTo(temporary);
    while (n < bestLineIndex) {
        ++n;
        temporary.writeLine(replacement(n).value_or(NoRecord));
    }
}

// Where the lock does not reach (two computers on one network folder), another copy may have
// replaced the data file, or taken the temporary name, meanwhile: its work is not overwritten.
void requireNamed(const TextFile& file, const char* name) {
    if (!leadsTo(name, file.status()))
        throw shell::InOutError::withCode(shell::SharingViolation);
}

// The end of every rewrite: the temporary file, complete and on disk, takes the data file's
// place in one step, so that there is never a moment without a data file.
void replaceDataFile(TextFile& data, TextFile& temporary) {
    requireNamed(data, DataFileName);
    data.close();
    data.checkErasable();
    temporary.sync();
    requireNamed(temporary, TemporaryFileName);
    temporary.close();
    temporary.rename(DataFileName);
}

// A new file is as private as the one it replaces.
void keepPermissions(const TextFile& data, TextFile& temporary) {
    temporary.setPermissions(data.status().st_mode & 0777);
}

// Whether the file could be opened for reading; false only when it is missing: one that is
// there but cannot be opened right now (too many open files, no read permission) still holds
// the records.
bool openExisting(TextFile& file) {
    try {
        file.openForReading();
        return true;
    } catch (const shell::InOutError& error) {
        if (error.code() != shell::FileNotFound)
            throw;
        return false;
    }
}

// Whether another copy's temporary file is still being written. Its time tells while this
// computer's clock agrees with the one that set it (on a network folder the server's or another
// computer's). A file dated ahead of this clock would look in use for as long as the clocks
// differ, so one that does not change for a second of the wait counts as left behind as well.
// A clock behind theirs (or attributes the network file system caches) can still take a live
// file for a left-behind one: the other copy's rename then finds its temporary file replaced
// and fails with the sharing error rather than overwrite this copy's work.
class TemporaryWatch {
  public:
    explicit TemporaryWatch(const RewriteWait& waiting)
        : waiting_(waiting) {}

    bool inUse() {
        struct stat status {};
        if (systemCalls().lstat(TemporaryFileName, &status) != 0 || !S_ISREG(status.st_mode))
            return false;
        const Look look{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
                        status.st_mtim.tv_nsec};
        if (look != seen_) {
            seen_ = look;
            seenSince_ = waiting_.now();
        }
        return isRecent(status) && waiting_.now() - seenSince_ < UnchangedFor;
    }

  private:
    using Look = std::tuple<dev_t, ino_t, off_t, time_t, long>;
    static constexpr auto UnchangedFor = std::chrono::seconds(1);

    static bool isRecent(const struct stat& status) {
        timespec now{};
        // Without a clock, only the wait tells.
        if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
            return true;
        const auto age = std::chrono::seconds(now.tv_sec - status.st_mtim.tv_sec) +
                         std::chrono::nanoseconds(now.tv_nsec - status.st_mtim.tv_nsec);
        return age < TemporaryInUseFor;
    }

    const RewriteWait& waiting_;
    std::optional<Look> seen_;
    shell::Waiting::Clock::time_point seenSince_;
};

// Creates the temporary file of a rewrite. Between computers sharing a network folder the rewrite
// lock does not keep two copies apart, only this name does: a temporary file is waited for while
// another copy may be writing it, and replaced, as an interrupted rewrite's, once nobody has.
// Another copy's still in use fails as the lock does. The wait is the rest of the lock's.
void createTemporary(TextFile& temporary, RewriteWait& waiting) {
    TemporaryWatch watch(waiting);
    if (!waiting.retry([&] { return temporary.createIfMissing() || !watch.inUse(); }))
        throw shell::InOutError::withCode(shell::SharingViolation);
    if (!temporary.isOpen())
        temporary.createNew();
}

// Whether something that is no file (a folder) has the name, so that no file can be made there.
bool holdsNoFile(const char* name) {
    struct stat status {};
    return systemCalls().stat(name, &status) == 0 && !S_ISREG(status.st_mode);
}

// Creates the temporary file for the default content; false when its name cannot be used.
bool createDefaultTemporary(TextFile& fresh, RewriteWait& waiting) {
    try {
        createTemporary(fresh, waiting);
        return true;
    } catch (const shell::InOutError&) {
        if (holdsNoFile(TemporaryFileName))
            return false;
        throw;
    }
}

// A file this copy has just created: removed again unless the operation completes, and unless
// another copy's has taken its name meanwhile. A temporary file left behind would make the next
// rewrite wait to see whether another copy is writing it; a part of a data file would be taken
// by every reader. Taking the file's name and status makes no call, so that nothing can fail
// between the creation and the guard.
class Created {
  public:
    explicit Created(const TextFile& file)
        : name_(QFile::encodeName(file.name()))
        , made_(file.status()) {}
    ~Created() {
        try {
            if (!complete_ && leadsTo(name_.constData(), made_))
                systemCalls().unlink(name_.constData());
        } catch (const shell::InOutError&) {
        }
    }
    Created(const Created&) = delete;
    Created& operator=(const Created&) = delete;

    void complete() { complete_ = true; }

  private:
    QByteArray name_;
    struct stat made_;
    bool complete_ = false;
};

void writeDefaultFile(TextFile& fresh) {
    writeDefaultContent(fresh);
    fresh.sync();
    fresh.close();
}

// Makes the missing data file with the default content. Under the temporary name and renamed
// into place where the lock excludes other copies, so that a failure on the way leaves no data
// file rather than a part of one that every later reader would take; the rename only while no
// data file is there, as a copy that cannot lock the folder may have made one and stored its
// record meanwhile. Otherwise, or where the temporary name is taken by a folder, directly and
// only while no other copy has made it, and removed again when it cannot be completed.
void createDataFile(const RewriteLock& lock, RewriteWait& waiting) {
    if (lock.held()) {
        TextFile fresh(TemporaryFileName);
        if (createDefaultTemporary(fresh, waiting)) {
            Created created(fresh);
            writeDefaultFile(fresh);
            if (fresh.renameIfMissing(DataFileName))
                created.complete();
            return;
        }
    }
    TextFile fresh(DataFileName);
    if (!fresh.createIfMissing())
        return;
    Created created(fresh);
    writeDefaultFile(fresh);
    created.complete();
}

// The record update has no fallback for a missing data file.
void requireDataFile(const RewriteLock& lock) {
    if (!lock.foundDataFile())
        throw fileError(DataFileName, ENOENT);
}

// Whether the move count is still a record for the data file open for reading: fewer moves than
// its best at the level, or a best that is not a number.
bool beatsStoredBest(TextFile& data, qint32 moveCount, int bestLineIndex) {
    const std::optional<qint32> best = readStoredBest(data, bestLineIndex);
    return !best || moveCount < *best;
}

} // namespace

void openOrCreate(TextFile& file) {
    if (openExisting(file))
        return;
    RewriteWait waiting;
    const RewriteLock lock(waiting);
    // Another copy of the game may have made the file, and stored a record in it, meanwhile.
    if (openExisting(file))
        return;
    createDataFile(lock, waiting);
    file.openForReading();
}

qint32 readSoundFlag(TextFile& open) {
    return readIntegerLine(open, SettingLine).value_or(SoundOn);
}

std::optional<qint32> readStoredBest(TextFile& open, int bestLineIndex) {
    return readIntegerLine(open, bestLineIndex);
}

QString readShownLine(TextFile& open) {
    const TextFile::LineStart line = open.readLineStart(ShownLineLength);
    return line.cut ? line.text + u'…' : line.text;
}

QString recordRow(int level, const QString& nameLine, const QString& countLine) {
    const QString start = QString(11, u' ') + QString::number(level) + QString(39, u' ');
    if (nameLine == NoRecord || countLine == NoRecord)
        return start + QStringLiteral("None") + QString(38, u' ') + QStringLiteral("None");
    return start + nameLine + QString(37, u' ') + countLine;
}

void storeRecord(const QString& name, qint32 moveCount, int bestLineIndex) {
    RewriteWait waiting;
    const RewriteLock lock(waiting);
    requireDataFile(lock);
    TextFile data(DataFileName);
    data.openForReading();
    data.close();
    // Read again once the temporary file is this copy's: across a network folder its name is
    // what keeps another copy's rewrite from coming between the reading and the rename.
    TextFile temporary(TemporaryFileName);
    createTemporary(temporary, waiting);
    Created created(temporary);
    data.openForReading();
    // Another copy may have stored a better record at the level since this win was judged one.
    if (!beatsStoredBest(data, moveCount, bestLineIndex))
        return;
    data.close();
    data.openForReading();
    keepPermissions(data, temporary);
    copyWithRecord(data, temporary, name, moveCount, bestLineIndex);
    replaceDataFile(data, temporary);
    created.complete();
}

void rewriteSoundFlag(const std::function<std::optional<qint32>()>& decide) {
    RewriteWait waiting;
    std::optional<RewriteLock> lock(std::in_place, waiting);
    TextFile data(DataFileName);
    if (openExisting(data))
        data.close();
    else
        createDataFile(*lock, waiting);
    // Nothing excluded other copies while there was no data file, which this copy or another
    // has made since; now there is one to lock.
    if (!lock->held()) {
        lock.emplace(waiting);
        requireDataFile(*lock);
    }
    TextFile temporary(TemporaryFileName);
    createTemporary(temporary, waiting);
    Created created(temporary);
    data.openForReading();
    keepPermissions(data, temporary);
    for (int n = 1; n < SettingLine; ++n)
        data.copyLineTo(temporary);
    if (const std::optional<qint32> flag = decide())
        temporary.writeLine(QString::number(*flag));
    for (const QString& line : trailer())
        temporary.writeLine(line);
    replaceDataFile(data, temporary);
    created.complete();
}

} // namespace records
