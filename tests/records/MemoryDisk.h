#pragma once

#include "InstalledCalls.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fixture {

// The current folder in memory, behind the system-call seam, with what a power cut could leave
// of it. Installed while the object lives.
//
// The disk follows a journalling file system such as ext4 in its default mode: what a file's
// fsync covered is on disk; a write made since may be missing or there in part, each 4096-byte
// page at any of the versions it had, the file's length at any of its lengths; creations,
// renames and removals since the folder's last fsync may be missing, though never one while a
// later one is there.
// Calls that change no content and no name (opening the folder, locking) leave the disk as it
// was. Only bare names and "." are found.
class MemoryDisk : public InstalledCalls {
  public:
    // Names and their bytes.
    using Files = std::map<std::string, std::string>;

    MemoryDisk();

    // The folder holds these files, all on disk, and no call has been made yet.
    void reset(const Files& files = {});
    Files files() const;
    // Every state the disk could come back in after a power cut now.
    std::set<Files> crashStates() const;
    // The file's bytes now; nullptr when there is none.
    const std::string* find(const std::string& name) const;
    // The permission bits of files: 0644 unless set, and those a creation asked for with the
    // umask 022.
    void setPermissions(const std::string& name, mode_t permissions);
    std::map<std::string, mode_t> permissions() const;
    // Gives the file an extended attribute; the access ACL ("system.posix_acl_access", as the
    // kernel keeps it) sets its permission bits as well.
    void setAttribute(const std::string& name, const std::string& attribute,
                      const std::string& value);
    // The folder's default ACL (empty for none), which every file made in it takes as its access
    // ACL, narrowed by the permission bits its creation asked for, instead of the umask.
    void setDefaultAcl(const std::string& acl);
    // The folder seen through a mount that hides extended attributes (bindfs --xattr-none):
    // listing them is not supported, none is found, none can be set or removed, yet the ACLs
    // beneath still decide who may open a file, and a default ACL is still taken.
    void hideAttributes(bool hidden) { hidesAttributes_ = hidden; }

    // Who may do what with a file, by its permission bits and its access ACL: its "owner", a
    // member of its owning "group" alone, the "others", and each user and each group its ACL
    // names ("user 4243"; "group 60" for a member of that group alone).
    using Access = std::map<std::string, mode_t>;
    Access access(const std::string& name) const;
    // Someone whom `now` lets do more than `before`, with what each lets them; empty where no one.
    static std::string gainer(const Access& before, const Access& now);
    // A call made, by the name its file was opened by: {"fsync", "."}, or for a rename
    // {"rename", "Chidata.dak Chidata.vll"}.
    struct Call {
        std::string call;
        std::string name;
    };
    // The calls made since the reset.
    const std::vector<Call>& calls() const { return calls_; }
    // Runs after every call, once it is in calls().
    void onCall(std::function<void()> observer) { observer_ = std::move(observer); }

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
    struct Inode;
    using Names = std::map<std::string, std::shared_ptr<Inode>>;
    struct OpenFile {
        std::string name;
        std::shared_ptr<Inode> inode; // none for the folder
        bool reads;
        bool writes;
        std::size_t offset = 0;
    };
    // A creation, rename or removal the folder's fsync has not yet covered.
    struct NameChange {
        std::string from; // empty for a creation
        std::string to;   // empty for a removal
        std::shared_ptr<Inode> inode;
    };

    static int describe(const Inode* inode, struct stat* status);
    OpenFile* openFile(int fd);
    std::string nameOf(int fd) const;
    void record(const char* call, std::string name);

    Names names_;
    Names namesOnDisk_;
    std::vector<NameChange> nameChanges_;
    std::map<int, OpenFile> openFiles_;
    int nextFd_;
    std::vector<Call> calls_;
    std::function<void()> observer_;
    std::string defaultAcl_;
    bool hidesAttributes_ = false;
};

} // namespace fixture
