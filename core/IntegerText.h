#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace core {

// The one integer text rule of the game (guesses, stored bests, the sound setting):
// codes 0..32 trimmed at both ends, then a signed 32-bit decimal, or "$", "x", "X", "0x", "0X"
// and hexadecimal digits that fit in 32 bits (2^31 and above wrap to negative).
std::optional<std::int32_t> parseInteger(QStringView text);

// The same rule over a text that comes in pieces, holding none of them: a line of any length
// is parsed in constant memory.
class IntegerParser {
  public:
    void add(QStringView piece);
    // A piece of 8-bit text whose first 128 codes are ASCII (Windows-1251): the rule's
    // characters are all among them.
    void add(QByteArrayView piece);
    std::optional<std::int32_t> value() const;

  private:
    template <typename Unit> void addUnits(const Unit* from, const Unit* to);
    enum class State { Leading, Signed, Zero, Decimal, HexStart, Hex, Trailing, Invalid };

    void add(char16_t c);
    void addDecimalDigit(char16_t c);
    void addHexDigit(int digit);

    State state_ = State::Leading;
    bool negative_ = false;
    std::int64_t value_ = 0;
};

} // namespace core
