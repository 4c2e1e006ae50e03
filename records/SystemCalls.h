#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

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
    virtual int fcntl(int fd, int command, int argument);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int flock(int fd, int operation);
};

// The calls in use: the real ones unless others were installed.
SystemCalls& systemCalls();

// Makes `calls` the instance every later file operation uses; nullptr restores the real calls.
// The caller keeps ownership and must uninstall it before destroying it.
void installSystemCalls(SystemCalls* calls);

} // namespace records
