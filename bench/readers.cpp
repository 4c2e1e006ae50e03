// The data file's readers as whole processes, on the data file in the current directory:
//   readers activation   the main window's activation read: the sound setting of line 17
//   readers best         the best-result check after a win at level 1: line 2 as a number
//   readers records      the records window shown (QT_QPA_PLATFORM=offscreen): from its show to
//                        its first frame on the screen
// Each prints the nanoseconds of the operation itself; the peak resident size is the process's.
#include "FirstPaint.h"
#include "InProcessGame.h"
#include "records/DataFile.h"
#include "records/TextFile.h"
#include "records/Unit3.h"
#include "shell/Application.h"

#include <chrono>
#include <cstdio>
#include <string_view>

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

} // namespace

int main(int argc, char* argv[]) {
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (mode == "activation")
        readDataFile([](records::TextFile& file) { records::readSoundFlag(file); });
    else if (mode == "best")
        readDataFile([](records::TextFile& file) { records::readStoredBest(file, 2); });
    else if (mode == "records")
        return showRecordsWindow(argc, argv);
    else {
        std::fprintf(stderr, "usage: %s activation | best | records\n", argv[0]);
        return 2;
    }
    return 0;
}
