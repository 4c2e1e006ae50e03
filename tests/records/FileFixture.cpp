/*
 * Sets up the folders, files, locks and failing system calls that tests of the data file work
 * against. The folder and lock classes change something the whole process sees, the current
 * directory or a flock, in the constructor and put it back in the destructor, so nested objects
 * must end in reverse order. FailingCalls counts the calls that reach it, makes one of them fail
 * with a chosen errno and notes what kind of call that was; the others go on to SystemCalls. The
 * remaining helpers turn contents and errors into plain values a test can compare.
 */
#include "FileFixture.h"

#include "core/Errors.h"
#include "records/DataFile.h"

#include <QFile>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fixture {

ScratchFolder::ScratchFolder(const QString& parent)
    : folder_(parent + QStringLiteral("/records-XXXXXX"))
    , previous_(QDir::currentPath()) {
    QVERIFY(folder_.isValid());
    QVERIFY(QDir::setCurrent(folder_.path()));
}

// The body runs before folder_ is destroyed, so the process has left the folder by the time
// QTemporaryDir removes it.
ScratchFolder::~ScratchFolder() {
    QDir::setCurrent(previous_);
}

RemovedCurrentFolder::RemovedCurrentFolder()
    : previous_(QDir::currentPath()) {
    // The path is absolute because rmdir uses it from inside the folder, where a relative one
    // would be looked up again. Linux lets an empty directory go while a process still stands in
    // it.
    const QString gone = previous_ + QStringLiteral("/gone");
    QVERIFY(QDir().mkdir(gone));
    QVERIFY(QDir::setCurrent(gone));
    QVERIFY(QDir().rmdir(gone));
}

RemovedCurrentFolder::~RemovedCurrentFolder() {
    QDir::setCurrent(previous_);
}

QByteArray readBytes(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void backdate(const QString& name) {
    const timespec minuteAgo{::time(nullptr) - 60, 0};
    // Access time first, then modification time, as utimensat expects.
    const timespec times[2] = {minuteAgo, minuteAgo};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0), 0);
}

bool exists(const QString& name) {
    struct stat status {};
    return ::lstat(QFile::encodeName(name).constData(), &status) == 0;
}

QByteArray crlf(const QByteArrayList& lines) {
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

QByteArrayList defaultLines() {
    QByteArrayList lines(16, "9999");
    lines << "2"
          << "DATA fail of '\xd7\xe8\xf1\xeb\xee\xe2\xe8\xea'  //// . ,"
          << "   ...."
          << "END.";
    return lines;
}

QByteArray defaultContent() {
    return crlf(defaultLines());
}

QByteArrayList defaultLinesWith(int number, const QByteArray& line) {
    QByteArrayList lines = defaultLines();
    lines[number - 1] = line;
    return lines;
}

QString outcome(const Probe& probe) {
    // Only core::InOutError becomes text; any other exception passes through to the caller.
    try {
        return probe();
    } catch (const core::InOutError& error) {
        return QString::number(error.code()) + ' ' + error.message();
    }
}

QString errorOf(const std::function<void()>& operation) {
    // Capturing by reference holds because outcome runs the probe before it returns.
    return outcome([&operation] {
        operation();
        return QStringLiteral("no error");
    });
}

LockedFolder::LockedFolder()
    : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    QVERIFY(fd_ >= 0);
    // A flock belongs to the open file description, so it also shuts out other descriptors this
    // same process opens on the folder. LOCK_EX waits while someone else holds the lock.
    QCOMPARE(::flock(fd_, LOCK_EX), 0);
}

// Closing the only descriptor of that description gives up the lock.
LockedFolder::~LockedFolder() {
    ::close(fd_);
}

LockedDataFile::LockedDataFile()
    : fd_(::open(records::DataFileName, O_RDONLY | O_CLOEXEC)) {
    QVERIFY(fd_ >= 0);
    QCOMPARE(::flock(fd_, LOCK_EX), 0);
}

LockedDataFile::~LockedDataFile() {
    ::close(fd_);
}

FailingCalls::FailingCalls(int failingCall, int error)
    : failingCall_(failingCall)
    , error_(error) {}

// Each override asks this once per call, so count_ is the number of the current call. With
// failingCall_ 3, calls 1 and 2 get false, call 3 sets errno and gets true, and call 4 gets false
// again because the test is for equality.
bool FailingCalls::failsNow(bool partOfOpen) {
    if (++count_ != failingCall_)
        return false;
    failedLookingForDataFile_ = partOfOpen && lookingForDataFile_;
    errno = error_;
    return true;
}

int FailingCalls::open(const char* path, int flags, mode_t mode) {
    if (flags & O_DIRECTORY) {
        if (failsNow()) {
            failedOnFolder_ = true;
            return -1;
        }
        // Folder descriptors are remembered so that a later fsync or close on one can be told from
        // the same call on a file.
        const int fd = SystemCalls::open(path, flags, mode);
        if (fd >= 0)
            folderFds_.insert(fd);
        return fd;
    }
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    // Set before failsNow, which reads it, and kept for the fstat and fcntl calls that check what
    // this open found. Once a file has been opened for writing, later opens leave it false.
    lookingForDataFile_ =
        reading && !openedForWriting_ && std::strcmp(path, records::DataFileName) == 0;
    openedForWriting_ = openedForWriting_ || !reading;
    return failsNow(true) ? -1 : SystemCalls::open(path, flags, mode);
}

bool FailingCalls::failsInFolder(int fd) {
    const bool fails = failsNow();
    if (fails && folderFds_.contains(fd))
        failedOnFolder_ = true;
    return fails;
}

bool FailingCalls::failsOnAttributes() {
    const bool fails = failsNow();
    failedOnAttributes_ = failedOnAttributes_ || fails;
    return fails;
}

ssize_t FailingCalls::read(int fd, void* buffer, std::size_t size) {
    return failsNow() ? -1 : SystemCalls::read(fd, buffer, size);
}

ssize_t FailingCalls::write(int fd, const void* buffer, std::size_t size) {
    return failsNow() ? -1 : SystemCalls::write(fd, buffer, size);
}

int FailingCalls::fstat(int fd, struct stat* status) {
    return failsNow(true) ? -1 : SystemCalls::fstat(fd, status);
}

int FailingCalls::stat(const char* path, struct stat* status) {
    if (!failsNow())
        return SystemCalls::stat(path, status);
    failedCleaningUp_ = true;
    return -1;
}

// Only a look at a temporary file that is there, and not reported: one that cannot be seen is
// taken for an interrupted rewrite's.
int FailingCalls::lstat(const char* path, struct stat* status) {
    if (!failsNow())
        return SystemCalls::lstat(path, status);
    failedOnFolder_ = true;
    return -1;
}

int FailingCalls::fcntl(int fd, int command, int argument) {
    return failsNow(true) ? -1 : SystemCalls::fcntl(fd, command, argument);
}

int FailingCalls::fchmod(int fd, mode_t mode) {
    return failsNow() ? -1 : SystemCalls::fchmod(fd, mode);
}

int FailingCalls::fchown(int fd, uid_t owner, gid_t group) {
    return failsNow() ? -1 : SystemCalls::fchown(fd, owner, group);
}

ssize_t FailingCalls::flistxattr(int fd, char* names, std::size_t size) {
    return failsOnAttributes() ? -1 : SystemCalls::flistxattr(fd, names, size);
}

ssize_t FailingCalls::fgetxattr(int fd, const char* name, void* value, std::size_t size) {
    return failsOnAttributes() ? -1 : SystemCalls::fgetxattr(fd, name, value, size);
}

int FailingCalls::fsetxattr(int fd, const char* name, const void* value, std::size_t size) {
    return failsNow() ? -1 : SystemCalls::fsetxattr(fd, name, value, size);
}

int FailingCalls::fremovexattr(int fd, const char* name) {
    return failsOnAttributes() ? -1 : SystemCalls::fremovexattr(fd, name);
}

int FailingCalls::fsync(int fd) {
    return failsInFolder(fd) ? -1 : SystemCalls::fsync(fd);
}

int FailingCalls::close(int fd) {
    // Asked while the number is still in folderFds_. It must leave the set afterwards, since the
    // kernel may give the same number to an ordinary file next.
    const bool fails = failsInFolder(fd);
    folderFds_.remove(fd);
    if (!fails)
        return SystemCalls::close(fd);
    // Linux releases the descriptor even when close reports an error.
    SystemCalls::close(fd);
    // Set again because the real close may have changed errno since failsNow set it.
    errno = error_;
    return -1;
}

int FailingCalls::rename(const char* from, const char* to) {
    if (failsNow())
        return -1;
    const int result = SystemCalls::rename(from, to);
    // hasFailed stays true once the failing call is past, so a rename that succeeds after it does
    // not count as coming first.
    if (result == 0 && !hasFailed())
        renamedFirst_ = true;
    return result;
}

int FailingCalls::renameNoReplace(const char* from, const char* to) {
    if (failsNow())
        return -1;
    const int result = SystemCalls::renameNoReplace(from, to);
    if (result == 0 && !hasFailed())
        renamedFirst_ = true;
    return result;
}

int FailingCalls::link(const char* from, const char* to) {
    if (failsNow())
        return -1;
    const int result = SystemCalls::link(from, to);
    if (result == 0 && !hasFailed())
        renamedFirst_ = true;
    return result;
}

int FailingCalls::unlink(const char* path) {
    if (!failsNow())
        return SystemCalls::unlink(path);
    failedCleaningUp_ = true;
    return -1;
}

int FailingCalls::flock(int fd, int operation) {
    // What follows a lock on the data file checks the lock, not what the open found.
    lookingForDataFile_ = false;
    if (!failsNow())
        return SystemCalls::flock(fd, operation);
    failedOnFolder_ = true;
    return -1;
}

} // namespace fixture
