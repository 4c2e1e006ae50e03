#include "records/RewriteLock.h"

#include "core/Errors.h"
#include "records/DataFile.h"
#include "records/FileErrors.h"
#include "records/SystemCalls.h"
#include "records/TextFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <utility>

namespace records {

namespace {

constexpr auto Patience = std::chrono::seconds(2);
constexpr auto Pause = std::chrono::milliseconds(5);

// Takes the exclusive lock on `fd`, waiting while another copy holds it; false when its file
// system has no such locks.
bool lockWaiting(int fd, RewriteWait& waiting) {
    while (systemCalls().flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return false;
        waiting.pause();
    }
    return true;
}

// NFS takes an exclusive flock only on a file open for writing (and then one that holds between
// its computers); a data file that cannot be opened so keeps the lock it could not take.
bool lockForWriting(const QByteArray& path, Descriptor& file, RewriteWait& waiting) {
    if (errno != EBADF)
        return false;
    const int writable =
        systemCalls().open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (writable < 0)
        return false;
    file.reset(writable);
    return lockWaiting(file.get(), waiting);
}

// Whether `fd` is still the data file: the copy that held the lock may have replaced it.
bool isDataFile(const QByteArray& path, int fd) {
    struct stat open {};
    if (systemCalls().fstat(fd, &open) != 0)
        throw fileError(QFile::decodeName(path), errno);
    return leadsTo(path.constData(), open);
}

} // namespace

RewriteWait::RewriteWait()
    : deadline_(records::installedWaiting().now() + Patience) {}

RewriteWait::~RewriteWait() {
    if (waited_)
        records::installedWaiting().end();
}

records::Waiting::Clock::time_point RewriteWait::now() const {
    return records::installedWaiting().now();
}

bool RewriteWait::tryPause() {
    if (records::installedWaiting().now() >= deadline_)
        return false;
    if (!std::exchange(waited_, true))
        records::installedWaiting().begin();
    records::installedWaiting().pause(Pause);
    return true;
}

void RewriteWait::pause() {
    if (!tryPause())
        throw core::InOutError::withCode(core::SharingViolation);
}

bool RewriteWait::retry(const std::function<bool()>& attempt) {
    while (!attempt())
        if (!tryPause())
            return attempt();
    return true;
}

Place Place::here() {
    return {QStringLiteral("."), QString::fromLatin1(DataFileName),
            QString::fromLatin1(TemporaryFileName)};
}

RewriteLock::RewriteLock(RewriteWait& waiting, const Place& place) {
    SystemCalls& calls = systemCalls();
    const QByteArray data = QFile::encodeName(place.data);
    Descriptor folder(calls.open(QFile::encodeName(place.folder).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (folder.get() >= 0 && !lockWaiting(folder.get(), waiting))
        folder.reset();
    bool fileUnlockable = false;
    for (;;) {
        Descriptor file(
            calls.open(data.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
        if (file.get() < 0) {
            if (errno != ENOENT)
                throw fileError(place.data, errno);
            break;
        }
        if (!lockWaiting(file.get(), waiting) && !lockForWriting(data, file, waiting)) {
            foundDataFile_ = true;
            fileUnlockable = true;
            break;
        }
        if (isDataFile(data, file.get())) {
            foundDataFile_ = true;
            file_ = file.release();
            break;
        }
    }
    if (folder.get() < 0 && fileUnlockable)
        throw core::InOutError::withCode(core::SharingViolation);
    folder_ = folder.release();
}

RewriteLock::~RewriteLock() {
    for (const int fd : {file_, folder_})
        if (fd >= 0)
            systemCalls().close(fd);
}

} // namespace records
