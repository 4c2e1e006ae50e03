/*
 * Works out by simple means what the game should make of a text or a file's bytes. `integer` trims
 * and narrows the text to ASCII, picks hexadecimal or decimal by its prefix and leaves the
 * conversion to the C library after checking the digits. `lines` splits bytes and `line` looks one
 * up, while `windows1251` maps a single byte. Nothing is kept between calls, and text that is no
 * number gives `nullopt`.
 */
#include "Reference.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace reference {
namespace {

// Counts every control character as blank, including NUL and tab, but not U+00A0.
bool isBlank(char16_t c) {
    return c <= 32;
}

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> ascii(std::u16string_view text) {
    std::string result;
    for (const char16_t c : text) {
        if (c > 127)
            return std::nullopt;
        result += static_cast<char>(c);
    }
    return result;
}

// The cast matters: the C character tests are undefined for negative values other than EOF.
bool allOf(const std::string& text, int (*test)(int)) {
    return std::all_of(text.begin(), text.end(),
                       [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

// Makes the length a measure of size: "0007" becomes "7", and "000" becomes "0" rather than an
// empty text.
std::string withoutLeadingZeros(const std::string& digits) {
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

std::optional<std::int32_t> hexadecimal(const std::string& digits) {
    if (digits.empty() || !allOf(digits, isxdigit))
        return std::nullopt;
    const std::string significant = withoutLeadingZeros(digits);
    // Eight digits fill 32 bits, and the top bit becomes the sign: FFFFFFFF gives -1, while
    // 100000000 is refused.
    if (significant.size() > 8)
        return std::nullopt;
    const auto value = static_cast<std::uint32_t>(std::strtoull(significant.c_str(), nullptr, 16));
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> decimal(const std::string& text) {
    const bool signedText = !text.empty() && (text[0] == '+' || text[0] == '-');
    const std::string digits = signedText ? text.substr(1) : text;
    if (digits.empty() || !allOf(digits, isdigit))
        return std::nullopt;
    const std::string significant = withoutLeadingZeros(digits);
    // Ten digits are enough for any 32-bit value, and longer ones are refused before conversion.
    if (significant.size() > 10)
        return std::nullopt;
    errno = 0;
    long long value = std::strtoll(significant.c_str(), nullptr, 10);
    if (errno != 0)
        return std::nullopt;
    if (signedText && text[0] == '-')
        value = -value;
    // Checked after the sign is applied, so -2147483648 passes while 2147483648 does not.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

std::optional<std::int32_t> integer(std::u16string_view text) {
    const std::optional<std::string> core = ascii(trimmed(text));
    if (!core)
        return std::nullopt;
    const std::string& s = *core;
    // A sign is accepted only in decimal: "$-5" fails the hexadecimal digit test, and "-$5" fails
    // the decimal one.
    if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0)
        return hexadecimal(s.substr(2));
    if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X'))
        return hexadecimal(s.substr(1));
    return decimal(s);
}

std::vector<std::string> lines(std::string_view bytes) {
    // Byte 0x1A ends the text. Without one, `find` gives `npos` and everything is kept.
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::vector<std::string> result;
    std::size_t position = 0;
    while (position < bytes.size()) {
        // `min` turns `npos` into the end of the bytes, so a last line without a break is still
        // taken.
        const std::size_t end = std::min(bytes.find_first_of("\r\n", position), bytes.size());
        result.emplace_back(bytes.substr(position, end - position));
        position = end + 1;
        // CR LF is one break, but LF CR is two. A break at the very end adds no empty line: "a\n"
        // gives one line.
        if (end < bytes.size() && bytes[end] == '\r' && position < bytes.size() &&
            bytes[position] == '\n')
            ++position;
    }
    return result;
}

std::string line(const std::vector<std::string>& lines, std::size_t number) {
    // Number 0 is tested first, since `number - 1` would wrap around.
    return number >= 1 && number <= lines.size() ? lines[number - 1] : std::string();
}

std::optional<char16_t> windows1251(unsigned char byte) {
    // 0x80 to 0xBF; from 0xC0 on the code page is А … я in order.
    static constexpr std::array<char16_t, 64> upper{
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
        0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
        0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
        0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return static_cast<char16_t>(0x0410 + (byte - 0xC0));
    const char16_t c = upper[byte - 0x80];
    // Zero marks the unused entry, index 24, which is byte 0x98.
    if (c == 0)
        return std::nullopt;
    return c;
}

} // namespace reference
