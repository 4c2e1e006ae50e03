/*
 * Parses text as a 32-bit integer: parseInteger trims a view of the text, then its prefix selects
 * parseHex or parseDecimal, and either gives nullopt at the first character that is no digit.
 */
#include "shell/IntegerText.h"

namespace shell {
namespace {

bool isBlank(QChar c) {
    // A no-break space, code 160, is not trimmed and so fails the parse.
    return c.unicode() <= 32;
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<std::int32_t> parseHex(QStringView digits) {
    if (digits.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        const int d = hexValue(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + d;
        // Checked after each digit, so value cannot overflow however long the text; leading zeros
        // do no harm.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    // FFFFFFFF comes out as -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::int32_t> parseDecimal(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // The magnitude is built unsigned by sign, so -2147483648 needs a limit one higher.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (const QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace

std::optional<std::int32_t> parseInteger(const QString& text) {
    QStringView view(text);
    while (!view.isEmpty() && isBlank(view.front()))
        view = view.mid(1);
    while (!view.isEmpty() && isBlank(view.back()))
        view.chop(1);

    if (view.startsWith(u"0x") || view.startsWith(u"0X"))
        return parseHex(view.mid(2));
    // A sign before a prefix, as in "-$10", falls through to parseDecimal, which refuses the "$".
    if (view.startsWith(u'$') || view.startsWith(u'x') || view.startsWith(u'X'))
        return parseHex(view.mid(1));
    return parseDecimal(view);
}

} // namespace shell
