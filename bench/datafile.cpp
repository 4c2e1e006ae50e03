// The data file at scale, in the current directory, as one whole process:
//   datafile store          the record update: a new best of level 1 into Chidata.vll
//   datafile store-nowait   the same without waiting for the disk (fsync does nothing)
//   datafile read           the records window's read: lines 1 to 16, then close
//   datafile activation     the main window's activation read: the sound setting of line 17
// Each prints the nanoseconds of the operation itself.
#include "records/DataFile.h"
#include "records/SystemCalls.h"
#include "records/TextFile.h"

#include <chrono>
#include <cstdio>
#include <string_view>

namespace {

class NoWaitCalls : public records::SystemCalls {
  public:
    int fsync(int) override { return 0; }
};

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

} // namespace

int main(int argc, char* argv[]) {
    const std::string_view mode = argc == 2 ? argv[1] : "";
    const bool store = mode == "store" || mode == "store-nowait";
    if (!store && mode != "read" && mode != "activation") {
        std::fprintf(stderr, "usage: %s store | store-nowait | read | activation\n", argv[0]);
        return 2;
    }
    NoWaitCalls noWait;
    if (mode == "store-nowait")
        records::installSystemCalls(&noWait);
    const auto start = std::chrono::steady_clock::now();
    if (store)
        records::storeRecord(QStringLiteral("Ann"), 5, 2);
    else if (mode == "read")
        readSixteenLines();
    else
        readSoundFlag();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    records::installSystemCalls(nullptr);
    std::printf("%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return 0;
}
