// The data file's readers as whole processes, on the data file in the current directory:
//   readers activation   the main window's activation read: the sound setting of line 17
//   readers best         the best-result check after a win at level 1: line 2 as a number
//   readers records      the records window shown (QT_QPA_PLATFORM=offscreen): from its show to
//                        its first frame on the screen
//   readers update       the record update at level 1 with more moves than any stored best: its
//                        pass over line 1 to the move count that decides, storing nothing
//   readers scan         a plain memchr pass over the file, read as the text file reads it
// Each prints the nanoseconds of the operation itself; the peak resident size is the process's.
// An I/O error is reported as the game's error box words it, with exit code 1.
#include "FirstPaint.h"
#include "InProcessGame.h"
#include "records/DataFile.h"
#include "records/FileErrors.h"
#include "records/TextFile.h"
#include "records/Unit3.h"
#include "shell/Application.h"

#include "core/Errors.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void printSince(Clock::time_point start) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    std::printf("%lld\n", static_cast<long long>(elapsed.count()));
    std::fflush(stdout);
}

template <class Read> void readDataFile(Read read) {
    const auto start = Clock::now();
    records::TextFile file(QString::fromLatin1(records::DataFileName));
    records::openOrCreate(file);
    read(file);
    file.close();
    printSince(start);
}

// Reads as the text file does, and looks for a byte that the benchmarks' files do not hold.
void scan() {
    const auto start = Clock::now();
    const int fd = ::open(records::DataFileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw records::fileError(QString::fromLatin1(records::DataFileName), errno);
    std::vector<char> buffer(64 * 1024);
    std::size_t found = 0;
    ssize_t count;
    while ((count = ::read(fd, buffer.data(), buffer.size())) > 0)
        found += std::memchr(buffer.data(), '\x1a', count) != nullptr;
    const int error = errno;
    ::close(fd);
    if (count < 0)
        throw records::fileError(QString::fromLatin1(records::DataFileName), error);
    printSince(start);
    if (found != 0)
        std::fprintf(stderr, "the file holds Ctrl-Z bytes\n");
}

int showRecordsWindow(int argc, char* argv[]) {
    bench::FrameApplication qt(argc, argv);
    shell::Application application;
    application.setErrorBox(bench::fatalErrorBox());
    application.CreateForm(Form3);
    const auto start = Clock::now();
    qt.watchFrame([] { return static_cast<const QWidget*>(Form3); },
                  [start] {
                      printSince(start);
                      std::_Exit(0);
                  });
    application.guard([] { Form3->Show(); });
    return application.Run();
}

int run(std::string_view mode, int argc, char* argv[]) {
    if (mode == "activation") {
        readDataFile([](records::TextFile& file) { records::readSoundFlag(file); });
    } else if (mode == "best") {
        readDataFile([](records::TextFile& file) { records::readStoredBest(file, 2); });
    } else if (mode == "records") {
        return showRecordsWindow(argc, argv);
    } else if (mode == "update") {
        const auto start = Clock::now();
        records::storeRecord(QStringLiteral("Ann"), std::numeric_limits<qint32>::max(), 2);
        printSince(start);
    } else if (mode == "scan") {
        scan();
    } else {
        std::fprintf(stderr, "usage: %s activation | best | records | update | scan\n", argv[0]);
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Caught here, so that the files the operation made are removed on the way out.
    try {
        return run(argc == 2 ? argv[1] : "", argc, argv);
    } catch (const core::Exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(shell::errorBoxText(error.message())));
        return 1;
    }
}
