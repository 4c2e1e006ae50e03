#pragma once

#include "InstalledCalls.h"
#include "records/Rewrite.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace fixture {

// A fresh empty folder as the current directory while the object lives.
class ScratchFolder {
  public:
    explicit ScratchFolder(const QString& parent = QDir::tempPath());
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    QString path() const { return folder_.path(); }

  private:
    QTemporaryDir folder_;
    QString previous_;
};

// A new folder, made the current directory and then removed, as a player's folder removed
// while the game runs; the current directory before comes back when the object ends.
class RemovedCurrentFolder {
  public:
    RemovedCurrentFolder();
    ~RemovedCurrentFolder();
    RemovedCurrentFolder(const RemovedCurrentFolder&) = delete;
    RemovedCurrentFolder& operator=(const RemovedCurrentFolder&) = delete;

  private:
    QString previous_;
};

// The file's bytes; empty when there is no such file.
QByteArray readBytes(const QString& name);
void writeBytes(const QString& name, const QByteArray& bytes);
// Makes the file look untouched for a minute, as one an interrupted rewrite left behind.
void backdate(const QString& name);
// True for anything of that name, a dangling symbolic link included.
bool exists(const QString& name);

// Every line followed by CR LF.
QByteArray crlf(const QByteArrayList& lines);
// The lines of the default data file, in Windows-1251.
QByteArrayList defaultLines();
QByteArray defaultContent();
// The default lines with one replaced (numbered from 1).
QByteArrayList defaultLinesWith(int number, const QByteArray& line);

// Runs an operation and tells how it went: what it read, or the file error it raised as its
// code and message ("2 File not found").
using Probe = std::function<QString()>;
QString outcome(const Probe& probe);
// The file error an operation raises, as outcome tells it; "no error" when it raises none.
QString errorOf(const std::function<void()>& operation);

// The current folder locked as another copy of the game locks it for a rewrite, while the object
// lives.
class LockedFolder {
  public:
    LockedFolder();
    ~LockedFolder();
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

  private:
    int fd_;
};

// The data file locked as a copy of the game that cannot lock the folder locks it for a rewrite,
// while the object lives.
class LockedDataFile {
  public:
    LockedDataFile();
    ~LockedDataFile();
    LockedDataFile(const LockedDataFile&) = delete;
    LockedDataFile& operator=(const LockedDataFile&) = delete;

  private:
    int fd_;
};

// The time of a rewrite's wait for the lock: it passes only by the wait's pauses. Installed while
// the object lives.
class ManualClock : public records::Waiting {
  public:
    ManualClock() { records::installWaiting(this); }
    ~ManualClock() override { records::installWaiting(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    Clock::time_point now() const override { return Clock::time_point() + elapsed; }
    void begin() override { ++begins; }
    void pause(std::chrono::milliseconds duration) override {
        elapsed += duration;
        ++pauses;
        if (onPause)
            onPause();
    }
    void end() override { ++ends; }

    std::chrono::milliseconds elapsed{0};
    int begins = 0;
    int pauses = 0;
    int ends = 0;
    // Runs after each pause: the other copy may finish then.
    std::function<void()> onPause;
};

// The real system calls, except that the k-th call (counting from 1) fails with the chosen
// errno. Installed while the object lives.
class FailingCalls : public InstalledCalls {
  public:
    FailingCalls(int failingCall, int error);

    int callCount() const { return count_; }
    bool hasFailed() const { return count_ >= failingCall_; }
    // Whether a rename had succeeded before the failing call came.
    bool renamedFirst() const { return renamedFirst_; }
    // Whether the failing call was part of opening the data file for reading before any file
    // was opened for writing: the open itself or a check of what it opened. That is where the
    // open-or-create rule looks for the data file (twice when the first look misses it).
    bool failedLookingForDataFile() const { return failedLookingForDataFile_; }
    // Whether the failing call was on a folder (opening it for the lock, or making its entries
    // durable) or a lock: nothing reports those. The rewrite then goes on under the other lock.
    bool failedOnFolder() const { return failedOnFolder_; }
    // Whether the failing call read the attributes of a file or removed one (as dropping an
    // ACL does): one refused (EACCES) only narrows what the new file allows.
    bool failedOnAttributes() const { return failedOnAttributes_; }
    // Whether the failing call was a removal or a look at a name (as removing a file this copy
    // made begins with): a file may be left behind then.
    bool failedCleaningUp() const { return failedCleaningUp_; }

    int open(const char* path, int flags, mode_t mode) override;
    ssize_t read(int fd, void* buffer, std::size_t size) override;
    ssize_t write(int fd, const void* buffer, std::size_t size) override;
    int fstat(int fd, struct stat* status) override;
    int stat(const char* path, struct stat* status) override;
    int lstat(const char* path, struct stat* status) override;
    int fcntl(int fd, int command, int argument) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    ssize_t flistxattr(int fd, char* names, std::size_t size) override;
    ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size) override;
    int fsetxattr(int fd, const char* name, const void* value, std::size_t size) override;
    int fremovexattr(int fd, const char* name) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;
    int renameNoReplace(const char* from, const char* to) override;
    int link(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int flock(int fd, int operation) override;

  private:
    bool failsNow(bool partOfOpen = false);
    bool failsInFolder(int fd);
    bool failsOnAttributes();

    int failingCall_;
    int error_;
    int count_ = 0;
    bool renamedFirst_ = false;
    bool lookingForDataFile_ = false;
    bool openedForWriting_ = false;
    bool failedLookingForDataFile_ = false;
    QSet<int> folderFds_;
    bool failedOnFolder_ = false;
    bool failedCleaningUp_ = false;
    bool failedOnAttributes_ = false;
};

} // namespace fixture
