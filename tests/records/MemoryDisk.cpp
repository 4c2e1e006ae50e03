/*
 * Plays a single folder of files in memory and works out what a power cut could leave of it. Names
 * map to shared inodes and open files hold the same inodes, so a renamed or removed file stays
 * usable through its descriptor. Beside the current state, each inode and the folder keep what was
 * last synced and the ordered changes since; fsync on a file or on "." makes its current state the
 * synced one. crashStates combines the changes still pending. System calls take effect first and
 * then go to record, which logs them and runs the observer.
 */
#include "MemoryDisk.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>

namespace fixture {

namespace {

// The unit in which unsynced writes reach the disk: after a power cut a page holds one of its
// versions as a whole.
constexpr std::size_t PageSize = 4096;
// Above any descriptor the kernel hands out, so that one of ours never reaches a real file.
constexpr int FirstFd = 1 << 24;

int failWith(int error) {
    errno = error;
    return -1;
}

// Rounds up: 0 bytes take 0 pages, 4096 take 1 and 4097 take 2.
std::size_t pagesIn(std::size_t length) {
    return (length + PageSize - 1) / PageSize;
}

// Page `page` of the bytes, zeros past their end.
std::string pageOf(const std::string& bytes, std::size_t page) {
    // The piece always has the full page size, so pieces can be joined one after another without
    // working out offsets.
    std::string piece(PageSize, '\0');
    const std::size_t from = page * PageSize;
    if (from < bytes.size())
        std::copy_n(bytes.begin() + from, std::min(PageSize, bytes.size() - from), piece.begin());
    return piece;
}

constexpr char AccessAclName[] = "system.posix_acl_access";

// An ACL entry as the kernel keeps it: tag, permissions, id, little-endian.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};
// The tags Linux uses in this attribute. Only User and Group entries need their id to be told
// apart.
enum : std::uint16_t {
    UserObj = 0x01,
    User = 0x02,
    GroupObj = 0x04,
    Group = 0x08,
    Mask = 0x10,
    Other = 0x20
};
// Four bytes of header come first, then eight for each entry: two of tag, two of permissions, four
// of id.
constexpr std::size_t AclHeader = 4;
constexpr std::size_t AclEntrySize = 8;

std::uint32_t littleEndian(const std::string& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    // Goes from the last byte to the first, so the last ends up highest: the bytes 10 00 (hex)
    // give 0 and then 0x10, the Mask tag. The caller must keep at + size within the bytes.
    for (std::size_t i = size; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void appendLittleEndian(std::string& bytes, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i, value >>= 8)
        bytes.push_back(static_cast<char>(value & 0xff));
}

std::vector<AclEntry> parseAcl(const std::string& bytes) {
    std::vector<AclEntry> entries;
    // The header is skipped unread, and a tail too short for an entry is ignored. 28 bytes give
    // three entries, at 4, 12 and 20; fewer than 12 bytes give none.
    for (std::size_t at = AclHeader; at + AclEntrySize <= bytes.size(); at += AclEntrySize)
        entries.push_back({static_cast<std::uint16_t>(littleEndian(bytes, at, 2)),
                           static_cast<std::uint16_t>(littleEndian(bytes, at + 2, 2)),
                           littleEndian(bytes, at + 4, 4)});
    return entries;
}

std::string aclBytes(const std::vector<AclEntry>& entries) {
    std::string bytes;
    // The header is the version number of the attribute's format.
    appendLittleEndian(bytes, 2, 4);
    for (const AclEntry& entry : entries) {
        appendLittleEndian(bytes, entry.tag, 2);
        appendLittleEndian(bytes, entry.permissions, 2);
        appendLittleEndian(bytes, entry.id, 4);
    }
    return bytes;
}

// Finds the first entry with the tag, so it suits the tags an ACL has at most once and not User or
// Group. The pointer leads into the vector and is good only until that vector changes size.
AclEntry* entryOf(std::vector<AclEntry>& entries, std::uint16_t tag) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [tag](const AclEntry& entry) { return entry.tag == tag; });
    return found != entries.end() ? &*found : nullptr;
}

// The entry whose permissions are the group's permission bits: the mask where there is one.
AclEntry* groupBitsEntry(std::vector<AclEntry>& entries) {
    AclEntry* mask = entryOf(entries, Mask);
    return mask ? mask : entryOf(entries, GroupObj);
}

// Copies `size` bytes of `value` to the caller's buffer as the attribute calls do: the size
// alone for a buffer of 0, ERANGE for one too small.
ssize_t handOut(const std::string& value, void* buffer, std::size_t size) {
    if (size == 0)
        return static_cast<ssize_t>(value.size());
    if (size < value.size())
        return failWith(ERANGE);
    std::memcpy(buffer, value.data(), value.size());
    return static_cast<ssize_t>(value.size());
}

} // namespace

// One file's content, permissions and attributes, apart from its name. It is shared by the current
// names, the names on disk, the pending name changes and the open files, and lives until the last
// of them lets go.
struct MemoryDisk::Inode {
    std::string bytes;
    mode_t permissions = 0644;
    // Extended attributes, the access ACL among them.
    std::map<std::string, std::string> attributes;
    // What the last fsync covered.
    std::string onDisk;
    // The writes since, in order; a truncation is a write of nothing at the new length.
    struct Change {
        std::size_t offset;
        std::string bytes;
        bool truncates;
    };
    std::vector<Change> changes;

    // A new inode counts as synced with the content it is given, so it has no changes to replay.
    explicit Inode(const std::string& content = {})
        : bytes(content)
        , onDisk(content) {}

    void truncate() {
        changes.push_back({0, {}, true});
        bytes.clear();
    }

    void write(std::size_t offset, const char* data, std::size_t size) {
        // The data is copied, as the caller may reuse its buffer before the changes are replayed.
        changes.push_back({offset, std::string(data, size), false});
        // A write beyond the end fills the gap with zeros, and one inside it keeps the bytes that
        // follow. Four bytes at offset 8 of a 10-byte file make it 12 long.
        if (bytes.size() < offset + size)
            bytes.resize(offset + size);
        std::copy_n(data, size, bytes.begin() + offset);
    }

    void sync() {
        onDisk = bytes;
        changes.clear();
    }

    // An empty result stands for no ACL, which chmod takes as having only permission bits to
    // change.
    std::vector<AclEntry> acl() const {
        const auto found = attributes.find(AccessAclName);
        return found != attributes.end() ? parseAcl(found->second) : std::vector<AclEntry>();
    }

    // As the kernel has it, the permission bits follow the ACL.
    void setAcl(std::vector<AclEntry> entries) {
        const auto bits = [&](std::uint16_t tag) -> mode_t {
            // Asking for Mask falls back to the owning group's entry where the ACL has no mask.
            const AclEntry* entry = tag == Mask ? groupBitsEntry(entries) : entryOf(entries, tag);
            return entry ? entry->permissions & 07 : 0;
        };
        // With owner 6, owning group 4, mask 6 and others 0 this gives 0660: the group digit shows
        // the mask, not the group's own 4.
        permissions = bits(UserObj) << 6 | bits(Mask) << 3 | bits(Other);
        attributes[AccessAclName] = aclBytes(entries);
    }

    // And the ACL's owner, mask and others entries follow the permission bits.
    void chmod(mode_t mode) {
        permissions = mode & 0777;
        std::vector<AclEntry> entries = acl();
        if (entries.empty())
            return;
        // Where there is a mask, only the mask takes the group digit; the owning group and the
        // named entries keep their permissions and are limited through it.
        for (const auto& [entry, bits] : {std::pair(entryOf(entries, UserObj), mode >> 6),
                                          std::pair(groupBitsEntry(entries), mode >> 3),
                                          std::pair(entryOf(entries, Other), mode)})
            if (entry)
                entry->permissions = bits & 07;
        attributes[AccessAclName] = aclBytes(entries);
    }

    // Every content a power cut could leave: each page at one of its versions, at one of the
    // lengths the file has had.
    std::set<std::string> possibleContents() const {
        // Replays the changes on a copy of the synced bytes, collecting the versions of each
        // touched page and each length on the way, then joins them in every combination. If "abc"
        // is synced, then truncated and "xy" written, the lengths are 3, 0 and 2 and page 0 has
        // three versions: "abc", zeros and "xy". That makes seven contents, among them "xy"
        // followed by a zero byte, and the empty file.
        std::map<std::size_t, std::set<std::string>> versions;
        std::set<std::size_t> lengths{onDisk.size()};
        std::string replayed = onDisk;
        for (const Change& change : changes) {
            std::size_t from = change.offset;
            std::size_t to = change.offset + change.bytes.size();
            if (change.truncates) {
                // A truncation touches every page the file had, so its range must be taken before
                // the replayed bytes are cleared.
                from = 0;
                to = replayed.size();
                replayed.clear();
            } else {
                replayed.resize(std::max(replayed.size(), to));
                std::copy(change.bytes.begin(), change.bytes.end(), replayed.begin() + from);
            }
            lengths.insert(replayed.size());
            for (std::size_t page = from / PageSize; page < pagesIn(to); ++page) {
                // The synced version stays possible for a page until fsync, however many writes
                // follow; the set drops repeats.
                versions[page].insert(pageOf(onDisk, page));
                versions[page].insert(pageOf(replayed, page));
            }
        }
        std::set<std::string> contents;
        for (const std::size_t length : lengths) {
            std::vector<std::string> partial{std::string()};
            for (std::size_t page = 0; page < pagesIn(length); ++page) {
                const auto found = versions.find(page);
                // A page that no change touched has just its synced form, which is zeros beyond
                // the synced end.
                const std::set<std::string> unchanged{pageOf(onDisk, page)};
                const std::set<std::string>& choices =
                    found != versions.end() ? found->second : unchanged;
                // Each round appends one page to every beginning found so far. The number
                // multiplies, so three pages with two versions each already give eight contents
                // for a single length.
                std::vector<std::string> longer;
                for (const std::string& start : partial)
                    for (const std::string& choice : choices)
                        longer.push_back(start + choice);
                partial = std::move(longer);
            }
            for (std::string& content : partial) {
                // Cuts the zero padding of the last page.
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
    // The given files count as safely on disk, names included, so right after a reset crashStates
    // holds just this one state. The observer is left in place.
    namesOnDisk_ = names_;
    nameChanges_.clear();
    openFiles_.clear();
    nextFd_ = FirstFd;
    calls_.clear();
    defaultAcl_.clear();
    hidesAttributes_ = false;
}

// The pointer leads to the live bytes, so later writes show through it. It is nullptr when there
// is no such name.
const std::string* MemoryDisk::find(const std::string& name) const {
    const auto found = names_.find(name);
    return found != names_.end() ? &found->second->bytes : nullptr;
}

void MemoryDisk::setPermissions(const std::string& name, mode_t permissions) {
    // The name must exist, since at() throws otherwise. An ACL set afterwards replaces these bits.
    names_.at(name)->permissions = permissions;
}

void MemoryDisk::setAttribute(const std::string& name, const std::string& attribute,
                              const std::string& value) {
    Inode& inode = *names_.at(name);
    // An ACL has to go through setAcl, or the permission bits would no longer agree with it.
    if (attribute == AccessAclName)
        inode.setAcl(parseAcl(value));
    else
        inode.attributes[attribute] = value;
}

void MemoryDisk::setDefaultAcl(const std::string& acl) {
    // Affects files created from now on; those already there keep their permissions. With no
    // default ACL, open falls back to the mode it is given.
    defaultAcl_ = acl;
}

MemoryDisk::Access MemoryDisk::access(const std::string& name) const {
    const Inode& inode = *names_.at(name);
    const mode_t bits = inode.permissions;
    // The permission bits serve as the answer for a file without an ACL; the entries below refine
    // it.
    Access access{{"owner", bits >> 6 & 07}, {"group", bits >> 3 & 07}, {"others", bits & 07}};
    std::vector<AclEntry> entries = inode.acl();
    const AclEntry* mask = entryOf(entries, Mask);
    // The mask limits the owning group and the named users and groups, but neither the owner nor
    // the others. A named user with 6 under a mask of 4 is allowed 4.
    const mode_t masked = mask ? mask->permissions & 07 : 07;
    for (const AclEntry& entry : entries) {
        const mode_t allowed = entry.permissions & masked;
        // Replaces the group digit of the permission bits, which shows the mask when there is one.
        if (entry.tag == GroupObj)
            access["group"] = allowed;
        else if (entry.tag == User)
            access["user " + std::to_string(entry.id)] = allowed;
        else if (entry.tag == Group)
            access["group " + std::to_string(entry.id)] = allowed;
    }
    return access;
}

std::string MemoryDisk::gainer(const Access& before, const Access& now) {
    // Anyone a file's ACL does not name is one of its others.
    const auto allowed = [](const Access& access, const std::string& who) {
        const auto found = access.find(who);
        return found != access.end() ? found->second : access.at("others");
    };
    // Names from both sides are needed: someone dropped from the ACL now gets what the others get,
    // and someone newly named had that before.
    std::set<std::string> everyone;
    for (const Access* access : {&before, &now})
        for (const auto& [who, permissions] : *access)
            everyone.insert(who);
    for (const std::string& who : everyone)
        if ((allowed(now, who) & ~allowed(before, who)) != 0)
            return who + " " + std::to_string(allowed(before, who)) + " -> " +
                   std::to_string(allowed(now, who));
    return {};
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

// Assumes that name changes reach the disk in the order they were made, while file contents get
// there independently of them. So it takes the synced names with the first 0, 1, 2 and more
// changes applied, and for each step every combination of what the files could hold. Creating "a"
// and renaming it to "b" gives three sets of names: neither, "a" alone, "b" alone.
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
        // Checked after the states are added, so the round with all changes applied is included.
        if (applied == nameChanges_.size())
            return states;
        const NameChange& change = nameChanges_[applied];
        // An empty from marks a creation and an empty to a removal; a rename has both and so
        // happens in one step.
        if (!change.from.empty())
            names.erase(change.from);
        if (!change.to.empty())
            names[change.to] = change.inode;
    }
}

int MemoryDisk::open(const char* path, int flags, mode_t mode) {
    const std::string name = path;
    // The work sits in a lambda so that its early returns still lead to the record call below.
    const auto opened = [&]() -> int {
        const bool reads = (flags & O_ACCMODE) != O_WRONLY;
        const bool writes = (flags & O_ACCMODE) != O_RDONLY;
        if (name == ".") {
            if (writes)
                return failWith(EISDIR);
            // A null inode marks the folder itself, which the other calls test for.
            openFiles_.emplace(nextFd_, OpenFile{name, nullptr, reads, writes});
            return nextFd_++;
        }
        // There are no subfolders, so a path with a slash leads nowhere.
        if (name.empty() || name.find('/') != std::string::npos)
            return failWith(ENOENT);
        auto found = names_.find(name);
        if ((flags & O_DIRECTORY) != 0)
            return failWith(found == names_.end() ? ENOENT : ENOTDIR);
        if (found == names_.end()) {
            if ((flags & O_CREAT) == 0)
                return failWith(ENOENT);
            found = names_.emplace(name, std::make_shared<Inode>()).first;
            Inode& made = *found->second;
            if (defaultAcl_.empty()) {
                // Acts as a umask of 022: a file asked for with 0666 gets 0644.
                made.permissions = mode & 0777 & ~mode_t(022);
            } else {
                // The default ACL narrowed by the bits asked for, the mask standing for the group.
                std::vector<AclEntry> entries = parseAcl(defaultAcl_);
                for (const auto& [entry, bits] : {std::pair(entryOf(entries, UserObj), mode >> 6),
                                                  std::pair(groupBitsEntry(entries), mode >> 3),
                                                  std::pair(entryOf(entries, Other), mode)})
                    if (entry)
                        entry->permissions &= bits & 07;
                made.setAcl(entries);
            }
            // The new name is only pending until the folder is synced; syncing the file does not
            // make it durable.
            nameChanges_.push_back({{}, name, found->second});
        } else if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
            return failWith(EEXIST);
        } else if ((flags & O_TRUNC) != 0 && writes) {
            found->second->truncate();
        }
        openFiles_.emplace(nextFd_, OpenFile{name, found->second, reads, writes});
        // Numbers go up and are not reused before a reset, so a closed descriptor is answered with
        // EBADF instead of reaching another file.
        return nextFd_++;
    }();
    record("open", name);
    return opened;
}

ssize_t MemoryDisk::read(int fd, void* buffer, std::size_t size) {
    // Reading goes on from this descriptor's own offset, and a count of 0 means the end of the
    // file.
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
        // The inode cannot be null here, because open refuses the folder for writing. The whole
        // size is always taken, so there are no short writes.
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
    // Only the descriptor is checked; the command has no effect and is answered with 0.
    const int result = openFile(fd) ? 0 : failWith(EBADF);
    record("fcntl", nameOf(fd));
    return result;
}

int MemoryDisk::fchmod(int fd, mode_t mode) {
    OpenFile* file = openFile(fd);
    const int result = file && file->inode ? 0 : failWith(EBADF);
    if (result == 0)
        file->inode->chmod(mode);
    record("fchmod", nameOf(fd));
    return result;
}

// Every file has the one group.
int MemoryDisk::fchown(int fd, uid_t, gid_t) {
    const int result = openFile(fd) ? 0 : failWith(EBADF);
    record("fchown", nameOf(fd));
    return result;
}

ssize_t MemoryDisk::flistxattr(int fd, char* names, std::size_t size) {
    const OpenFile* file = openFile(fd);
    ssize_t result;
    if (!file || !file->inode) {
        result = failWith(file ? ENOTSUP : EBADF);
    } else if (hidesAttributes_) {
        result = failWith(ENOTSUP);
    } else {
        std::string list;
        // Each name is followed by a zero byte, the form in which flistxattr returns its list.
        for (const auto& [name, value] : file->inode->attributes)
            list += name + '\0';
        result = handOut(list, names, size);
    }
    record("flistxattr", nameOf(fd));
    return result;
}

ssize_t MemoryDisk::fgetxattr(int fd, const char* name, void* value, std::size_t size) {
    const OpenFile* file = openFile(fd);
    ssize_t result;
    if (!file || !file->inode) {
        result = failWith(file ? ENOTSUP : EBADF);
    } else {
        const auto found = file->inode->attributes.find(name);
        // Hidden attributes look absent here, while listing, setting and removing them report
        // ENOTSUP.
        result = hidesAttributes_ || found == file->inode->attributes.end()
                     ? failWith(ENODATA)
                     : handOut(found->second, value, size);
    }
    record("fgetxattr", nameOf(fd));
    return result;
}

int MemoryDisk::fsetxattr(int fd, const char* name, const void* value, std::size_t size) {
    OpenFile* file = openFile(fd);
    int result = 0;
    if (!file || !file->inode) {
        result = failWith(file ? ENOTSUP : EBADF);
    } else if (hidesAttributes_) {
        result = failWith(ENOTSUP);
    } else {
        const std::string bytes(static_cast<const char*>(value), size);
        if (std::string(name) == AccessAclName)
            file->inode->setAcl(parseAcl(bytes));
        else
            file->inode->attributes[name] = bytes;
    }
    record("fsetxattr", nameOf(fd));
    return result;
}

// The permission bits stay as the ACL had them.
int MemoryDisk::fremovexattr(int fd, const char* name) {
    OpenFile* file = openFile(fd);
    int result = 0;
    if (!file || !file->inode)
        result = failWith(file ? ENOTSUP : EBADF);
    else if (hidesAttributes_)
        result = failWith(ENOTSUP);
    else if (file->inode->attributes.erase(name) == 0)
        result = failWith(ENODATA);
    record("fremovexattr", nameOf(fd));
    return result;
}

int MemoryDisk::fsync(int fd) {
    OpenFile* file = openFile(fd);
    int result = 0;
    if (!file) {
        result = failWith(EBADF);
    } else if (file->inode) {
        // Covers the content alone. The file's name becomes durable only by the other branch,
        // through a descriptor of the folder.
        file->inode->sync();
    } else {
        namesOnDisk_ = names_;
        nameChanges_.clear();
    }
    record("fsync", nameOf(fd));
    return result;
}

int MemoryDisk::close(int fd) {
    // Taken before the entry is erased, after which only the number would be left to record.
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
        // Holds the inode while its old entry is erased. A file already named to loses that name,
        // but its inode lives on where the synced names or an open descriptor still refer to it.
        const std::shared_ptr<Inode> inode = found->second;
        names_.erase(found);
        names_[to] = inode;
        // One change covers both names, so no crash state shows the file under both or under
        // neither.
        nameChanges_.push_back({from, to, inode});
    }
    record("rename", std::string(from) + ' ' + to);
    return result;
}

int MemoryDisk::renameNoReplace(const char* from, const char* to) {
    // Either path records exactly one call, and under the name "rename", so the log does not tell
    // the two kinds apart.
    if (names_.count(to) == 0)
        return rename(from, to);
    record("rename", std::string(from) + ' ' + to);
    return failWith(EEXIST);
}

// This folder has no hard links.
int MemoryDisk::link(const char* from, const char* to) {
    record("link", std::string(from) + ' ' + to);
    // Linux gives EPERM on file systems that do not support hard links.
    return failWith(EPERM);
}

int MemoryDisk::unlink(const char* path) {
    const auto found = names_.find(path);
    int result = 0;
    if (found == names_.end()) {
        result = failWith(ENOENT);
    } else {
        // Noted before the erase, which ends the iterator it reads from.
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
    // The address serves as the inode number, so two looks at the same live file agree and
    // different files differ. The folder gets 0.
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
    // The name is the one used at open, even if the file has been renamed since. An unknown
    // descriptor appears as its number.
    return found != openFiles_.end() ? found->second.name : std::to_string(fd);
}

void MemoryDisk::record(const char* call, std::string name) {
    // Saved first and restored last, because the log and the observer may change errno and the
    // caller has yet to read it. The observer runs after the call's effect, so it can look at the
    // state the call left.
    const int error = errno;
    calls_.push_back({call, std::move(name)});
    if (observer_)
        observer_();
    errno = error;
}

} // namespace fixture
