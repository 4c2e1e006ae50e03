// The data file at scale, in the current directory, as one whole process:
//   datafile store          the record update: a new best of level 1 into Chidata.vll
//   datafile store-nowait   the same without waiting for the disk (fsync does nothing)
//   datafile store-unlocked the same without the rewrite lock, as it was before there was one
//   datafile lock           the rewrite lock alone: taken and released, the mean of 10000 times
//   datafile read           the records window's read: lines 1 to 16, then close
//   datafile activation     the main window's activation read: the sound setting of line 17
// Each prints the nanoseconds of the operation itself. A file error is printed with exit code 1.
#include "records/DataFile.h"
#include "core/Errors.h"
#include "records/Rewrite.h"
#include "records/SystemCalls.h"
#include "records/TextFile.h"

#include <QScopeGuard>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string_view>

namespace {

class NoWaitCalls : public records::SystemCalls {
  public:
    int fsync(int) override { return 0; }
};

// The lock's open of the folder, the first, fails; the rewrite then goes on without a lock and
// makes exactly the calls it made before it had one.
class UnlockedCalls : public records::SystemCalls {
  public:
    int open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_DIRECTORY) != 0 && !refused_) {
            refused_ = true;
            errno = EACCES;
            return -1;
        }
        return SystemCalls::open(path, flags, mode);
    }

  private:
    bool refused_ = false;
};

constexpr int Locks = 10000;

void takeLocks() {
    for (int i = 0; i < Locks; ++i) {
        records::RewriteWait waiting;
        const records::RewriteLock lock(waiting,
                                        records::Place::here(records::rewrittenDataFile()));
    }
}

void readSixteenLines() {
    records::TextFile file(QString::fromLatin1(records::DataFileName));
    file.openForReading();
    for (int line = 1; line <= 16; ++line)
        file.readLine();
    file.close();
}

void readSoundFlag() {
    records::TextFile file(QString::fromLatin1(records::DataFileName));
    records::openOrCreate(file);
    records::readSoundFlag(file);
    file.close();
}

int run(const std::string_view mode, const char* program) {
    const bool store = mode == "store" || mode == "store-nowait" || mode == "store-unlocked";
    if (!store && mode != "read" && mode != "activation" && mode != "lock") {
        std::fprintf(stderr,
                     "usage: %s store | store-nowait | store-unlocked | lock | read | activation\n",
                     program);
        return 2;
    }
    NoWaitCalls noWait;
    UnlockedCalls unlocked;
    if (mode == "store-nowait")
        records::installSystemCalls(&noWait);
    if (mode == "store-unlocked")
        records::installSystemCalls(&unlocked);
    const auto restore = qScopeGuard([] { records::installSystemCalls(nullptr); });
    const auto start = std::chrono::steady_clock::now();
    if (store)
        records::storeRecord(QStringLiteral("Ann"), 5, 2);
    else if (mode == "lock")
        takeLocks();
    else if (mode == "read")
        readSixteenLines();
    else
        readSoundFlag();
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (mode == "lock")
        elapsed /= Locks;
    std::printf("%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Caught here, so that the files the operation made are removed on the way out.
    try {
        return run(argc == 2 ? argv[1] : "", argv[0]);
    } catch (const core::Exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
}
