#include "FileFixture.h"
#include "MemoryDisk.h"
#include "core/Errors.h"
#include "records/DataFile.h"
#include "records/Rewrite.h"
#include "records/TextFile.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>

using fixture::crlf;
using fixture::defaultContent;
using fixture::defaultLinesWith;
using fixture::exists;
using fixture::readBytes;
using fixture::writeBytes;
using records::DataFileName;
using records::TemporaryFileName;
using records::TextFile;

using Operation = std::function<void()>;
// Runs an operation and tells how it went: what it read, or the error it raised.
using fixture::outcome;
using fixture::Probe;

namespace {

// Serves as both the user and the group id.
constexpr uid_t Nobody = 65534;

// Closing is part of the operation: an error there has to become the outcome instead of the flag.
// The default file gives 2.
Probe soundFlagReader() {
    return [] {
        TextFile file(DataFileName);
        records::openOrCreate(file);
        const qint32 flag = records::readSoundFlag(file);
        file.close();
        return QString::number(flag);
    };
}

Probe bestReader() {
    return [] {
        TextFile file(DataFileName);
        records::openOrCreate(file);
        const std::optional<qint32> best = records::readStoredBest(file, 16);
        file.close();
        return QString::number(best.value_or(-1));
    };
}

Probe recordUpdate() {
    return [] {
        records::storeRecord("Ann", 5, 2);
        return QStringLiteral("stored");
    };
}

// The callback supplies the new flag. It is 1 because the default is 2, so a finished rewrite can
// be told from none.
Probe soundToggle() {
    return [] {
        records::rewriteSoundFlag([] { return 1; });
        return QStringLiteral("stored");
    };
}

QByteArray withRecord(const QByteArray& name, const QByteArray& count) {
    QByteArrayList lines = defaultLinesWith(1, name);
    lines[1] = count;
    return crlf(lines);
}

// error is the errno that a call fails with; code and message are what must come out, joined by a
// blank, as in "5 File access denied" for EACCES.
struct ErrorCase {
    const char* name;
    int error;
    int code;
    QString message;
};

const QList<ErrorCase>& errorCases() {
    static const QList<ErrorCase> cases{
        {"EIO", EIO, EIO, QString("I/O error %1").arg(EIO)},
        {"ENOSPC", ENOSPC, ENOSPC, QString("I/O error %1").arg(ENOSPC)},
        {"EACCES", EACCES, 5, "File access denied"},
        {"EMFILE", EMFILE, 4, "Too many open files"},
        {"ENOENT", ENOENT, 2, "File not found"},
    };
    return cases;
}

// A player of the game: a user and group, and the further groups the user is a member of.
struct Player {
    uid_t user = Nobody;
    gid_t group = Nobody;
    QList<gid_t> groups;
};

// Runs `probe` in a child process, as the player (user nobody unless told) when we are root
// (root ignores permissions), and returns its outcome.
QString outcomeUnprivileged(const Probe& probe, const Player& player = {}) {
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QString result;
        if (::geteuid() == 0 &&
            (::setgroups(player.groups.size(), player.groups.constData()) != 0 ||
             ::setgid(player.group) != 0 || ::setuid(player.user) != 0))
            result = "cannot become the player";
        else
            result = outcome(probe);
        const QByteArray bytes = result.toUtf8();
        const bool written = ::write(channel[1], bytes.constData(), bytes.size()) == bytes.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray output;
    char chunk[256];
    ssize_t count;
    while ((count = ::read(channel[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, count);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(output);
}

// Leaves only by a signal or, when a rewrite raises an error, with exit code 1. The parent tells
// the two apart, and the child never returns into the test's loop.
[[noreturn]] void rewriteUntilKilled(const std::function<void(int)>& rewrite) {
    try {
        for (int round = 1;; ++round)
            rewrite(round);
    } catch (...) {
    }
    ::_exit(1);
}

using Content = std::function<bool(const QByteArray&)>;

// The real calls, except that the calls on owners, modes and attributes may fail with chosen
// errnos.
struct AttributeCalls : fixture::InstalledCalls {
    int fchown(int fd, uid_t owner, gid_t group) override {
        return fails(groupError) ? -1 : SystemCalls::fchown(fd, owner, group);
    }
    int fchmod(int fd, mode_t mode) override {
        return fails(modeError) ? -1 : SystemCalls::fchmod(fd, mode);
    }
    ssize_t flistxattr(int fd, char* names, std::size_t size) override {
        return fails(listError) ? -1 : SystemCalls::flistxattr(fd, names, size);
    }
    ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size) override {
        return fails(getError) ? -1 : SystemCalls::fgetxattr(fd, name, value, size);
    }
    int fsetxattr(int fd, const char* name, const void* value, std::size_t size) override {
        return fails(setError) ? -1 : SystemCalls::fsetxattr(fd, name, value, size);
    }
    int fremovexattr(int fd, const char* name) override {
        return fails(removeError) ? -1 : SystemCalls::fremovexattr(fd, name);
    }
    static bool fails(int error) {
        errno = error;
        return error != 0;
    }

    int groupError = 0;
    int modeError = 0;
    int listError = 0;
    int getError = 0;
    int setError = 0;
    int removeError = 0;
};

enum class Refusal {
    None,
    NotMember,
    NoAttributes,
    AttributesRefused,
    NotMemberAttributesRefused,
    AttributeFails,
    ListRefused,
    ReadingRefused,
    ReadOnlyAttributes,
    ModeRefused
};

constexpr char AccessAcl[] = "system.posix_acl_access";

// An access ACL as the kernel keeps it: version 2, then (tag, permissions, id) in tag order.
QByteArray acl(const QList<std::array<quint32, 3>>& entries) {
    QByteArray bytes;
    const auto add = [&bytes](auto value) {
        char raw[sizeof value];
        qToLittleEndian(value, raw);
        bytes.append(raw, sizeof raw);
    };
    add(quint32(2));
    for (const auto& [tag, permissions, id] : entries) {
        add(quint16(tag));
        add(quint16(permissions));
        add(quint32(id));
    }
    return bytes;
}

enum : quint32 { UserObj = 0x01, User = 0x02, GroupObj = 0x04, Mask = 0x10, Other = 0x20 };
constexpr quint32 NoId = 0xffffffff;

// A 0660 file whose group only reads: user nobody reads and writes it by its own entry.
QByteArray nobodyWrites(quint32 groupPermissions = 4) {
    return acl({{UserObj, 6, NoId},
                {User, 6, Nobody},
                {GroupObj, groupPermissions, NoId},
                {Mask, 6, NoId},
                {Other, 0, NoId}});
}

using Attributes = QMap<QByteArray, QByteArray>;

Attributes attributesOf(const char* path) {
    Attributes found;
    QByteArray names(4096, '\0');
    const ssize_t size = ::listxattr(path, names.data(), names.size());
    for (const QByteArray& name : names.first(std::max<ssize_t>(size, 0)).split('\0')) {
        if (name.isEmpty() || name.startsWith("security."))
            continue;
        QByteArray value(4096, '\0');
        const ssize_t length = ::getxattr(path, name.constData(), value.data(), value.size());
        found[name] = value.first(std::max<ssize_t>(length, 0));
    }
    return found;
}

// A group other than ours that we may give a file, or none.
std::optional<gid_t> anotherGroup() {
    if (::geteuid() == 0)
        return gid_t(60);
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] != ::getegid())
            return groups[i];
    return std::nullopt;
}

} // namespace

// How "Chidata.vll" in the game's folder leads to the data file in another folder.
struct Link {
    mode_t gameFolder;  // its permission bits; root's folder, user nobody's unless sticky
    uid_t owner;        // of the link
    bool throughSecond; // through a second link beside it
    bool dangling;      // to a name where there is no file
    mode_t awayFolder;  // the data file's folder, user nobody's
};

constexpr uid_t AnotherUser = 4242;

// The real calls, but the current folder may be refused, the locks taken or refused, renames
// that cannot refuse to replace, and another copy may act at a chosen call.
struct ScriptedCalls : fixture::InstalledCalls {
    int open(const char* path, int flags, mode_t mode) override {
        if (refusesFolder && (flags & O_DIRECTORY) && std::strcmp(path, ".") == 0)
            return fail(EACCES);
        return SystemCalls::open(path, flags, mode);
    }
    int flock(int fd, int operation) override {
        if (lockError != 0)
            return fail(lockError);
        if (busyLocks > 0 && (operation & LOCK_EX)) {
            --busyLocks;
            return fail(EWOULDBLOCK);
        }
        return SystemCalls::flock(fd, operation);
    }
    int fchmod(int fd, mode_t mode) override {
        runOnce(atFchmod);
        return SystemCalls::fchmod(fd, mode);
    }
    int fsync(int fd) override {
        runOnce(atFsync);
        return SystemCalls::fsync(fd);
    }
    int renameNoReplace(const char* from, const char* to) override {
        return plainRenamesOnly ? fail(EINVAL) : SystemCalls::renameNoReplace(from, to);
    }
    int link(const char* from, const char* to) override {
        return plainRenamesOnly ? fail(EPERM) : SystemCalls::link(from, to);
    }
    static int fail(int error) {
        errno = error;
        return -1;
    }
    static void runOnce(std::function<void()>& action) {
        if (action)
            std::exchange(action, {})();
    }

    bool refusesFolder = false;
    int lockError = 0;
    int busyLocks = 0;
    bool plainRenamesOnly = false;
    std::function<void()> atPause;
    std::function<void()> atFchmod;
    std::function<void()> atFsync;
};

// Another copy, on another computer or unable to lock, at one moment of this copy's operation.
struct Scene {
    bool refusesFolder = false;
    int lockError = 0;
    int busyLocks = 0;
    bool plainRenamesOnly = false;
    // Another copy's temporary file, written this long ago.
    std::optional<std::chrono::milliseconds> temporaryWritten;
    enum Moment { AtFirstPause, AtFchmod, AtFsync } moment = AtFirstPause;
    std::function<void()> other;
};

// Puts the bytes in the name's place in one step, as another copy's rename does.
void replace(const QString& name, const QByteArray& bytes) {
    writeBytes("other's", bytes);
    ::rename("other's", QFile::encodeName(name).constData());
}

// Whether the data file is locked as a rewrite locks it, asked past the seam.
bool dataFileLocked() {
    const int fd = ::open(DataFileName, O_RDONLY | O_CLOEXEC);
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// Every file in the current folder, and its bytes.
QMap<QString, QByteArray> folderFiles() {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(".").entryList(QDir::Files | QDir::Hidden | QDir::System))
        files[name] = readBytes(name);
    return files;
}

// The data file in the in-memory folder: who may open it, and what the folder gives new files.
struct Access {
    mode_t permissions;
    QByteArray acl;        // the file's own; null for none
    QByteArray defaultAcl; // the folder's; null for none
    bool hidden = false;   // the attributes, by the mount
};

constexpr uid_t Eve = 4243;

// A default ACL that lets user Eve read and write every file made in the folder.
QByteArray eveMayWrite() {
    return acl({{UserObj, 6, NoId},
                {User, 6, Eve},
                {GroupObj, 0, NoId},
                {Mask, 6, NoId},
                {Other, 0, NoId}});
}

Q_DECLARE_METATYPE(Access)
Q_DECLARE_METATYPE(Scene)
Q_DECLARE_METATYPE(Link)
Q_DECLARE_METATYPE(Refusal)
Q_DECLARE_METATYPE(Attributes)

class RewriteSafetyTest : public QObject {
    Q_OBJECT

  private slots:
    void renameReplacesTheTarget();
    void failingCallDuringRewrite_data();
    void failingCallDuringRewrite();
    void failingCallDuringReading_data();
    void failingCallDuringReading();
    void readOnly_data();
    void readOnly();
    void keepsWhatFileHas_data();
    void keepsWhatFileHas();
    void neverWider_data();
    void neverWider();
    void defaultAclOfTheFolder_data();
    void defaultAclOfTheFolder();
    void storedByRoot_data();
    void storedByRoot();
    void symbolicLink_data();
    void symbolicLink();
    void sharedGroup();
    void hardLinkSplit();
    void anotherCopy_data();
    void anotherCopy();
    void killedRewrite_data();
    void killedRewrite();
};

// Every call of a rewrite fails in turn: the rewrite then either reports the mapped error and
// leaves the old data file, or, when the failure came after the new file took its place (or
// was absorbed: by the open-or-create rule, or on the folder, whose lock the rewrite then goes
// without), completes.
void RewriteSafetyTest::failingCallDuringRewrite_data() {
    QTest::addColumn<Probe>("rewrite");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("createsMissing");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // The sound toggle creates a missing data file, so ENOENT on looking for it does no harm;
    // storing a record reports it instead.
    for (const ErrorCase& error : errorCases()) {
        QTest::addRow("record, %s", error.name) << recordUpdate() << withRecord("Ann", "5") << false
                                                << error.error << error.code << error.message;
        QTest::addRow("sound, %s", error.name)
            << soundToggle() << crlf(defaultLinesWith(17, "1")) << true << error.error << error.code
            << error.message;
    }
}

void RewriteSafetyTest::failingCallDuringRewrite() {
    QFETCH(Probe, rewrite);
    QFETCH(QByteArray, after);
    QFETCH(bool, createsMissing);
    QFETCH(int, error);
    QFETCH(int, code);
    QFETCH(QString, message);
    const fixture::ScratchFolder folder;

    for (int failing = 1;; ++failing) {
        writeBytes(DataFileName, defaultContent());
        QFile::remove(TemporaryFileName);
        QString result;
        bool failed = false;
        bool absorbed = false;
        bool mayLeaveFile = false;
        {
            fixture::FailingCalls calls(failing, error);
            result = outcome(rewrite);
            failed = calls.hasFailed();
            absorbed = calls.renamedFirst() || calls.failedOnFolder() ||
                       (createsMissing && calls.failedLookingForDataFile() && error == ENOENT) ||
                       (calls.failedOnAttributes() && error == EACCES);
            mayLeaveFile = calls.failedCleaningUp();
        }
        // Left behind, it would make the next rewrite wait for it.
        QVERIFY2(mayLeaveFile || !exists(TemporaryFileName),
                 qPrintable(QString("call %1: %2").arg(failing).arg(result)));
        const QByteArray content = readBytes(DataFileName);
        if (!failed || absorbed) {
            QVERIFY2(result == "stored",
                     qPrintable(QString("call %1: %2").arg(failing).arg(result)));
            QCOMPARE(content, after);
        } else {
            QVERIFY2(result == QString::number(code) + ' ' + message,
                     qPrintable(QString("call %1: %2").arg(failing).arg(result)));
            QVERIFY2(content == defaultContent(), qPrintable(QString("call %1").arg(failing)));
        }
        if (!failed)
            break;
    }
}

void RewriteSafetyTest::failingCallDuringReading_data() {
    QTest::addColumn<Probe>("reader");
    QTest::addColumn<QByteArray>("before"); // null: no data file
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("failure");

    const QByteArray withRecord = crlf(defaultLinesWith(1, "Ann"));
    for (const ErrorCase& error : errorCases()) {
        const QString failure = QString::number(error.code) + ' ' + error.message;
        QTest::addRow("sound flag, %s", error.name)
            << soundFlagReader() << withRecord << "2" << error.error << failure;
        QTest::addRow("best, %s", error.name)
            << bestReader() << withRecord << "9999" << error.error << failure;
        QTest::addRow("sound flag, no data file, %s", error.name)
            << soundFlagReader() << QByteArray() << "2" << error.error << failure;
    }
}

// A reader reports every failing call except a missing file at its first open, which the
// open-or-create rule answers with the default content.
void RewriteSafetyTest::failingCallDuringReading() {
    QFETCH(Probe, reader);
    QFETCH(QByteArray, before);
    QFETCH(QString, read);
    QFETCH(int, error);
    QFETCH(QString, failure);
    const fixture::ScratchFolder folder;

    for (int failing = 1;; ++failing) {
        QFile::remove(DataFileName);
        // Null, not empty, stands for no file; an empty array would still create one.
        if (!before.isNull())
            writeBytes(DataFileName, before);
        QString result;
        bool failed = false;
        bool absorbed = false;
        bool mayLeaveFile = false;
        {
            fixture::FailingCalls calls(failing, error);
            result = outcome(reader);
            failed = calls.hasFailed();
            // A missing file at the first open is answered with the default content, so the read
            // succeeds but the old bytes are gone; the byte comparison below leaves this case out.
            absorbed =
                (calls.failedLookingForDataFile() && error == ENOENT) || calls.failedOnFolder();
            mayLeaveFile = calls.failedCleaningUp();
        }
        QVERIFY2(mayLeaveFile || !exists(TemporaryFileName),
                 qPrintable(QString("call %1: %2").arg(failing).arg(result)));
        QVERIFY2(result == (failed && !absorbed ? failure : read),
                 qPrintable(QString("call %1: %2").arg(failing).arg(result)));
        // A file that is there is never replaced by the default content when it merely could
        // not be opened.
        if (!before.isNull() && !absorbed)
            QVERIFY2(readBytes(DataFileName) == before,
                     qPrintable(QString("call %1").arg(failing)));
        if (!failed)
            break;
    }
}

void RewriteSafetyTest::readOnly_data() {
    QTest::addColumn<mode_t>("folderMode");
    QTest::addColumn<mode_t>("fileMode"); // 0: no data file
    QTest::addColumn<QStringList>("outcomes");

    // The outcomes stand in the order of the probes: sound flag, best, record, sound toggle.
    const QString denied = "5 File access denied";
    // The folder would allow a rename over the file, yet both rewrites must respect that the file
    // itself is read-only.
    QTest::newRow("read-only data file")
        << mode_t(0755) << mode_t(0444) << QStringList{"2", "9999", denied, denied};
    QTest::newRow("read-only folder")
        << mode_t(0555) << mode_t(0644) << QStringList{"2", "9999", denied, denied};
    // Both readers and the toggle try to create the file and are denied; storing a record does not
    // try and finds no file.
    QTest::newRow("read-only folder, no data file")
        << mode_t(0555) << mode_t(0) << QStringList{denied, denied, "2 File not found", denied};
}

void RewriteSafetyTest::readOnly() {
    QFETCH(mode_t, folderMode);
    QFETCH(mode_t, fileMode);
    QFETCH(QStringList, outcomes);
    // Under /tmp, so that user nobody can reach it.
    const fixture::ScratchFolder scratch(QStringLiteral("/tmp"));
    // A temporary folder is usually open to its owner alone, and nobody has to pass through it.
    QCOMPARE(::chmod(".", 0755), 0);
    QVERIFY(QDir().mkdir("game"));
    // Root hands folder and file to nobody, so that the owner bits of the modes are the ones that
    // apply to the child.
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown("game", Nobody, Nobody), 0);
    QVERIFY(QDir::setCurrent("game"));
    if (fileMode != 0) {
        writeBytes(DataFileName, defaultContent());
        QCOMPARE(::chmod(DataFileName, fileMode), 0);
        if (root)
            QCOMPARE(::chown(DataFileName, Nobody, Nobody), 0);
    }
    // Set last, since the data file could not be created in a folder that is already read-only.
    QCOMPARE(::chmod(".", folderMode), 0);
    // Makes the folder writable again on every way out, a failed check or a skip included, so that
    // its content can be removed.
    const auto writable = qScopeGuard([] { ::chmod(".", 0755); });
    // The mode has no write bit, yet the system grants writing, so the denials expected here would
    // not come.
    if (!root && (folderMode & S_IWUSR) == 0 && ::access(".", W_OK) == 0)
        QSKIP("permissions do not bind this user");

    QStringList seen;
    for (const Probe& probe : {soundFlagReader(), bestReader(), recordUpdate(), soundToggle()})
        seen << outcomeUnprivileged(probe);
    QCOMPARE(seen, outcomes);
    // A denied rewrite must not touch the file, nor may a denied reader create one.
    QCOMPARE(readBytes(DataFileName), fileMode != 0 ? defaultContent() : QByteArray());
    QCOMPARE(exists(DataFileName), fileMode != 0);
}

// A rewrite gives the new file the group, the permissions, the ACL and the attributes of the old
// one, none of which may widen who can read or write it; what the file system or the player's
// groups do not allow is left out, and any other failure is the rewrite's.
void RewriteSafetyTest::keepsWhatFileHas_data() {
    QTest::addColumn<Probe>("rewrite");
    QTest::addColumn<mode_t>("permissions");
    QTest::addColumn<Attributes>("attributes");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("groupKept");
    QTest::addColumn<mode_t>("permissionsAfter");
    QTest::addColumn<Attributes>("attributesAfter");

    const Attributes tag{{"user.tag", "1"}};
    const Attributes withAcl{{AccessAcl, nobodyWrites()}, {"user.tag", "1"}};
    for (const auto& [name, rewrite] :
         {std::pair("record", recordUpdate()), std::pair("sound", soundToggle())}) {
        QTest::addRow("%s: group kept", name)
            << rewrite << mode_t(0660) << Attributes() << Refusal::None << "stored" << true
            << mode_t(0660) << Attributes();
        QTest::addRow("%s: no member of the group", name)
            << rewrite << mode_t(0664) << Attributes() << Refusal::NotMember << "stored" << false
            << mode_t(0644) << Attributes();
        QTest::addRow("%s: ACL and attribute", name)
            << rewrite << mode_t(0660) << withAcl << Refusal::None << "stored" << true
            << mode_t(0660) << withAcl;
        QTest::addRow("%s: ACL, no member of the group", name)
            << rewrite << mode_t(0660) << withAcl << Refusal::NotMember << "stored" << false
            << mode_t(0660) << Attributes{{AccessAcl, nobodyWrites(0)}, {"user.tag", "1"}};
        // Nothing tells whether an ACL lets the group do less than its bits say, or names
        // users: the group may do what everyone may.
        QTest::addRow("%s: no attributes through the mount", name)
            << rewrite << mode_t(0640) << tag << Refusal::NoAttributes << "stored" << true
            << mode_t(0600) << Attributes();
        QTest::addRow("%s: the attribute list refused", name)
            << rewrite << mode_t(0664) << tag << Refusal::ListRefused << "stored" << true
            << mode_t(0644) << Attributes();
        QTest::addRow("%s: the ACL's reading refused", name)
            << rewrite << mode_t(0660) << withAcl << Refusal::ReadingRefused << "stored" << true
            << mode_t(0600) << Attributes();
        // bindfs --xattr-ro: the ACL left out narrows as where it is not supported; the list
        // shows that the temporary file has none to remove.
        QTest::addRow("%s: read-only attributes", name)
            << rewrite << mode_t(0660) << withAcl << Refusal::ReadOnlyAttributes << "stored" << true
            << mode_t(0640) << Attributes();
        // Without its bits the group would lose the records: the store is refused instead.
        QTest::addRow("%s: the mode refused", name)
            << rewrite << mode_t(0640) << tag << Refusal::ModeRefused
            << QString("%1 I/O error %1").arg(EOPNOTSUPP) << true << mode_t(0640) << tag;
        QTest::addRow("%s: the mode refused, none needed", name)
            << rewrite << mode_t(0600) << tag << Refusal::ModeRefused << "stored" << true
            << mode_t(0600) << tag;
        QTest::addRow("%s: attributes refused", name)
            << rewrite << mode_t(0640) << tag << Refusal::AttributesRefused << "stored" << true
            << mode_t(0640) << Attributes();
        // The group's bits are the ACL's mask, which lets nobody write, and not the group.
        QTest::addRow("%s: ACL refused", name)
            << rewrite << mode_t(0660) << withAcl << Refusal::AttributesRefused << "stored" << true
            << mode_t(0640) << Attributes();
        QTest::addRow("%s: ACL refused, no member of the group", name)
            << rewrite << mode_t(0660) << withAcl << Refusal::NotMemberAttributesRefused << "stored"
            << false << mode_t(0600) << Attributes();
        QTest::addRow("%s: attribute copy failing", name)
            << rewrite << mode_t(0640) << tag << Refusal::AttributeFails
            << QString("%1 I/O error %1").arg(ENOSPC) << true << mode_t(0640) << tag;
    }
}

void RewriteSafetyTest::keepsWhatFileHas() {
    QFETCH(Probe, rewrite);
    QFETCH(mode_t, permissions);
    QFETCH(Attributes, attributes);
    QFETCH(Refusal, refusal);
    QFETCH(QString, result);
    QFETCH(bool, groupKept);
    QFETCH(mode_t, permissionsAfter);
    QFETCH(Attributes, attributesAfter);
    // Without a second group, the file stays in the player's own.
    const gid_t group = anotherGroup().value_or(::getegid());
    if (group == ::getegid() && !groupKept)
        QSKIP("this user is in no second group");
    const fixture::ScratchFolder folder;
    writeBytes(DataFileName, defaultContent());
    QCOMPARE(::chown(DataFileName, -1, group), 0);
    QCOMPARE(::chmod(DataFileName, permissions), 0);
    for (const auto& [name, value] : attributes.asKeyValueRange())
        if (::setxattr(DataFileName, name.constData(), value.constData(), value.size(), 0) != 0)
            QSKIP(qPrintable(QString("%1 here: %2").arg(name, std::strerror(errno))));
    struct stat before {};
    QCOMPARE(::stat(DataFileName, &before), 0);

    QString seen;
    {
        AttributeCalls calls;
        const bool notMember =
            refusal == Refusal::NotMember || refusal == Refusal::NotMemberAttributesRefused;
        const bool refused =
            refusal == Refusal::AttributesRefused || refusal == Refusal::NotMemberAttributesRefused;
        calls.groupError = notMember ? EPERM : 0;
        calls.modeError = refusal == Refusal::ModeRefused ? EPERM : 0;
        calls.listError = refusal == Refusal::NoAttributes  ? ENOTSUP
                          : refusal == Refusal::ListRefused ? EACCES
                                                            : 0;
        calls.getError = refusal == Refusal::ReadingRefused ? EACCES : 0;
        calls.removeError = refusal == Refusal::ReadOnlyAttributes ? EACCES : 0;
        calls.setError = refused                                  ? ENOTSUP
                         : refusal == Refusal::ReadOnlyAttributes ? EACCES
                         : refusal == Refusal::AttributeFails     ? ENOSPC
                                                                  : 0;
        seen = outcome(rewrite);
    }

    QCOMPARE(seen, result);
    QVERIFY(!exists(TemporaryFileName));
    struct stat after {};
    QCOMPARE(::stat(DataFileName, &after), 0);
    QCOMPARE(after.st_ino != before.st_ino, result == "stored");
    QCOMPARE(after.st_gid, groupKept ? group : ::getegid());
    QCOMPARE(after.st_mode & 07777, permissionsAfter);
    QCOMPARE(attributesOf(DataFileName), attributesAfter);
}

// The records are never in a file that more may open than the data file, nor more than the
// data file allows, not after any call of a rewrite: an open that came while the temporary file
// was wider would keep reading it. Not through a default ACL of the folder, nor through an ACL
// the mount hides, nor through the order of the calls. And every byte goes into a temporary file
// whose access is the new data file's already.
void RewriteSafetyTest::neverWider_data() {
    QTest::addColumn<Probe>("rewrite");
    QTest::addColumn<Access>("before");
    QTest::addColumn<mode_t>("permissionsAfter");

    for (const auto& [name, rewrite] :
         {std::pair("record", recordUpdate()), std::pair("sound", soundToggle())}) {
        QTest::addRow("%s: 0600", name) << rewrite << Access{0600} << mode_t(0600);
        QTest::addRow("%s: 0640", name) << rewrite << Access{0640} << mode_t(0640);
        // The owner shut Eve out of the file; the folder would let her in.
        QTest::addRow("%s: the folder's default ACL", name)
            << rewrite << Access{0660, {}, eveMayWrite()} << mode_t(0660);
        QTest::addRow("%s: the folder's default ACL and the file's own", name)
            << rewrite << Access{0660, nobodyWrites(), eveMayWrite()} << mode_t(0660);
        // Its bits before its ACL would let the group write.
        QTest::addRow("%s: an ACL that lets the group read only", name)
            << rewrite << Access{0660, nobodyWrites()} << mode_t(0660);
        QTest::addRow("%s: that ACL hidden by the mount", name)
            << rewrite << Access{0660, nobodyWrites(), {}, true} << mode_t(0600);
        QTest::addRow("%s: a hidden default ACL of the folder", name)
            << rewrite << Access{0660, {}, eveMayWrite(), true} << mode_t(0600);
    }
}

void RewriteSafetyTest::neverWider() {
    QFETCH(Probe, rewrite);
    QFETCH(Access, before);
    QFETCH(mode_t, permissionsAfter);
    using fixture::MemoryDisk;
    MemoryDisk disk;
    // More than the write buffer, so that the copy writes before the rewrite ends.
    disk.reset({{DataFileName, crlf(defaultLinesWith(3, QByteArray(100'000, 'x'))).toStdString()}});
    disk.setPermissions(DataFileName, before.permissions);
    if (!before.acl.isNull())
        disk.setAttribute(DataFileName, AccessAcl, before.acl.toStdString());
    disk.setDefaultAcl(before.defaultAcl.toStdString());
    disk.hideAttributes(before.hidden);
    const MemoryDisk::Access allowed = disk.access(DataFileName);
    QList<MemoryDisk::Access> whileWritten;
    disk.onCall([&] {
        if (QTest::currentTestFailed())
            return;
        const MemoryDisk::Call& call = disk.calls().back();
        const QString when =
            QString("after call %1, %2 %3: ")
                .arg(disk.calls().size())
                .arg(QString::fromStdString(call.call), QString::fromStdString(call.name));
        for (const auto& [name, content] : disk.files()) {
            const std::string gainer = MemoryDisk::gainer(allowed, disk.access(name));
            QVERIFY2(gainer.empty(),
                     qPrintable(when + QString::fromStdString(name + ": " + gainer)));
        }
        if (call.call == "write" && call.name == TemporaryFileName)
            whileWritten << disk.access(TemporaryFileName);
    });

    const QString result = outcome(rewrite);

    disk.onCall({});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result, "stored");
    QCOMPARE(disk.permissions(), (std::map<std::string, mode_t>{{DataFileName, permissionsAfter}}));
    QVERIFY(!whileWritten.isEmpty());
    for (const MemoryDisk::Access& access : whileWritten)
        QVERIFY2(access == disk.access(DataFileName), "written before its access was set");
}

// On a real file system: a user whom the folder's default ACL would let in, but whom the data
// file shuts out, stays shut out of the new file.
void RewriteSafetyTest::defaultAclOfTheFolder_data() {
    QTest::addColumn<Probe>("rewrite");
    QTest::addColumn<QByteArray>("acl"); // the data file's own; null for none

    for (const auto& [name, rewrite] :
         {std::pair("record", recordUpdate()), std::pair("sound", soundToggle())}) {
        QTest::addRow("%s: no ACL of the file's own", name) << rewrite << QByteArray();
        QTest::addRow("%s: the file's own ACL", name) << rewrite << nobodyWrites();
    }
}

void RewriteSafetyTest::defaultAclOfTheFolder() {
    QFETCH(Probe, rewrite);
    QFETCH(QByteArray, acl);
    // Under /tmp, so that Eve can reach it.
    const fixture::ScratchFolder folder(QStringLiteral("/tmp"));
    QCOMPARE(::chmod(".", 0755), 0);
    const QByteArray eve = eveMayWrite();
    if (::setxattr(".", "system.posix_acl_default", eve.constData(), eve.size(), 0) != 0)
        QSKIP(qPrintable(QString("no default ACL here: %1").arg(std::strerror(errno))));
    writeBytes(DataFileName, defaultContent());
    QCOMPARE(::removexattr(DataFileName, AccessAcl) == 0 || errno == ENODATA, true);
    QCOMPARE(::chmod(DataFileName, 0660), 0);
    if (!acl.isNull())
        QCOMPARE(::setxattr(DataFileName, AccessAcl, acl.constData(), acl.size(), 0), 0);
    const bool root = ::geteuid() == 0;
    const QString denied = "5 File access denied";
    if (root)
        QCOMPARE(outcomeUnprivileged(soundFlagReader(), {Eve, Eve, {}}), denied);

    QCOMPARE(outcome(rewrite), "stored");

    const Attributes kept = acl.isNull() ? Attributes() : Attributes{{AccessAcl, acl}};
    QCOMPARE(attributesOf(DataFileName), kept);
    struct stat after {};
    QCOMPARE(::stat(DataFileName, &after), 0);
    QCOMPARE(after.st_mode & 07777, mode_t(0660));
    if (root)
        QCOMPARE(outcomeUnprivileged(soundFlagReader(), {Eve, Eve, {}}), denied);
}

// Root storing a player's records, from a root shell in the player's folder: the file stays the
// player's, or where the mount will not let root give it, the store fails and leaves it.
void RewriteSafetyTest::storedByRoot_data() {
    QTest::addColumn<Probe>("rewrite");
    QTest::addColumn<int>("ownerError");
    QTest::addColumn<QString>("result");

    for (const auto& [name, rewrite] :
         {std::pair("record", recordUpdate()), std::pair("sound", soundToggle())}) {
        QTest::addRow("%s", name) << rewrite << 0 << "stored";
        QTest::addRow("%s: the owner refused by the mount", name)
            << rewrite << EPERM << QString("%1 I/O error %1").arg(EOPNOTSUPP);
    }
}

void RewriteSafetyTest::storedByRoot() {
    QFETCH(Probe, rewrite);
    QFETCH(int, ownerError);
    QFETCH(QString, result);
    if (::geteuid() != 0)
        QSKIP("only root stores another user's file");
    // Under /tmp, so that the player can reach it.
    const fixture::ScratchFolder folder(QStringLiteral("/tmp"));
    QCOMPARE(::chmod(".", 0755), 0);
    QCOMPARE(::chown(".", Nobody, Nobody), 0);
    writeBytes(DataFileName, defaultContent());
    QCOMPARE(::chown(DataFileName, Nobody, Nobody), 0);
    QCOMPARE(::chmod(DataFileName, 0600), 0);
    struct stat before {};
    QCOMPARE(::stat(DataFileName, &before), 0);

    QString seen;
    {
        AttributeCalls calls;
        calls.groupError = ownerError;
        seen = outcome(rewrite);
    }

    QCOMPARE(seen, result);
    QVERIFY(!exists(TemporaryFileName));
    struct stat after {};
    QCOMPARE(::stat(DataFileName, &after), 0);
    QCOMPARE(after.st_ino != before.st_ino, result == "stored");
    QCOMPARE(after.st_uid, Nobody);
    QCOMPARE(after.st_gid, Nobody);
    QCOMPARE(after.st_mode & 07777, mode_t(0600));
    QCOMPARE(outcomeUnprivileged(recordUpdate()), "stored");
}

// A rewrite as user nobody follows a symbolic link that the kernel's protected_symlinks rule
// would let it follow, and rewrites the file it leads to where that is; any other link is not
// followed, and a link that leads nowhere is a missing data file.
void RewriteSafetyTest::symbolicLink_data() {
    QTest::addColumn<Probe>("rewrite");
    QTest::addColumn<QByteArray>("rewritten");
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("followed");

    const QString denied = "5 File access denied";
    const QString notFound = "2 File not found";
    for (const auto& [name, rewrite, rewritten] :
         {std::tuple("record", recordUpdate(), withRecord("Ann", "5")),
          std::tuple("sound", soundToggle(), crlf(defaultLinesWith(17, "1")))}) {
        QTest::addRow("%s: own link", name)
            << rewrite << rewritten << Link{0755, Nobody, false, false, 0755} << "stored" << true;
        QTest::addRow("%s: link to a link", name)
            << rewrite << rewritten << Link{0755, Nobody, true, false, 0755} << "stored" << true;
        QTest::addRow("%s: dangling link", name)
            << rewrite << rewritten << Link{0755, Nobody, false, true, 0755} << notFound << false;
        QTest::addRow("%s: the data file's folder read-only", name)
            << rewrite << rewritten << Link{0755, Nobody, false, false, 0555} << denied << false;
        QTest::addRow("%s: own link in a sticky shared folder", name)
            << rewrite << rewritten << Link{01777, Nobody, false, false, 0755} << "stored" << true;
        QTest::addRow("%s: the folder owner's link in a sticky shared folder", name)
            << rewrite << rewritten << Link{01777, 0, false, false, 0755} << "stored" << true;
        // Not followed: the rewrite would replace the link, which the sticky folder refuses.
        QTest::addRow("%s: another user's link in a sticky shared folder", name)
            << rewrite << rewritten << Link{01777, AnotherUser, false, false, 0755} << denied
            << false;
        QTest::addRow("%s: another user's link to a link in a sticky shared folder", name)
            << rewrite << rewritten << Link{01777, AnotherUser, true, false, 0755} << denied
            << false;
    }
}

void RewriteSafetyTest::symbolicLink() {
    QFETCH(Probe, rewrite);
    QFETCH(QByteArray, rewritten);
    QFETCH(Link, link);
    QFETCH(QString, result);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("only root can give files to other users");
    // Under /tmp, so that user nobody can reach it.
    const fixture::ScratchFolder scratch(QStringLiteral("/tmp"));
    QCOMPARE(::chmod(".", 0755), 0);
    const QString away = scratch.path() + "/away";
    QVERIFY(QDir().mkdir("game") && QDir().mkdir(away));
    const auto give = [](const QString& path, uid_t owner) {
        return ::lchown(QFile::encodeName(path).constData(), owner, owner) == 0;
    };
    QVERIFY(give(away, Nobody));
    const QString data = away + "/Chidata.vll";
    writeBytes(data, defaultContent());
    QVERIFY(give(data, Nobody));
    QVERIFY(::chmod(QFile::encodeName(away).constData(), link.awayFolder) == 0);
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(away).constData(), 0755); });
    QVERIFY(QDir::setCurrent("game"));
    if (link.gameFolder == 0755)
        QVERIFY(give(".", Nobody));
    QCOMPARE(::chmod(".", link.gameFolder), 0);
    const QString target = link.dangling ? away + "/missing" : data;
    QVERIFY(QFile::link(link.throughSecond ? "second" : target, DataFileName));
    QVERIFY(give(DataFileName, link.owner));
    if (link.throughSecond) {
        QVERIFY(QFile::link(target, "second"));
        QVERIFY(give("second", link.owner));
    }

    QCOMPARE(outcomeUnprivileged(rewrite), result);

    QCOMPARE(readBytes(data), followed ? rewritten : defaultContent());
    QCOMPARE(QFileInfo(DataFileName).symLinkTarget(),
             link.throughSecond ? QDir::current().filePath("second") : target);
    QCOMPARE(QDir(".").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             link.throughSecond ? QStringList({DataFileName, "second"})
                                : QStringList(DataFileName));
    QCOMPARE(QDir(away).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList(DataFileName));
}

// Two players in one group share a folder and a data file of that group: each stores records in
// turn and reads the other's, and the file stays the group's.
void RewriteSafetyTest::sharedGroup() {
    if (::geteuid() != 0)
        QSKIP("only root can be two players");
    constexpr gid_t Games = 60;
    const Player ann{Nobody, Nobody, {Games}};
    const Player bob{AnotherUser, AnotherUser, {Games}};
    // Under /tmp, so that both players can reach it.
    const fixture::ScratchFolder scratch(QStringLiteral("/tmp"));
    QCOMPARE(::chmod(".", 0755), 0);
    QVERIFY(QDir().mkdir("shared"));
    QCOMPARE(::chown("shared", 0, Games), 0);
    QCOMPARE(::chmod("shared", 0770), 0);
    QVERIFY(QDir::setCurrent("shared"));
    writeBytes(DataFileName, defaultContent());
    QCOMPARE(::chown(DataFileName, 0, Games), 0);
    QCOMPARE(::chmod(DataFileName, 0660), 0);
    const auto best = [](int level) {
        return [level] {
            TextFile file(DataFileName);
            records::openOrCreate(file);
            const std::optional<qint32> stored = records::readStoredBest(file, 2 * level);
            file.close();
            return QString::number(stored.value_or(-1));
        };
    };
    const auto store = [](int level, qint32 moves) {
        return [level, moves] {
            records::storeRecord("Player", moves, 2 * level);
            return QStringLiteral("stored");
        };
    };

    QCOMPARE(outcomeUnprivileged(store(1, 7), ann), "stored");
    QCOMPARE(outcomeUnprivileged(best(1), bob), "7");
    QCOMPARE(outcomeUnprivileged(store(2, 9), bob), "stored");
    QCOMPARE(outcomeUnprivileged(best(2), ann), "9");
    QCOMPARE(outcomeUnprivileged(store(1, 5), ann), "stored");
    QCOMPARE(outcomeUnprivileged(best(1), bob), "5");
    QCOMPARE(outcomeUnprivileged(
                 [] {
                     records::rewriteSoundFlag([] { return 1; });
                     return QStringLiteral("stored");
                 },
                 bob),
             "stored");
    QCOMPARE(outcomeUnprivileged(soundFlagReader(), ann), "1");

    struct stat status {};
    QCOMPARE(::stat(DataFileName, &status), 0);
    QCOMPARE(status.st_gid, Games);
    QCOMPARE(status.st_mode & 07777, mode_t(0660));
    QCOMPARE(status.st_uid, AnotherUser);
}

// The manual page's promise: a rewrite replaces the file in one step, so a second name of the
// data file keeps the old content.
void RewriteSafetyTest::hardLinkSplit() {
    const fixture::ScratchFolder folder;
    writeBytes(DataFileName, defaultContent());
    QCOMPARE(::link(DataFileName, "second name"), 0);

    QCOMPARE(outcome(recordUpdate()), "stored");

    QCOMPARE(readBytes(DataFileName), withRecord("Ann", "5"));
    QCOMPARE(readBytes("second name"), defaultContent());
}

// What the lock, the wait for another copy's temporary file and the identity checks guard
// against: another copy that replaces a file at the wrong moment, where the locks do not keep
// it out.
void RewriteSafetyTest::anotherCopy_data() {
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<Probe>("operation");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QByteArray>("after");     // the data file's
    QTest::addColumn<QByteArray>("temporary"); // null: none left

    const QByteArray theirs = crlf(defaultLinesWith(3, "Bob"));
    const QByteArrayList withBoth = [] {
        QByteArrayList lines = defaultLinesWith(3, "Bob");
        lines[0] = "Ann";
        lines[1] = "5";
        return lines;
    }();
    const QString sharing = "32 I/O error 32";
    const auto replaceData = [theirs] { replace(DataFileName, theirs); };
    const Probe lockHeld = [] {
        records::RewriteWait waiting;
        const records::RewriteLock lock(waiting,
                                        records::Place::here(records::rewrittenDataFile()));
        return QString(dataFileLocked() ? "locked" : "unlocked");
    };

    // In a folder the player may write but not read, only the data file can be locked; one
    // that another copy replaced while this one waited for its lock is locked anew.
    QTest::newRow("data file replaced during the wait for its lock")
        << Scene{true, 0, 1, false, {}, Scene::AtFirstPause, replaceData} << lockHeld << "locked"
        << theirs << QByteArray();
    QTest::newRow("neither lock can be taken")
        << Scene{true, ENOLCK, 0, false, {}, Scene::AtFirstPause, {}} << recordUpdate() << sharing
        << defaultContent() << QByteArray();
    // Written 1.5 s ago, another copy's temporary file may still be in use: it is waited for,
    // and that copy's rewrite completes before this one's.
    QTest::newRow("another copy's temporary file of 1.5 s ago")
        << Scene{false,
                 0,
                 0,
                 false,
                 std::chrono::milliseconds(1500),
                 Scene::AtFirstPause,
                 [theirs] { replace(DataFileName, readBytes(TemporaryFileName)); }}
        << recordUpdate() << "stored" << crlf(withBoth) << QByteArray();
    QTest::newRow("data file replaced during the copy")
        << Scene{false, 0, 0, false, {}, Scene::AtFchmod, replaceData} << recordUpdate() << sharing
        << theirs << QByteArray();
    QTest::newRow("data file replaced during the sound toggle's copy")
        << Scene{false, 0, 0, false, {}, Scene::AtFchmod, replaceData} << soundToggle() << sharing
        << theirs << QByteArray();
    // That copy's file is neither put in place nor removed.
    QTest::newRow("temporary file replaced before the rename")
        << Scene{false,
                 0,
                 0,
                 false,
                 {},
                 Scene::AtFsync,
                 [theirs] { replace(TemporaryFileName, theirs); }}
        << recordUpdate() << sharing << defaultContent() << theirs;
    QTest::newRow("temporary file replaced before the sound toggle's rename")
        << Scene{false,
                 0,
                 0,
                 false,
                 {},
                 Scene::AtFsync,
                 [theirs] { replace(TemporaryFileName, theirs); }}
        << soundToggle() << sharing << defaultContent() << theirs;
    // Where a rename cannot refuse to replace, only a second look under the lock keeps the
    // default content from replacing a data file that another copy made during the wait.
    QTest::newRow("data file made during the wait, plain renames only")
        << Scene{false,
                 0,
                 1,
                 true,
                 {},
                 Scene::AtFirstPause,
                 [] { replace(DataFileName, crlf(defaultLinesWith(17, "1"))); }}
        << soundFlagReader() << "1" << crlf(defaultLinesWith(17, "1")) << QByteArray();
}

void RewriteSafetyTest::anotherCopy() {
    QFETCH(Scene, scene);
    QFETCH(Probe, operation);
    QFETCH(QString, result);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, temporary);
    const fixture::ScratchFolder folder;
    if (!scene.plainRenamesOnly)
        writeBytes(DataFileName, defaultContent());
    if (scene.temporaryWritten) {
        writeBytes(TemporaryFileName, crlf(defaultLinesWith(3, "Bob")));
        const auto written = std::chrono::system_clock::now() - *scene.temporaryWritten;
        const auto since =
            std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch());
        const timespec time{since.count() / 1'000'000'000, since.count() % 1'000'000'000};
        const timespec times[2] = {time, time};
        QCOMPARE(::utimensat(AT_FDCWD, TemporaryFileName, times, 0), 0);
    }

    fixture::ManualClock clock;
    ScriptedCalls calls;
    calls.refusesFolder = scene.refusesFolder;
    calls.lockError = scene.lockError;
    calls.busyLocks = scene.busyLocks;
    calls.plainRenamesOnly = scene.plainRenamesOnly;
    std::function<void()>& moment = scene.moment == Scene::AtFirstPause ? calls.atPause
                                    : scene.moment == Scene::AtFchmod   ? calls.atFchmod
                                                                        : calls.atFsync;
    moment = scene.other;
    clock.onPause = [&calls] { ScriptedCalls::runOnce(calls.atPause); };

    QCOMPARE(outcome(operation), result);
    QVERIFY2(!moment, "the other copy never came");
    QCOMPARE(readBytes(DataFileName), after);
    QCOMPARE(exists(TemporaryFileName), !temporary.isNull());
    if (!temporary.isNull())
        QCOMPARE(readBytes(TemporaryFileName), temporary);
}

// A rewrite killed at any moment leaves a data file with either the old or the new content.
void RewriteSafetyTest::killedRewrite_data() {
    QTest::addColumn<std::function<void(int)>>("rewrite");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<Content>("whole"); // whether a content is one the rewrites write whole

    // Ever fewer moves, so that every update is a record.
    QTest::newRow("record") << std::function<void(int)>([](int round) {
        records::storeRecord(round % 2 ? "Beta" : "Alpha", 1'000'000 - round, 2);
    }) << withRecord("Alpha", "1000000")
                            << Content([](const QByteArray& content) {
                                   // Takes name and count from the first two lines, without their
                                   // CR, and builds the whole file from them again. A file cut
                                   // short or with any other line changed differs from it.
                                   const QByteArrayList lines = content.split('\n');
                                   const QByteArray name = lines.value(0).chopped(1);
                                   const QByteArray count = lines.value(1).chopped(1);
                                   return (name == "Alpha" || name == "Beta") &&
                                          content == withRecord(name, count) && count.toInt() > 0;
                               });
    // Odd rounds write 1 and even ones 2, which is the default content again, so just two contents
    // are whole.
    QTest::newRow("sound") << std::function<void(int)>([](int round) {
        records::rewriteSoundFlag([round] { return round % 2 ? 1 : 2; });
    }) << defaultContent() << Content([](const QByteArray& content) {
        return content == defaultContent() || content == crlf(defaultLinesWith(17, "1"));
    });
}

void RewriteSafetyTest::killedRewrite() {
    QFETCH(std::function<void(int)>, rewrite);
    QFETCH(QByteArray, first);
    QFETCH(Content, whole);
    const fixture::ScratchFolder folder;
    writeBytes(DataFileName, first);

    int interrupted = 0;
    // Each child runs for a random time below 5 ms. The folder is not reset, so the next child
    // starts from the file, and any temporary file, that the last kill left.
    for (int kill = 0; kill < 100; ++kill) {
        const pid_t child = ::fork();
        if (child == 0)
            rewriteUntilKilled(rewrite);
        // Has to come before the kill: after a failed fork, child is -1, and a signal to -1 goes
        // to every process this user may signal.
        QVERIFY(child > 0);
        ::usleep(QRandomGenerator::global()->bounded(5000));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so the file is not read while it may still be
        // changing.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status), "the rewrite failed by itself");
        QVERIFY2(whole(readBytes(DataFileName)), qPrintable("after kill " + QString::number(kill)));
        // Adds 1 when a temporary file is there, the sign of a rewrite cut off before its rename.
        interrupted += exists(TemporaryFileName);
    }
    // Otherwise every kill came between rewrites and proved nothing.
    QVERIFY(interrupted > 0);
}

void RewriteSafetyTest::renameReplacesTheTarget() {
    const fixture::ScratchFolder folder;
    writeBytes("new", "new\r\n");
    writeBytes("old", "old\r\n");

    records::renameReplacing("new", "old");
    QCOMPARE(readBytes("old"), "new\r\n");
    QVERIFY(!exists("new"));
}

// No windows are used, so a core application is enough.
QTEST_GUILESS_MAIN(RewriteSafetyTest)
#include "tst_rewritesafety.moc"
