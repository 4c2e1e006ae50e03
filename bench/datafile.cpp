// The data file at scale, in the current directory, as one whole process:
//   datafile store   the record update: a new best of level 1 into Chidata.vll
//   datafile read    the records window's read: lines 1 to 16, then close
// Each prints the nanoseconds of the operation itself.
#include "records/DataFile.h"
#include "records/TextFile.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

void readSixteenLines() {
    records::TextFile file(QString::fromLatin1(records::DataFileName));
    file.openForReading();
    for (int line = 1; line <= 16; ++line)
        file.readLine();
    file.close();
}

} // namespace

int main(int argc, char* argv[]) {
    const bool store = argc == 2 && std::strcmp(argv[1], "store") == 0;
    if (!store && !(argc == 2 && std::strcmp(argv[1], "read") == 0)) {
        std::fprintf(stderr, "usage: %s store | read\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    if (store)
        records::storeRecord(QStringLiteral("Ann"), 5, 2);
    else
        readSixteenLines();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return 0;
}
