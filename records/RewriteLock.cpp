#include "records/RewriteLock.h"

#include "records/DataFile.h"
#include "records/SystemCalls.h"
#include "records/TextFile.h"
#include "shell/Errors.h"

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
    : deadline_(shell::installedWaiting().now() + Patience) {}

RewriteWait::~RewriteWait() {
    if (waited_)
        shell::installedWaiting().end();
}

shell::Waiting::Clock::time_point RewriteWait::now() const {
    return shell::installedWaiting().now();
}

bool RewriteWait::tryPause() {
    if (shell::installedWaiting().now() >= deadline_)
        return false;
    if (!std::exchange(waited_, true))
        shell::installedWaiting().begin();
    shell::installedWaiting().pause(Pause);
    return true;
}

void RewriteWait::pause() {
    if (!tryPause())
        throw shell::InOutError::withCode(shell::SharingViolation);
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
        throw shell::InOutError::withCode(shell::SharingViolation);
    folder_ = folder.release();
}

RewriteLock::~RewriteLock() {
    for (const int fd : {file_, folder_})
        if (fd >= 0)
            systemCalls().close(fd);
}

} // namespace records
