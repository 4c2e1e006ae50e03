#include "records/RewriteLock.h"

#include "records/DataFile.h"
#include "records/SystemCalls.h"
#include "records/TextFile.h"
#include "shell/Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <utility>

namespace records {

namespace {

constexpr auto Patience = std::chrono::seconds(2);
constexpr auto Pause = std::chrono::milliseconds(5);
constexpr int SharingViolation = 32;

LockWait plainWait;
LockWait* installedWait = &plainWait;

class Descriptor {
  public:
    explicit Descriptor(int fd)
        : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            systemCalls().close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// One lock's time for waiting, with the wait's begin and end around its pauses.
class Waiting {
  public:
    Waiting()
        : deadline_(installedWait->now() + Patience) {}
    ~Waiting() {
        if (waited_)
            installedWait->end();
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

    // Waits a little; false once the other copy has been waited for long enough.
    bool tryPause() {
        if (installedWait->now() >= deadline_)
            return false;
        if (!std::exchange(waited_, true))
            installedWait->begin();
        installedWait->pause(Pause);
        return true;
    }
    // Waits a little, or fails once the other copy has been waited for long enough.
    void pause() {
        if (!tryPause())
            throw shell::InOutError::withCode(SharingViolation);
    }

  private:
    LockWait::Clock::time_point deadline_;
    bool waited_ = false;
};

// Takes the exclusive lock on `fd`, waiting while another copy holds it; false when its file
// system has no such locks.
bool lockWaiting(int fd, Waiting& waiting) {
    while (systemCalls().flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return false;
        waiting.pause();
    }
    return true;
}

// NFS takes an exclusive flock only on a file open for writing (and then one that holds between
// its computers); a data file that cannot be opened so keeps the lock it could not take.
bool lockForWriting(Descriptor& file, Waiting& waiting) {
    if (errno != EBADF)
        return false;
    const int writable =
        systemCalls().open(DataFileName, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (writable < 0)
        return false;
    file.reset(writable);
    return lockWaiting(file.get(), waiting);
}

// Whether `fd` is still the data file: the copy that held the lock may have replaced it.
bool isDataFile(int fd) {
    SystemCalls& calls = systemCalls();
    struct stat open {};
    struct stat named {};
    if (calls.fstat(fd, &open) != 0 || calls.stat(DataFileName, &named) != 0)
        throw fileError(DataFileName, errno);
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

LockWait::Clock::time_point LockWait::now() const {
    return Clock::now();
}

void LockWait::pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

void installLockWait(LockWait* wait) {
    installedWait = wait ? wait : &plainWait;
}

bool retryWhileWaiting(const std::function<bool()>& attempt) {
    Waiting waiting;
    while (!attempt())
        if (!waiting.tryPause())
            return attempt();
    return true;
}

RewriteLock::RewriteLock() {
    SystemCalls& calls = systemCalls();
    Waiting waiting;
    Descriptor folder(calls.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (folder.get() >= 0 && !lockWaiting(folder.get(), waiting))
        folder.reset();
    bool fileUnlockable = false;
    for (;;) {
        Descriptor file(calls.open(DataFileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
        if (file.get() < 0) {
            if (errno != ENOENT)
                throw fileError(DataFileName, errno);
            break;
        }
        foundDataFile_ = true;
        if (!lockWaiting(file.get(), waiting) && !lockForWriting(file, waiting)) {
            fileUnlockable = true;
            break;
        }
        if (isDataFile(file.get())) {
            file_ = file.release();
            break;
        }
    }
    if (folder.get() < 0 && fileUnlockable)
        throw shell::InOutError::withCode(SharingViolation);
    folder_ = folder.release();
}

RewriteLock::~RewriteLock() {
    for (const int fd : {file_, folder_})
        if (fd >= 0)
            systemCalls().close(fd);
}

} // namespace records
