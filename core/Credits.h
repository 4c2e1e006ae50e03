#pragma once

#include <QString>
#include <cstdint>

// The hidden credit sequence: the counting value four times, then the three stage values.
namespace core::credits {

// Above every range bound, so it always answers "Меньше!" and never resets the count.
inline constexpr std::int32_t countingValue = 1357924680;
inline constexpr std::int32_t firstStageValue = 271828;
inline constexpr std::int32_t secondStageValue = 31;
inline constexpr std::int32_t signatureValue = 577;
inline constexpr int countNeeded = 4;

inline const QString signature =
    QStringLiteral("   Числовик 1.1 написала команда \"Числовика\", декабрь 2026 г.");

} // namespace core::credits
