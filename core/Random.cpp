/*
 * Draws random numbers from a generator seeded afresh by a replaceable clock.
 */
#include "core/Random.h"

#include <QTime>
#include <random>

namespace core {
namespace {

// The function-local static is built on first use, so a draw during static initialisation works
// too.
std::function<std::int64_t()>& clock() {
    static std::function<std::int64_t()> source;
    return source;
}

std::int64_t timeOfDay() {
    return clock() ? clock()() : QTime::currentTime().msecsSinceStartOfDay();
}

} // namespace

std::int32_t Random(std::int32_t n) {
    if (n <= 0)
        return 0;
    // Two draws with the same n within one millisecond give the same number.
    std::mt19937 generator(static_cast<std::uint32_t>(timeOfDay()));
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(generator);
}

void setRandomClock(std::function<std::int64_t()> source) {
    clock() = std::move(source);
}

} // namespace core
