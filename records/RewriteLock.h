#pragma once

#include "records/Waiting.h"

#include <QString>
#include <chrono>
#include <functional>

namespace records {

// Where a rewrite works: the data file's folder, and the names of the data file and of its
// temporary file, which lies beside it. The current folder, unless the data file's name is a
// link the rewrite follows (see the data file).
struct Place {
    QString folder;
    QString data;
    QString temporary;

    static Place here();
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
    explicit RewriteLock(RewriteWait& waiting, const Place& place = Place::here());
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

} // namespace records
