/*
 * Each method forwards its arguments to the C function of the same name, or to renameat2 for
 * renameNoReplace, and returns the result with errno untouched. Nothing is retried or translated
 * here: callers such as TextFile handle EINTR, short transfers and error codes. They reach these
 * methods through systemCalls(), which follows one shared pointer.
 */
#include "records/SystemCalls.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace records {

int SystemCalls::open(const char* path, int flags, mode_t mode) {
    // The leading :: picks the global function; without it the name would find this method again.
    // The mode matters only when the flags can create a file.
    return ::open(path, flags, mode);
}

ssize_t SystemCalls::read(int fd, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}

ssize_t SystemCalls::write(int fd, const void* buffer, std::size_t size) {
    return ::write(fd, buffer, size);
}

int SystemCalls::fstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}

int SystemCalls::stat(const char* path, struct stat* status) {
    return ::stat(path, status);
}

int SystemCalls::lstat(const char* path, struct stat* status) {
    return ::lstat(path, status);
}

ssize_t SystemCalls::readlink(const char* path, char* buffer, std::size_t size) {
    return ::readlink(path, buffer, size);
}

int SystemCalls::fcntl(int fd, int command, int argument) {
    // Only commands taking an int, or ignoring the argument, fit this signature. checkRegular
    // passes F_SETFL with 0 to clear O_NONBLOCK.
    return ::fcntl(fd, command, argument);
}

int SystemCalls::fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int SystemCalls::fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}

ssize_t SystemCalls::flistxattr(int fd, char* names, std::size_t size) {
    return ::flistxattr(fd, names, size);
}

ssize_t SystemCalls::fgetxattr(int fd, const char* name, void* value, std::size_t size) {
    return ::fgetxattr(fd, name, value, size);
}

int SystemCalls::fsetxattr(int fd, const char* name, const void* value, std::size_t size) {
    // Flags of 0 create the attribute or replace an existing one.
    return ::fsetxattr(fd, name, value, size, 0);
}

int SystemCalls::fremovexattr(int fd, const char* name) {
    return ::fremovexattr(fd, name);
}

int SystemCalls::fsync(int fd) {
    return ::fsync(fd);
}

int SystemCalls::close(int fd) {
    return ::close(fd);
}

int SystemCalls::rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int SystemCalls::renameNoReplace(const char* from, const char* to) {
    // AT_FDCWD resolves relative names against the current directory, as rename does.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int SystemCalls::link(const char* from, const char* to) {
    return ::link(from, to);
}

int SystemCalls::unlink(const char* path) {
    return ::unlink(path);
}

int SystemCalls::flock(int fd, int operation) {
    return ::flock(fd, operation);
}

namespace {

SystemCalls realCalls;
// Never null: installSystemCalls turns nullptr into &realCalls, so systemCalls() dereferences it
// unchecked.
SystemCalls* installed = &realCalls;

} // namespace

SystemCalls& systemCalls() {
    return *installed;
}

void installSystemCalls(SystemCalls* calls) {
    installed = calls ? calls : &realCalls;
}

} // namespace records
