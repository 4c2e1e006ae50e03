/*
 * Maps a difficulty level to the bound of its secret number and back.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace core {

// Level L draws its secret number below 10^(L+1).
inline constexpr std::array<std::int32_t, 8> levelTable{100,     1000,     10000,     100000,
                                                        1000000, 10000000, 100000000, 1000000000};

// Takes 1 to 8; for any other level at() throws std::out_of_range.
constexpr std::int32_t boundOf(int level) {
    return levelTable.at(level - 1);
}

// For example, 1000 gives level 2, and 500 gives nullopt.
constexpr std::optional<int> levelOf(std::int32_t bound) {
    for (int level = 1; level <= 8; ++level)
        if (boundOf(level) == bound)
            return level;
    return std::nullopt;
}

} // namespace core
