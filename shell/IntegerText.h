#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace shell {

// The one integer text rule of the game (guesses, stored bests, the sound setting):
// codes 0..32 trimmed at both ends, then a signed 32-bit decimal, or "$", "x", "X", "0x", "0X"
// and hexadecimal digits that fit in 32 bits (2^31 and above wrap to negative).
std::optional<std::int32_t> parseInteger(const QString& text);

} // namespace shell
