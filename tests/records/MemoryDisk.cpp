#include "MemoryDisk.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>

namespace fixture {

namespace {

constexpr std::size_t PageSize = 4096;
// Above any descriptor the kernel hands out, so that one of ours never reaches a real file.
constexpr int FirstFd = 1 << 24;

int failWith(int error) {
    errno = error;
    return -1;
}

std::size_t pagesIn(std::size_t length) {
    return (length + PageSize - 1) / PageSize;
}

// Page `page` of the bytes, zeros past their end.
std::string pageOf(const std::string& bytes, std::size_t page) {
    std::string piece(PageSize, '\0');
    const std::size_t from = page * PageSize;
    if (from < bytes.size())
        std::copy_n(bytes.begin() + from, std::min(PageSize, bytes.size() - from), piece.begin());
    return piece;
}

} // namespace

struct MemoryDisk::Inode {
    std::string bytes;
    mode_t permissions = 0644;
    // What the last fsync covered.
    std::string onDisk;
    // The writes since, in order; a truncation is a write of nothing at the new length.
    struct Change {
        std::size_t offset;
        std::string bytes;
        bool truncates;
    };
    std::vector<Change> changes;

    explicit Inode(const std::string& content = {})
        : bytes(content)
        , onDisk(content) {}

    void truncate() {
        changes.push_back({0, {}, true});
        bytes.clear();
    }

    void write(std::size_t offset, const char* data, std::size_t size) {
        changes.push_back({offset, std::string(data, size), false});
        if (bytes.size() < offset + size)
            bytes.resize(offset + size);
        std::copy_n(data, size, bytes.begin() + offset);
    }

    void sync() {
        onDisk = bytes;
        changes.clear();
    }

    // Every content a power cut could leave: each page at one of its versions, at one of the
    // lengths the file has had.
    std::set<std::string> possibleContents() const {
        std::map<std::size_t, std::set<std::string>> versions;
        std::set<std::size_t> lengths{onDisk.size()};
        std::string replayed = onDisk;
        for (const Change& change : changes) {
            std::size_t from = change.offset;
            std::size_t to = change.offset + change.bytes.size();
            if (change.truncates) {
                from = 0;
                to = replayed.size();
                replayed.clear();
            } else {
                replayed.resize(std::max(replayed.size(), to));
                std::copy(change.bytes.begin(), change.bytes.end(), replayed.begin() + from);
            }
            lengths.insert(replayed.size());
            for (std::size_t page = from / PageSize; page < pagesIn(to); ++page) {
                versions[page].insert(pageOf(onDisk, page));
                versions[page].insert(pageOf(replayed, page));
            }
        }
        std::set<std::string> contents;
        for (const std::size_t length : lengths) {
            std::vector<std::string> partial{std::string()};
            for (std::size_t page = 0; page < pagesIn(length); ++page) {
                const auto found = versions.find(page);
                const std::set<std::string> unchanged{pageOf(onDisk, page)};
                const std::set<std::string>& choices =
                    found != versions.end() ? found->second : unchanged;
                std::vector<std::string> longer;
                for (const std::string& start : partial)
                    for (const std::string& choice : choices)
                        longer.push_back(start + choice);
                partial = std::move(longer);
            }
            for (std::string& content : partial) {
                content.resize(length);
                contents.insert(std::move(content));
            }
        }
        return contents;
    }
};

MemoryDisk::MemoryDisk()
    : nextFd_(FirstFd) {}

void MemoryDisk::reset(const Files& files) {
    names_.clear();
    for (const auto& [name, bytes] : files)
        names_[name] = std::make_shared<Inode>(bytes);
    namesOnDisk_ = names_;
    nameChanges_.clear();
    openFiles_.clear();
    nextFd_ = FirstFd;
    calls_.clear();
}

const std::string* MemoryDisk::find(const std::string& name) const {
    const auto found = names_.find(name);
    return found != names_.end() ? &found->second->bytes : nullptr;
}

void MemoryDisk::setPermissions(const std::string& name, mode_t permissions) {
    names_.at(name)->permissions = permissions;
}

std::map<std::string, mode_t> MemoryDisk::permissions() const {
    std::map<std::string, mode_t> permissions;
    for (const auto& [name, inode] : names_)
        permissions[name] = inode->permissions;
    return permissions;
}

MemoryDisk::Files MemoryDisk::files() const {
    Files files;
    for (const auto& [name, inode] : names_)
        files[name] = inode->bytes;
    return files;
}

std::set<MemoryDisk::Files> MemoryDisk::crashStates() const {
    std::set<Files> states;
    Names names = namesOnDisk_;
    for (std::size_t applied = 0;; ++applied) {
        std::vector<Files> partial{Files()};
        for (const auto& [name, inode] : names) {
            std::vector<Files> more;
            for (const std::string& content : inode->possibleContents())
                for (Files files : partial) {
                    files[name] = content;
                    more.push_back(std::move(files));
                }
            partial = std::move(more);
        }
        states.insert(partial.begin(), partial.end());
        if (applied == nameChanges_.size())
            return states;
        const NameChange& change = nameChanges_[applied];
        if (!change.from.empty())
            names.erase(change.from);
        if (!change.to.empty())
            names[change.to] = change.inode;
    }
}

int MemoryDisk::open(const char* path, int flags, mode_t mode) {
    const std::string name = path;
    const auto opened = [&]() -> int {
        const bool reads = (flags & O_ACCMODE) != O_WRONLY;
        const bool writes = (flags & O_ACCMODE) != O_RDONLY;
        if (name == ".") {
            if (writes)
                return failWith(EISDIR);
            openFiles_.emplace(nextFd_, OpenFile{name, nullptr, reads, writes});
            return nextFd_++;
        }
        if (name.empty() || name.find('/') != std::string::npos)
            return failWith(ENOENT);
        auto found = names_.find(name);
        if ((flags & O_DIRECTORY) != 0)
            return failWith(found == names_.end() ? ENOENT : ENOTDIR);
        if (found == names_.end()) {
            if ((flags & O_CREAT) == 0)
                return failWith(ENOENT);
            found = names_.emplace(name, std::make_shared<Inode>()).first;
            found->second->permissions = mode & 0777 & ~mode_t(022);
            nameChanges_.push_back({{}, name, found->second});
        } else if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
            return failWith(EEXIST);
        } else if ((flags & O_TRUNC) != 0 && writes) {
            found->second->truncate();
        }
        openFiles_.emplace(nextFd_, OpenFile{name, found->second, reads, writes});
        return nextFd_++;
    }();
    record("open", name);
    return opened;
}

ssize_t MemoryDisk::read(int fd, void* buffer, std::size_t size) {
    OpenFile* file = openFile(fd);
    ssize_t count;
    if (!file || !file->reads) {
        count = failWith(EBADF);
    } else if (!file->inode) {
        count = failWith(EISDIR);
    } else {
        const std::string& bytes = file->inode->bytes;
        const std::size_t available = bytes.size() - std::min(file->offset, bytes.size());
        const std::size_t taken = std::min(size, available);
        std::memcpy(buffer, bytes.data() + file->offset, taken);
        file->offset += taken;
        count = static_cast<ssize_t>(taken);
    }
    record("read", nameOf(fd));
    return count;
}

ssize_t MemoryDisk::write(int fd, const void* buffer, std::size_t size) {
    OpenFile* file = openFile(fd);
    ssize_t count;
    if (!file || !file->writes) {
        count = failWith(EBADF);
    } else {
        file->inode->write(file->offset, static_cast<const char*>(buffer), size);
        file->offset += size;
        count = static_cast<ssize_t>(size);
    }
    record("write", nameOf(fd));
    return count;
}

int MemoryDisk::fstat(int fd, struct stat* status) {
    const OpenFile* file = openFile(fd);
    const int result = file ? describe(file->inode.get(), status) : failWith(EBADF);
    record("fstat", nameOf(fd));
    return result;
}

int MemoryDisk::stat(const char* path, struct stat* status) {
    const std::string name = path;
    const auto found = names_.find(name);
    int result;
    if (name == ".")
        result = describe(nullptr, status);
    else if (found == names_.end())
        result = failWith(ENOENT);
    else
        result = describe(found->second.get(), status);
    record("stat", name);
    return result;
}

// There are no symbolic links here.
int MemoryDisk::lstat(const char* path, struct stat* status) {
    return stat(path, status);
}

int MemoryDisk::fcntl(int fd, int, int) {
    const int result = openFile(fd) ? 0 : failWith(EBADF);
    record("fcntl", nameOf(fd));
    return result;
}

int MemoryDisk::fchmod(int fd, mode_t mode) {
    OpenFile* file = openFile(fd);
    const int result = file && file->inode ? 0 : failWith(EBADF);
    if (result == 0)
        file->inode->permissions = mode & 0777;
    record("fchmod", nameOf(fd));
    return result;
}

// Every file has the one group.
int MemoryDisk::fchown(int fd, uid_t, gid_t) {
    const int result = openFile(fd) ? 0 : failWith(EBADF);
    record("fchown", nameOf(fd));
    return result;
}

// Nor are there extended attributes.
ssize_t MemoryDisk::flistxattr(int fd, char*, std::size_t) {
    const int result = openFile(fd) ? 0 : failWith(EBADF);
    record("flistxattr", nameOf(fd));
    return result;
}

ssize_t MemoryDisk::fgetxattr(int fd, const char*, void*, std::size_t) {
    const int result = failWith(openFile(fd) ? ENODATA : EBADF);
    record("fgetxattr", nameOf(fd));
    return result;
}

int MemoryDisk::fsetxattr(int fd, const char*, const void*, std::size_t) {
    const int result = failWith(openFile(fd) ? ENOTSUP : EBADF);
    record("fsetxattr", nameOf(fd));
    return result;
}

int MemoryDisk::fsync(int fd) {
    OpenFile* file = openFile(fd);
    int result = 0;
    if (!file) {
        result = failWith(EBADF);
    } else if (file->inode) {
        file->inode->sync();
    } else {
        namesOnDisk_ = names_;
        nameChanges_.clear();
    }
    record("fsync", nameOf(fd));
    return result;
}

int MemoryDisk::close(int fd) {
    const std::string name = nameOf(fd);
    const int result = openFiles_.erase(fd) ? 0 : failWith(EBADF);
    record("close", name);
    return result;
}

// No other process sees this folder, so every lock is free.
int MemoryDisk::flock(int fd, int) {
    const int result = openFile(fd) ? 0 : failWith(EBADF);
    record("flock", nameOf(fd));
    return result;
}

int MemoryDisk::rename(const char* from, const char* to) {
    const auto found = names_.find(from);
    int result = 0;
    if (found == names_.end()) {
        result = failWith(ENOENT);
    } else if (found->first != to) {
        const std::shared_ptr<Inode> inode = found->second;
        names_.erase(found);
        names_[to] = inode;
        nameChanges_.push_back({from, to, inode});
    }
    record("rename", std::string(from) + ' ' + to);
    return result;
}

int MemoryDisk::renameNoReplace(const char* from, const char* to) {
    if (names_.count(to) == 0)
        return rename(from, to);
    record("rename", std::string(from) + ' ' + to);
    return failWith(EEXIST);
}

// This folder has no hard links.
int MemoryDisk::link(const char* from, const char* to) {
    record("link", std::string(from) + ' ' + to);
    return failWith(EPERM);
}

int MemoryDisk::unlink(const char* path) {
    const auto found = names_.find(path);
    int result = 0;
    if (found == names_.end()) {
        result = failWith(ENOENT);
    } else {
        nameChanges_.push_back({path, {}, found->second});
        names_.erase(found);
    }
    record("unlink", path);
    return result;
}

// A regular file, or the folder for nullptr.
int MemoryDisk::describe(const Inode* inode, struct stat* status) {
    *status = {};
    status->st_mode = inode ? S_IFREG | inode->permissions : S_IFDIR | 0755;
    status->st_nlink = 1;
    status->st_ino = static_cast<ino_t>(reinterpret_cast<std::uintptr_t>(inode));
    status->st_size = inode ? static_cast<off_t>(inode->bytes.size()) : 0;
    return 0;
}

MemoryDisk::OpenFile* MemoryDisk::openFile(int fd) {
    const auto found = openFiles_.find(fd);
    return found != openFiles_.end() ? &found->second : nullptr;
}

std::string MemoryDisk::nameOf(int fd) const {
    const auto found = openFiles_.find(fd);
    return found != openFiles_.end() ? found->second.name : std::to_string(fd);
}

void MemoryDisk::record(const char* call, std::string name) {
    const int error = errno;
    calls_.push_back({call, std::move(name)});
    if (observer_)
        observer_();
    errno = error;
}

} // namespace fixture
