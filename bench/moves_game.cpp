// The main window's moves, offscreen, in one process (see Moves.h).
#include "InProcessGame.h"
#include "Moves.h"
#include "game/Unit1.h"
#include "records/Unit4.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    // A stored best of 1 makes every hit of the timed rounds no record.
    const bool timed = argc > 1 && qstrcmp(argv[1], "time") == 0;
    const QByteArray first = bench::dataFileWithBest(timed ? "1" : "9999");
    const bench::InProcessGame game(first);
    return bench::runMoves(argc, argv,
                           {.play =
                                [](const QString& entry) {
                                    Form1->pole->setText(entry);
                                    Form1->BitBtn1->click();
                                },
                            .secret = [] { return Form1->secretNumber; },
                            .recordDone =
                                [first] {
                                    Form4->Close();
                                    bench::writeDataFile(first);
                                }});
}
