#pragma once

#include "records/TextFile.h"
#include "records/Waiting.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The whole protocol of a rewrite of the data file, where the safety of the records on a shared
// or network folder is decided: the place (a link followed or not), the lock and its wait, the
// temporary file's name, what the new file keeps of the old, the identity checks before the
// rename, and the renames with their fallbacks.
namespace records {

// The file that rewrites replace, as its format describes it: its name in the current folder,
// the name of its temporary file beside it, and the content it is made with where it is missing.
struct RewrittenFile {
    const char* name;
    const char* temporaryName;
    void (*writeDefault)(TextFile& file);
};

// Where a rewrite works: the data file's folder, and the names of the data file and of its
// temporary file, which lies beside it. The current folder, unless the data file's name is a
// link the rewrite follows (see the data file).
struct Place {
    QString folder;
    QString data;
    QString temporary;

    static Place here(const RewrittenFile& file);
};

// One rewrite's time for waiting for another copy: two seconds of the installed clock for
// everything it waits for, the lock and the temporary file's name, with one begin before the
// first pause and one end when the object ends.
class RewriteWait {
  public:
    RewriteWait();
    ~RewriteWait();
    RewriteWait(const RewriteWait&) = delete;
    RewriteWait& operator=(const RewriteWait&) = delete;

    // The time on the installed clock.
    records::Waiting::Clock::time_point now() const;
    // Waits a little; false once the time is up.
    bool tryPause();
    // Waits a little, or fails with the sharing error once the time is up.
    void pause();
    // Tries `attempt` until it succeeds, pausing between tries; false when the last try, once
    // the time is up, failed too.
    bool retry(const std::function<bool()>& attempt);

  private:
    records::Waiting::Clock::time_point deadline_;
    bool waited_ = false;
};

// Held for the whole of a rewrite of the data file, from before the data file is read until
// the new one is in place, so that the rewrites of two copies of the game in one folder never
// interleave: each would remove the other's temporary file, and the rename would put the
// other's half-written file in place. Readers need none: a rename swaps whole files.
//
// Two flocks, so that nothing is added beside the data file: one on the data file's folder, which
// no rename replaces and which alone excludes while there is no data file, and one on the data
// file itself, which holds where the folder cannot be opened (a folder the player may write but
// not read) and between a copy that can lock the folder and one that cannot. Both hold on local
// file systems and within one FUSE mount. On NFS, which locks only files open for writing, the
// data file's lock is taken on it open for writing and holds between its computers; elsewhere
// between computers sharing a folder (SMB, two FUSE mounts) the locks do not meet, and the
// temporary file's name keeps two rewrites apart (see the data file).
//
// A copy holding the lock is waited for up to two seconds (a rewrite of a 100 MB data file
// takes a fraction of that); then the rewrite fails with "I/O error 32", the old platform's
// code for a file that another program holds. So does a rewrite for which neither lock can be
// taken.
class RewriteLock {
  public:
    // Waits for another copy within `waiting`'s time.
    RewriteLock(RewriteWait& waiting, const Place& place);
    ~RewriteLock();
    RewriteLock(const RewriteLock&) = delete;
    RewriteLock& operator=(const RewriteLock&) = delete;

    // False only when the folder cannot be locked and there is no data file to lock: then
    // nothing excludes another copy.
    bool held() const { return folder_ >= 0 || file_ >= 0; }
    // Whether there was a data file when the lock was taken.
    bool foundDataFile() const { return foundDataFile_; }

  private:
    int folder_ = -1;
    int file_ = -1;
    bool foundDataFile_ = false;
};

// A file that a rewrite has just made, removed again unless the rewrite completes.
class Created;

// One rewrite of the data file, from the lock to the new file in place. Made, it holds the lock,
// the data file open for reading and the temporary file, its own, open for writing with what the
// data file has (see the data file); the caller copies the lines across and completes it. Ended
// without that, it removes its temporary file and leaves the data file as it was.
class Rewrite {
  public:
    enum class MissingDataFile { Fails, Created };
    // A missing data file fails with "File not found", or is created with the default content
    // first.
    Rewrite(const RewrittenFile& file, MissingDataFile missing);
    ~Rewrite();
    Rewrite(const Rewrite&) = delete;
    Rewrite& operator=(const Rewrite&) = delete;

    TextFile& data() { return data_; }
    TextFile& temporary() { return temporary_; }
    // The temporary file, complete and on disk, takes the data file's place in one step, unless
    // another copy has replaced either meanwhile (the sharing error).
    void complete();

  private:
    Place place_;
    RewriteWait waiting_;
    std::optional<RewriteLock> lock_;
    TextFile data_;
    TextFile temporary_;
    std::unique_ptr<Created> created_;
};

// Opens `file` for reading; false only when it is missing: one that is there but cannot be
// opened right now (too many open files, no read permission) still holds the records.
bool openExisting(TextFile& file);

// For a reader that found no data file: under the rewrite lock, makes `file` with its default
// content unless another copy has made it meanwhile, then opens `reading`, on it, for reading.
void openAfterCreating(TextFile& reading, const RewrittenFile& file);

// Gives the closed file `from` the name `to`, replacing any file of that name in one step, and
// makes the change durable.
void renameReplacing(const QString& from, const QString& to);

} // namespace records
