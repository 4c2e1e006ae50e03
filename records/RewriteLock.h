#pragma once

namespace records {

// Held for the whole of a rewrite of the data file, from before the data file is read until
// the new one is in place, so that the rewrites of two copies of the game in one folder never
// interleave: each would remove the other's temporary file, and the rename would put the
// other's half-written file in place. Readers need none: a rename swaps whole files.
//
// The lock is on the current folder, which both copies share and no rename replaces, so that no
// file is added beside the data file. A copy holding it is waited for up to two seconds (a
// rewrite of a 100 MB data file takes a fraction of that); then the rewrite fails with
// "I/O error 32", the old platform's code for a file that another program holds. Where the
// folder cannot be locked at all (it is not readable, or its file system has no locks) the
// rewrite goes on without: the lock never fails a rewrite that would succeed alone.
class RewriteLock {
  public:
    RewriteLock();
    ~RewriteLock();
    RewriteLock(const RewriteLock&) = delete;
    RewriteLock& operator=(const RewriteLock&) = delete;

  private:
    int fd_ = -1;
};

} // namespace records
