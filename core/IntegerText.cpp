/*
 * Parses integer text with a state machine fed one character at a time, so a number may be split
 * across calls at any point. The pieces, 16-bit or 8-bit, go through one template loop that jumps
 * over long runs of blanks and zeros and hands the rest to the state switch. State, sign and value
 * carry over between pieces; once the state is Invalid, further input is ignored. The result is
 * read at the end and is empty unless the text forms a complete number.
 */
#include "core/IntegerText.h"

#include <algorithm>

namespace core {
namespace {

// Control codes such as tab, line feed and NUL count as blanks too, not just the space.
bool isBlank(char16_t c) {
    return c <= 32;
}

bool isDecimalDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

int hexValue(char16_t c) {
    if (isDecimalDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

constexpr qsizetype Block = 64;

// Without an early exit, so that the compiler can use vector instructions.
template <typename Unit> bool allBlank(const Unit* block) {
    // The block is blank exactly when its largest code is, so one comparison after the loop
    // decides for all 64.
    Unit highest = 0;
    for (qsizetype i = 0; i < Block; ++i)
        highest = std::max(highest, block[i]);
    return isBlank(highest);
}

template <typename Unit> bool allZeros(const Unit* block) {
    Unit differs = 0;
    for (qsizetype i = 0; i < Block; ++i)
        differs |= block[i] ^ Unit('0');
    return differs == 0;
}

// The first character that is no blank, or `to`; a run of blanks is passed a block at a time.
template <typename Unit> const Unit* skipBlanks(const Unit* from, const Unit* to) {
    // Whole blocks go first; the second loop finishes the last partial block, or finds the exact
    // stop inside a mixed one.
    while (to - from >= Block && allBlank(from))
        from += Block;
    while (from != to && isBlank(*from))
        ++from;
    return from;
}

// The same for zeros.
template <typename Unit> const Unit* skipZeros(const Unit* from, const Unit* to) {
    while (to - from >= Block && allZeros(from))
        from += Block;
    while (from != to && *from == Unit('0'))
        ++from;
    return from;
}

} // namespace

std::optional<std::int32_t> parseInteger(QStringView text) {
    IntegerParser parser;
    parser.add(text);
    return parser.value();
}

void IntegerParser::add(QStringView piece) {
    addUnits(piece.utf16(), piece.utf16() + piece.size());
}

void IntegerParser::add(QByteArrayView piece) {
    // Unsigned matters here: as negative values, codes above 127 would be missed by the maximum in
    // allBlank and pass for blanks.
    const auto* const bytes = reinterpret_cast<const unsigned char*>(piece.data());
    addUnits(bytes, bytes + piece.size());
}

template <typename Unit> void IntegerParser::addUnits(const Unit* c, const Unit* const end) {
    while (state_ != State::Invalid) {
        // Blanks around the number, and zeros before it, may come by the million. (After a
        // first zero alone an "x" still starts a hexadecimal.)
        if (state_ == State::Leading || state_ == State::Trailing)
            c = skipBlanks(c, end);
        else if (value_ == 0 && (state_ == State::Decimal || state_ == State::Hex))
            c = skipZeros(c, end);
        if (c == end)
            return;
        // A skipped run leaves state_ and value_ as they were, so the skipping changes speed, not
        // the result.
        add(char16_t(*c++));
    }
}

void IntegerParser::add(char16_t c) {
    if (isBlank(c)) {
        // A blank ends a number that has at least one digit. After a bare sign or hexadecimal
        // prefix it is an error, so "- 5" and "$ 5" are rejected.
        if (state_ == State::Zero || state_ == State::Decimal || state_ == State::Hex)
            state_ = State::Trailing;
        else if (state_ != State::Leading && state_ != State::Trailing)
            state_ = State::Invalid;
        return;
    }
    switch (state_) {
    case State::Leading:
        if (c == u'+' || c == u'-') {
            negative_ = c == u'-';
            state_ = State::Signed;
        } else if (c == u'$' || c == u'x' || c == u'X') {
            state_ = State::HexStart;
        } else if (c == u'0') {
            state_ = State::Zero;
        } else {
            addDecimalDigit(c);
        }
        return;
    case State::Zero:
        // A prefix is accepted after one unsigned zero: "0x1F" gives 31, while "00x1F" and "-0x1F"
        // are invalid because their zeros have already led to Decimal.
        if (c == u'x' || c == u'X')
            state_ = State::HexStart;
        else
            addDecimalDigit(c);
        return;
    case State::Signed:
    case State::Decimal:
        addDecimalDigit(c);
        return;
    case State::HexStart:
    case State::Hex:
        addHexDigit(hexValue(c));
        return;
    case State::Trailing:
    case State::Invalid:
        state_ = State::Invalid;
        return;
    }
}

void IntegerParser::addDecimalDigit(char16_t c) {
    if (!isDecimalDigit(c)) {
        state_ = State::Invalid;
        return;
    }
    // The negative range reaches one further: "-2147483648" passes and "2147483648" does not.
    // Checking after each digit keeps value_ far below the 64-bit limit.
    const std::int64_t limit = negative_ ? 2147483648LL : 2147483647LL;
    value_ = value_ * 10 + (c - u'0');
    state_ = value_ <= limit ? State::Decimal : State::Invalid;
}

void IntegerParser::addHexDigit(int digit) {
    if (digit < 0) {
        state_ = State::Invalid;
        return;
    }
    value_ = value_ * 16 + digit;
    state_ = value_ <= 0xFFFFFFFFLL ? State::Hex : State::Invalid;
}

std::optional<std::int32_t> IntegerParser::value() const {
    switch (state_) {
    case State::Zero:
    case State::Decimal:
    case State::Hex:
    case State::Trailing:
        break;
    // Leading, Signed and HexStart end here as well: empty text, "-" and "0x" hold no complete
    // number.
    default:
        return std::nullopt;
    }
    // Only decimals have a sign; hexadecimals of 2^31 and above wrap.
    if (negative_)
        return static_cast<std::int32_t>(-value_);
    // For example, "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value_));
}

} // namespace core
