/*
 * Fills the two Windows-1251 tables, byte to character and back, in one pass over all 256 bytes.
 */
#include "records/CodePage.h"

#include <QByteArray>
#include <QStringDecoder>

namespace records {

CodePage::CodePage() {
    QByteArray all(256, Qt::Uninitialized);
    for (int byte = 0; byte < 256; ++byte)
        all[byte] = static_cast<char>(byte);
    const QString text = QStringDecoder("windows-1251").decode(all);
    Q_ASSERT(text.size() == 256);
    for (int byte = 0; byte < 256; ++byte) {
        toUnicode_[byte] = text[byte].unicode();
        // Byte 0xC0 decodes to U+0410, so fromUnicode_[0x0410] becomes 0xC0.
        fromUnicode_[toUnicode_[byte]] = static_cast<char>(byte);
    }
}

bool fitsTextFile(QChar c) {
    // A tab is refused although the code page has it.
    return c.category() != QChar::Other_Control && CodePage::windows1251().holds(c);
}

} // namespace records
