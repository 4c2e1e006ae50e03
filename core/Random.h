#pragma once

#include <cstdint>
#include <functional>

namespace core {

// A uniform draw from 0 to n - 1, the generator re-seeded from the time of day, to the
// millisecond, before every draw.
std::int32_t Random(std::int32_t n);

// Tests replace the clock that seeds the generator; an empty function restores the real one.
void setRandomClock(std::function<std::int64_t()> clock);

} // namespace core
