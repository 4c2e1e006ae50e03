#include "records/Rewrite.h"

#include "core/Errors.h"
#include "records/FileErrors.h"
#include "records/SystemCalls.h"
#include "records/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace records {

namespace {

constexpr auto Patience = std::chrono::seconds(2);
constexpr auto Pause = std::chrono::milliseconds(5);
// A temporary file written to this recently may be another copy's rewrite in progress; as long
// as a rewrite waits for the lock.
constexpr auto TemporaryInUseFor = std::chrono::seconds(2);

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

// Whether the name still leads to the file `file` describes: another copy may have replaced it.
// Fails with the file error when the name leads nowhere.
bool leadsTo(const char* name, const struct stat& file) {
    struct stat named {};
    if (systemCalls().stat(name, &named) != 0)
        throw fileError(QFile::decodeName(name), errno);
    return named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

// Makes a rename in the folder durable. The new file is in place by then, so a failure here
// is not reported: the change the player asked for has happened.
void syncFolderOf(const QString& name) {
    SystemCalls& calls = systemCalls();
    const QByteArray folder = QFile::encodeName(QFileInfo(name).path());
    const Descriptor fd(calls.open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd.get() >= 0)
        calls.fsync(fd.get());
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

Place Place::here(const RewrittenFile& file) {
    return {QStringLiteral("."), QString::fromLatin1(file.name),
            QString::fromLatin1(file.temporaryName)};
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

// A file this copy has just created: removed again unless the operation completes, and unless
// another copy's has taken its name meanwhile. A temporary file left behind would make the next
// rewrite wait to see whether another copy is writing it; a part of a data file would be taken
// by every reader. Taking the file's name and status makes no call, so that nothing can fail
// between the creation and the guard.
class Created {
  public:
    explicit Created(const TextFile& file)
        : name_(QFile::encodeName(file.name()))
        , made_(file.status()) {}
    ~Created() {
        try {
            if (!complete_ && leadsTo(name_.constData(), made_))
                systemCalls().unlink(name_.constData());
        } catch (const core::InOutError&) {
        }
    }
    Created(const Created&) = delete;
    Created& operator=(const Created&) = delete;

    void complete() { complete_ = true; }

  private:
    QByteArray name_;
    struct stat made_;
    bool complete_ = false;
};

namespace {

// Where the lock does not reach (two computers on one network folder), another copy may have
// replaced the data file, or taken the temporary name, meanwhile: its work is not overwritten.
void requireNamed(const TextFile& file) {
    if (!leadsTo(QFile::encodeName(file.name()).constData(), file.status()))
        throw core::InOutError::withCode(core::SharingViolation);
}

// The end of every rewrite: the temporary file, complete and on disk, takes the data file's
// place in one step, so that there is never a moment without a data file.
void replaceDataFile(TextFile& data, TextFile& temporary) {
    requireNamed(data);
    data.close();
    data.checkErasable();
    temporary.sync();
    requireNamed(temporary);
    temporary.close();
    renameReplacing(temporary.name(), data.name());
}

// A rewrite's temporary file is made for the player alone (dropInheritedAcl), and gets the
// access of the file it replaces before it is written (keepWhatFileHas): at no moment can anyone
// open it who could not open the data file, and keep it open for the records to come.
constexpr mode_t OwnerOnly = 0600;

// The access ACL: its entries, the owner's, the group's and the others' with them, give the
// permission bits as well.
constexpr char AccessAclName[] = "system.posix_acl_access";

// Given to each file by the file system or its security policy (a label), never copied as
// attributes; the access ACL is copied on its own.
bool belongsToFileSystem(std::string_view name) {
    return name.starts_with("system.") || name.starts_with("security.");
}

// Whether a call on attributes failed only because the file system has none of that kind.
bool unsupported(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

// Whether a call on attributes was not let through: none of that kind through this mount, or
// the mount (bindfs --xattr-ro) or a security policy refused it.
bool refused(int error) {
    return unsupported(error) || error == EACCES || error == EPERM;
}

[[noreturn]] void failOn(const TextFile& file, int error) {
    throw fileError(file.name(), error);
}

// A store that the mount will not take as it must be (an owner or permission bits it refuses):
// the data file stays as it was. Not "File access denied": the player may write the file.
[[noreturn]] void failRefusedByMount() {
    throw core::InOutError::withCode(EOPNOTSUPP);
}

// The names of the open file's extended attributes, each ended by a zero byte; nullopt where
// they cannot be read (none through this mount, or the list refused).
std::optional<QByteArray> attributeNames(const TextFile& file) {
    const int fd = file.descriptor();
    for (;;) {
        const ssize_t size = systemCalls().flistxattr(fd, nullptr, 0);
        if (size == 0)
            return QByteArray();
        if (size > 0) {
            QByteArray names(size, Qt::Uninitialized);
            const ssize_t listed = systemCalls().flistxattr(fd, names.data(), names.size());
            if (listed >= 0)
                return names.first(listed);
            // The list grew meanwhile.
            if (errno == ERANGE)
                continue;
        }
        if (refused(errno))
            return std::nullopt;
        failOn(file, errno);
    }
}

// The attribute's value; nullopt when it is gone meanwhile or cannot be read.
std::optional<QByteArray> attribute(const TextFile& file, const char* name) {
    const int fd = file.descriptor();
    for (;;) {
        const ssize_t size = systemCalls().fgetxattr(fd, name, nullptr, 0);
        if (size < 0 && (errno == ENODATA || refused(errno)))
            return std::nullopt;
        if (size < 0)
            failOn(file, errno);
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t read = systemCalls().fgetxattr(fd, name, value.data(), value.size());
        if (read >= 0)
            return value.first(read);
        if (errno == ENODATA || refused(errno))
            return std::nullopt;
        if (errno != ERANGE)
            failOn(file, errno);
    }
}

// Gives the open file the attribute; false where the file system or the mount does not take it.
bool setAttribute(const TextFile& file, const char* name, const QByteArray& value) {
    if (systemCalls().fsetxattr(file.descriptor(), name, value.constData(), value.size()) == 0)
        return true;
    if (refused(errno))
        return false;
    failOn(file, errno);
}

// An access ACL as the kernel keeps it: a 4-byte version, then entries of a 2-byte tag, 2-byte
// permissions and a 4-byte id.
class AccessAcl {
  public:
    static constexpr quint16 OwningGroup = 0x04;
    static constexpr quint16 Mask = 0x10;
    static constexpr quint16 Others = 0x20;

    explicit AccessAcl(QByteArray bytes)
        : bytes_(std::move(bytes)) {}

    const QByteArray& bytes() const { return bytes_; }

    // The permissions of the entry with the tag; all where there is none (a mask).
    mode_t permissions(quint16 tag) const {
        for (qsizetype at = Header; at + Entry <= bytes_.size(); at += Entry)
            if (qFromLittleEndian<quint16>(bytes_.constData() + at) == tag)
                return qFromLittleEndian<quint16>(bytes_.constData() + at + 2) & 07;
        return 07;
    }

    void setPermissions(quint16 tag, mode_t permissions) {
        for (qsizetype at = Header; at + Entry <= bytes_.size(); at += Entry)
            if (qFromLittleEndian<quint16>(bytes_.constData() + at) == tag)
                qToLittleEndian<quint16>(permissions, bytes_.data() + at + 2);
    }

  private:
    static constexpr qsizetype Header = 4;
    static constexpr qsizetype Entry = 8;

    QByteArray bytes_;
};

// Takes from the new temporary file the access ACL that a default ACL of the folder gave it:
// the permission bits set later would raise its mask, and so give its users the records. False
// where it may have one that cannot be removed (bindfs --xattr-ro) or seen.
bool dropInheritedAcl(const TextFile& temporary) {
    const int fd = temporary.descriptor();
    if (systemCalls().fremovexattr(fd, AccessAclName) == 0 || errno == ENODATA)
        return true;
    if (!refused(errno))
        failOn(temporary, errno);
    const std::optional<QByteArray> names = attributeNames(temporary);
    return names && !names->split('\0').contains(AccessAclName);
}

// Gives the temporary file the data file's group, and when root stores it, its owner as well (as
// sed -i does), so that the player is not locked out of their own records. False where the
// player may not give the group (is no member of it): the temporary file then keeps the
// player's group.
bool keepOwnerAndGroup(const TextFile& data, const TextFile& temporary) {
    const struct stat& old = data.status();
    const struct stat& made = temporary.status();
    const bool ownerToKeep = ::geteuid() == 0 && made.st_uid != old.st_uid;
    if (made.st_gid == old.st_gid && !ownerToKeep)
        return true;
    const uid_t owner = ownerToKeep ? old.st_uid : static_cast<uid_t>(-1);
    if (systemCalls().fchown(temporary.descriptor(), owner, old.st_gid) == 0)
        return true;
    // EINVAL: an id this user namespace has none for.
    if (errno != EPERM && errno != EINVAL)
        failOn(temporary, errno);
    if (ownerToKeep)
        failRefusedByMount();
    return false;
}

// What the mount tells of the data file's access ACL.
struct DataAcl {
    bool known = true; // false where its attributes are hidden or refused
    std::optional<AccessAcl> acl;
};

DataAcl dataAcl(const TextFile& data, const std::optional<QByteArray>& names) {
    if (!names)
        return {false, std::nullopt};
    if (!names->split('\0').contains(AccessAclName))
        return {};
    const std::optional<QByteArray> bytes = attribute(data, AccessAclName);
    if (!bytes)
        return {false, std::nullopt};
    return {true, AccessAcl(*bytes)};
}

// Copies the data file's extended attributes but the ACL to the temporary file, leaving out
// those the file system or the mount does not take: none of them gives anyone access.
void copyAttributes(const TextFile& data, const TextFile& temporary, const QByteArray& names) {
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty() || belongsToFileSystem(name.toStdString()))
            continue;
        if (const std::optional<QByteArray> value = attribute(data, name.constData()))
            setAttribute(temporary, name.constData(), *value);
    }
}

// Last of all, as with an ACL they are its mask: set before the ACL, they would give the owning
// group the mask's access for as long as the copy takes. Only where they are not `current`
// already, so that a mount that refuses them refuses no store that needs none.
void setPermissionsLast(const TextFile& temporary, mode_t current, mode_t permissions) {
    if (current == permissions)
        return;
    if (systemCalls().fchmod(temporary.descriptor(), permissions) == 0)
        return;
    if (errno == EPERM || unsupported(errno))
        failRefusedByMount();
    failOn(temporary, errno);
}

// The new file keeps what the old one has, in this order: its owner and group where they may be
// given, its access ACL, its extended attributes, its permission bits. A group that cannot be
// kept may do no more than the others; where the ACL does not come along, its owning group no
// more than the ACL let it. Where the mount cannot tell the whole access (the data file's ACL,
// or one the folder gave the temporary file, hidden or refused), the group may do only what the
// bits let everyone.
void keepWhatFileHas(const TextFile& data, const TextFile& temporary, bool inheritedDropped) {
    const bool groupKept = keepOwnerAndGroup(data, temporary);
    const mode_t old = data.status().st_mode & 0777;
    const mode_t others = old & S_IRWXO;
    mode_t group = (old & S_IRWXG) >> 3;
    const std::optional<QByteArray> names = attributeNames(data);
    const DataAcl acl = dataAcl(data, names);
    bool aclCopied = false;
    if (acl.acl) {
        AccessAcl copy = *acl.acl;
        if (!groupKept)
            copy.setPermissions(AccessAcl::OwningGroup,
                                copy.permissions(AccessAcl::OwningGroup) & others);
        aclCopied = setAttribute(temporary, AccessAclName, copy.bytes());
        // The group's bits are the ACL's mask, which may allow more than the group.
        if (!aclCopied)
            group &= copy.permissions(AccessAcl::OwningGroup) & copy.permissions(AccessAcl::Mask);
    }
    // A copied ACL holds the group's limit in its own entry; its mask stays for the users it names.
    if (!aclCopied && !groupKept)
        group &= others;
    if (!acl.known || (!aclCopied && !inheritedDropped))
        group &= others;
    if (names)
        copyAttributes(data, temporary, *names);
    // A copied ACL has set the bits as the data file's.
    const mode_t current = aclCopied ? old : temporary.status().st_mode & 07777;
    setPermissionsLast(temporary, current, (old & S_IRWXU) | (group << 3) | others);
}

// Whether another copy's temporary file is still being written. Its time tells while this
// computer's clock agrees with the one that set it (on a network folder the server's or another
// computer's). A file dated ahead of this clock would look in use for as long as the clocks
// differ, so one that does not change for a second of the wait counts as left behind as well.
// A clock behind theirs (or attributes the network file system caches) can still take a live
// file for a left-behind one: the other copy's rename then finds its temporary file replaced
// and fails with the sharing error rather than overwrite this copy's work.
class TemporaryWatch {
  public:
    TemporaryWatch(const RewriteWait& waiting, const QString& name)
        : waiting_(waiting)
        , name_(QFile::encodeName(name)) {}

    bool inUse() {
        struct stat status {};
        if (systemCalls().lstat(name_.constData(), &status) != 0 || !S_ISREG(status.st_mode))
            return false;
        const Look look{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
                        status.st_mtim.tv_nsec};
        if (look != seen_) {
            seen_ = look;
            seenSince_ = waiting_.now();
        }
        return isRecent(status) && waiting_.now() - seenSince_ < UnchangedFor;
    }

  private:
    using Look = std::tuple<dev_t, ino_t, off_t, time_t, long>;
    static constexpr auto UnchangedFor = std::chrono::seconds(1);

    static bool isRecent(const struct stat& status) {
        timespec now{};
        // Without a clock, only the wait tells.
        if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
            return true;
        const auto age = std::chrono::seconds(now.tv_sec - status.st_mtim.tv_sec) +
                         std::chrono::nanoseconds(now.tv_nsec - status.st_mtim.tv_nsec);
        return age < TemporaryInUseFor;
    }

    const RewriteWait& waiting_;
    QByteArray name_;
    std::optional<Look> seen_;
    records::Waiting::Clock::time_point seenSince_;
};

// Creates the temporary file of a rewrite. Between computers sharing a network folder the rewrite
// lock does not keep two copies apart, only this name does: a temporary file is waited for while
// another copy may be writing it, and replaced, as an interrupted rewrite's, once nobody has.
// Another copy's still in use fails as the lock does. The wait is the rest of the lock's.
void createTemporary(TextFile& temporary, RewriteWait& waiting, mode_t permissions = OwnerOnly) {
    TemporaryWatch watch(waiting, temporary.name());
    if (!waiting.retry([&] { return temporary.createIfMissing(permissions) || !watch.inUse(); }))
        throw core::InOutError::withCode(core::SharingViolation);
    if (!temporary.isOpen())
        temporary.createNew(permissions);
}

// Whether something that is no file (a folder) has the name, so that no file can be made there.
bool holdsNoFile(const char* name) {
    struct stat status {};
    return systemCalls().stat(name, &status) == 0 && !S_ISREG(status.st_mode);
}

// Creates the temporary file for the default content; false when its name cannot be used.
bool createDefaultTemporary(TextFile& fresh, RewriteWait& waiting) {
    try {
        // The default content is no one's secret.
        createTemporary(fresh, waiting, 0666);
        return true;
    } catch (const core::InOutError&) {
        if (holdsNoFile(QFile::encodeName(fresh.name()).constData()))
            return false;
        throw;
    }
}

// Gives the closed file `from` the name `to`, but only where nothing has that name: false, with
// the file left under its name, where something has.
bool renameIfMissing(const QString& from, const QString& newName) {
    SystemCalls& calls = systemCalls();
    const QByteArray path = QFile::encodeName(from);
    const QByteArray to = QFile::encodeName(newName);
    int result = calls.renameNoReplace(path.constData(), to.constData());
    // File systems that refuse the flag (NFS, SMB, FUSE ones without it) take a hard link, which
    // is made only where nothing has the name as well. The old name then goes; where it cannot,
    // it is only a second name of the new file, and a later rewrite replaces it.
    if (result != 0 && errno == EINVAL) {
        result = calls.link(path.constData(), to.constData());
        if (result == 0)
            calls.unlink(path.constData());
        // Nor hard links (SMB without its Unix extensions, some FUSE file systems): a plain
        // rename, which only a data file made by another copy at this very moment would lose to.
        else if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)
            result = calls.rename(path.constData(), to.constData());
    }
    if (result != 0) {
        if (errno == EEXIST)
            return false;
        throw fileError(from, errno);
    }
    syncFolderOf(newName);
    return true;
}

void writeDefaultFile(const RewrittenFile& file, TextFile& fresh) {
    file.writeDefault(fresh);
    fresh.sync();
    fresh.close();
}

// Makes the missing data file with the default content. Under the temporary name and renamed
// into place where the lock excludes other copies, so that a failure on the way leaves no data
// file rather than a part of one that every later reader would take; the rename only while no
// data file is there, as a copy that cannot lock the folder may have made one and stored its
// record meanwhile. Otherwise, or where the temporary name is taken by a folder, directly and
// only while no other copy has made it, and removed again when it cannot be completed.
void createDataFile(const RewrittenFile& file, const RewriteLock& lock, RewriteWait& waiting) {
    const Place current = Place::here(file);
    if (lock.held()) {
        TextFile fresh(current.temporary);
        if (createDefaultTemporary(fresh, waiting)) {
            Created created(fresh);
            writeDefaultFile(file, fresh);
            if (renameIfMissing(fresh.name(), current.data))
                created.complete();
            return;
        }
    }
    TextFile fresh(current.data);
    if (!fresh.createIfMissing())
        return;
    Created created(fresh);
    writeDefaultFile(file, fresh);
    created.complete();
}

// The record update has no fallback for a missing data file.
void requireDataFile(const RewriteLock& lock, const Place& place) {
    if (!lock.foundDataFile())
        throw fileError(place.data, ENOENT);
}

// As the kernel's protected_symlinks rule has it: a link in a folder that is sticky and that
// others may write is followed only when it is this user's or the folder owner's, so that no
// other user can lead a rewrite to a file of their choosing.
bool mayFollow(const struct stat& link, const struct stat& folder) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.first(slash);
}

// Where "Chidata.vll" leads through the symbolic links that may be followed; nullopt where one
// may not, or the way is lost (a link that cannot be read, or too many of them).
std::optional<QByteArray> followLinks(const char* name) {
    constexpr int MostLinks = 40; // as the kernel allows
    SystemCalls& calls = systemCalls();
    QByteArray path = name;
    for (int links = 0; links <= MostLinks; ++links) {
        struct stat link {};
        if (calls.lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        const QByteArray folder = folderOf(path);
        struct stat folderStatus {};
        if (calls.stat(folder.constData(), &folderStatus) != 0 || !mayFollow(link, folderStatus))
            return std::nullopt;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = calls.readlink(path.constData(), target.data(), target.size());
        if (length <= 0 || length == target.size())
            return std::nullopt;
        target.truncate(length);
        path = target.startsWith('/') ? target : folder + '/' + target;
    }
    return std::nullopt;
}

// Where a rewrite works. A data file that is a symbolic link the player may follow (mayFollow) to
// a file that is there, the player's own link to a synced folder, say, is rewritten there, so
// that the link keeps leading to the records. Any other link is not followed: the rewrite
// replaces it by a file, and one that leads nowhere is a missing data file.
Place placeOfRewrite(const RewrittenFile& file) {
    const std::optional<QByteArray> path = followLinks(file.name);
    struct stat target {};
    if (!path || *path == file.name || systemCalls().stat(path->constData(), &target) != 0 ||
        !S_ISREG(target.st_mode))
        return Place::here(file);
    const QString folder = QFile::decodeName(folderOf(*path));
    return {folder, QFile::decodeName(*path), folder + u'/' + QLatin1String(file.temporaryName)};
}

} // namespace

void renameReplacing(const QString& from, const QString& to) {
    if (systemCalls().rename(QFile::encodeName(from).constData(),
                             QFile::encodeName(to).constData()) != 0)
        throw fileError(from, errno);
    syncFolderOf(to);
}

bool openExisting(TextFile& file) {
    try {
        file.openForReading();
        return true;
    } catch (const core::InOutError& error) {
        if (error.code() != core::FileNotFound)
            throw;
        return false;
    }
}

void openAfterCreating(TextFile& reading, const RewrittenFile& file) {
    RewriteWait waiting;
    const RewriteLock lock(waiting, Place::here(file));
    // Another copy of the game may have made the file, and stored a record in it, meanwhile.
    if (openExisting(reading))
        return;
    createDataFile(file, lock, waiting);
    reading.openForReading();
}

Rewrite::Rewrite(const RewrittenFile& file, MissingDataFile missing)
    : place_(placeOfRewrite(file))
    , lock_(std::in_place, waiting_, place_)
    , data_(place_.data)
    , temporary_(place_.temporary) {
    if (missing == MissingDataFile::Fails) {
        requireDataFile(*lock_, place_);
        data_.openForReading();
        data_.close();
    } else {
        if (openExisting(data_))
            data_.close();
        else
            createDataFile(file, *lock_, waiting_);
        // Nothing excluded other copies while there was no data file, which this copy or another
        // has made since; now there is one to lock.
        if (!lock_->held()) {
            lock_.emplace(waiting_, place_);
            requireDataFile(*lock_, place_);
        }
    }
    // Read again once the temporary file is this copy's: across a network folder its name is
    // what keeps another copy's rewrite from coming between the reading and the rename.
    createTemporary(temporary_, waiting_);
    created_ = std::make_unique<Created>(temporary_);
    const bool inheritedDropped = dropInheritedAcl(temporary_);
    data_.openForReading();
    keepWhatFileHas(data_, temporary_, inheritedDropped);
}

Rewrite::~Rewrite() = default;

void Rewrite::complete() {
    replaceDataFile(data_, temporary_);
    created_->complete();
}

} // namespace records
