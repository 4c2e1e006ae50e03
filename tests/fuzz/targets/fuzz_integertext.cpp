// The integer text rule against the reference model, on every input: the bytes as Latin-1,
// and, to reach code units beyond 0xFF, as UTF-16 too.
#include "Reference.h"
#include "ScratchFile.h"
#include "core/IntegerText.h"

#include <QString>

namespace {

QString text(const std::u16string& units) {
    return QString(reinterpret_cast<const QChar*>(units.data()), units.size());
}

QString shown(const std::optional<std::int32_t>& value) {
    return value ? QString::number(*value) : QStringLiteral("not a number");
}

void check(const std::u16string& units) {
    const std::optional<std::int32_t> got = core::parseInteger(text(units));
    const std::optional<std::int32_t> expected = reference::integer(units);
    if (got != expected)
        mismatch(text(units).toUtf8().toPercentEncoding(" ").constData(), shown(got),
                 shown(expected));
    // The reverse conversion, as the history and the data file write numbers, reads back.
    if (got && core::parseInteger(QString::number(*got)) != got)
        mismatch("decimal round trip", shown(core::parseInteger(QString::number(*got))),
                 shown(got));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(std::u16string(data, data + size));
    if (size % 2 == 0) {
        std::u16string units;
        for (std::size_t i = 0; i < size; i += 2)
            units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
        check(units);
    }
    return 0;
}
