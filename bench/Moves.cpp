/*
 * Drives a game only through the three MoveSide callbacks, so the same measurement fits any
 * implementation of the moves. The time mode clocks whole rounds, event handling included. The
 * count mode warms up first, then lets callgrind see a single play call.
 */
#include "Moves.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <valgrind/callgrind.h>

namespace bench {
namespace {

const QString larger = QStringLiteral("100");
const QString smaller = QStringLiteral("-1");

void round(const MoveSide& side) {
    for (int move = 1; move < 100; ++move)
        side.play(move % 2 ? smaller : larger);
    side.play(QString::number(side.secret()));
}

int timeMoves(const MoveSide& side, long moves) {
    const auto start = std::chrono::steady_clock::now();
    // Only whole rounds are played: 250 moves asked for make 300, and 0, which atol also gives for
    // text that is no number, makes none.
    for (long done = 0; done < moves; done += 100) {
        round(side);
        // The event loop runs between a player's moves.
        QCoreApplication::processEvents();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return 0;
}

int countMove(const MoveSide& side, bool hit) {
    for (int move = 0; move < 10; ++move)
        side.play(move % 2 ? smaller : larger);
    if (hit) {
        side.play(QString::number(side.secret()));
        side.recordDone();
        side.play(larger);
    }
    QCoreApplication::processEvents();
    // The secret is asked for again after the warm-up hit, and the text is built before the
    // counters are zeroed, so neither adds to the count.
    const QString entry = hit ? QString::number(side.secret()) : larger;
    CALLGRIND_ZERO_STATS;
    side.play(entry);
    CALLGRIND_DUMP_STATS_AT("move");
    return 0;
}

} // namespace

int runMoves(int argc, char* argv[], const MoveSide& side) {
    if (argc == 3 && std::strcmp(argv[1], "time") == 0)
        return timeMoves(side, std::atol(argv[2]));
    // A second word other than "hit" counts a miss.
    if (argc == 3 && std::strcmp(argv[1], "count") == 0)
        return countMove(side, std::strcmp(argv[2], "hit") == 0);
    std::fprintf(stderr, "usage: %s time N | count miss | count hit\n", argv[0]);
    return 2;
}

} // namespace bench
