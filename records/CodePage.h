#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace records {

// Whether the character keeps its place in a line of a text file: printable and in the code
// page. Control characters would split or cut lines.
bool fitsTextFile(QChar c);

// Windows-1251 by table. Qt's converter fills the table once, on first need: creating it is
// slow, it would turn every character the code page lacks into Ctrl-Z (which ends the file
// for every reader), and a call per line costs more than the lookups.
class CodePage {
  public:
    static const CodePage& windows1251() {
        static const CodePage codePage;
        return codePage;
    }

    QString decode(QByteArrayView bytes) const {
        if (isAscii(bytes))
            return QString::fromLatin1(bytes);
        QString text(bytes.size(), Qt::Uninitialized);
        std::transform(bytes.begin(), bytes.end(), text.begin(),
                       [this](char byte) { return toUnicode_[static_cast<unsigned char>(byte)]; });
        return text;
    }

    // Writes the text's bytes from `out` on (one byte per character at most); returns their end.
    char* encode(QStringView text, char* out) const {
        if (isAscii(text))
            return std::transform(text.begin(), text.end(), out,
                                  [](QChar unit) { return static_cast<char>(unit.unicode()); });
        for (auto unit = text.begin(); unit != text.end(); ++unit) {
            if (unit->isHighSurrogate() && unit + 1 != text.end() && (unit + 1)->isLowSurrogate())
                ++unit;
            const char byte = fromUnicode_[unit->unicode()];
            *out++ = (byte != 0 || unit->isNull()) ? byte : '?';
        }
        return out;
    }

    bool holds(QChar c) const { return c.isNull() || fromUnicode_[c.unicode()] != 0; }

  private:
    static bool isAscii(QByteArrayView bytes) {
        return isAscii(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }

    static bool isAscii(QStringView text) { return isAscii(text.utf16(), text.size()); }

    // A machine word at a time: this runs over every byte the game reads or writes.
    template <typename Unit> static bool isAscii(const Unit* units, qsizetype count) {
        constexpr std::uint64_t highBits =
            sizeof(Unit) == 1 ? 0x8080808080808080u : 0xff80ff80ff80ff80u;
        constexpr qsizetype perWord = sizeof(std::uint64_t) / sizeof(Unit);
        std::uint64_t words = 0;
        qsizetype i = 0;
        for (; i + perWord <= count; i += perWord) {
            std::uint64_t word;
            std::memcpy(&word, units + i, sizeof word);
            words |= word;
        }
        Unit rest = 0;
        for (; i < count; ++i)
            rest |= units[i];
        return (words & highBits) == 0 && rest < 0x80;
    }

    CodePage();

    std::array<char16_t, 256> toUnicode_{};
    // Zero marks a character the code page lacks (only U+0000 really maps to zero).
    std::array<char, 0x10000> fromUnicode_{};
};

} // namespace records
