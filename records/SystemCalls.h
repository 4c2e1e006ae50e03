#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace records {

// The POSIX calls behind the text files. Every file operation goes through the one installed
// instance, so that a test can make any single call fail with the errno it chooses.
class SystemCalls {
  public:
    virtual ~SystemCalls() = default;

    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* buffer, std::size_t size);
    virtual ssize_t write(int fd, const void* buffer, std::size_t size);
    virtual int fstat(int fd, struct stat* status);
    virtual int stat(const char* path, struct stat* status);
    virtual int lstat(const char* path, struct stat* status);
    virtual ssize_t readlink(const char* path, char* buffer, std::size_t size);
    virtual int fcntl(int fd, int command, int argument);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    virtual ssize_t flistxattr(int fd, char* names, std::size_t size);
    virtual ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size);
    virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size);
    virtual int fremovexattr(int fd, const char* name);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    // A rename that fails with EEXIST where `to` is taken (renameat2's RENAME_NOREPLACE).
    virtual int renameNoReplace(const char* from, const char* to);
    virtual int link(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int flock(int fd, int operation);
};

// The calls in use: the real ones unless others were installed.
SystemCalls& systemCalls();

// Makes `calls` the instance every later file operation uses; nullptr restores the real calls.
// The caller keeps ownership and must uninstall it before destroying it.
void installSystemCalls(SystemCalls* calls);

// Closes a descriptor on the way out unless it was handed on.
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

} // namespace records
