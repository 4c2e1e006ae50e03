/*
 * Hands out one replaceable global wait object, whose default reads the steady clock and blocks
 * the calling thread.
 */
#include "records/Waiting.h"

#include <thread>

namespace records {
namespace {

Waiting plainWaiting;
// Never null, since installWaiting turns nullptr into &plainWaiting; installedWaiting dereferences
// it unchecked.
Waiting* installed = &plainWaiting;

} // namespace

Waiting::Clock::time_point Waiting::now() const {
    return Clock::now();
}

void Waiting::pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

void installWaiting(Waiting* waiting) {
    installed = waiting ? waiting : &plainWaiting;
}

Waiting& installedWaiting() {
    return *installed;
}

} // namespace records
