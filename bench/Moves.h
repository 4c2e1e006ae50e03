#pragma once

#include <QString>
#include <functional>

namespace bench {

// Runs a moves benchmark from the command line:
//   time N      prints the nanoseconds that N moves take, in rounds of 100 each ended by a hit
//               that is no record (the memo is cleared, as in play)
//   count miss  one move answering "Меньше!", after warm-up, between callgrind's zeroing and
//               its dump "move"
//   count hit   one hit that beats the stored best, so that the record entry window opens
// `play` makes one move with the entry; `secret` tells the number to hit; `recordDone` closes
// the record entry window after a warm-up record and restores a best that the next hit beats.
struct MoveSide {
    std::function<void(const QString& entry)> play;
    std::function<int()> secret;
    std::function<void()> recordDone;
};

int runMoves(int argc, char* argv[], const MoveSide& side);

} // namespace bench
