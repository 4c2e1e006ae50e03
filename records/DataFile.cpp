#include "records/DataFile.h"

#include "core/IntegerText.h"
#include "records/Rewrite.h"
#include "records/TextFile.h"

#include <QString>
#include <array>
#include <optional>

namespace records {

namespace {

constexpr int SettingLine = 17;
constexpr qint32 SoundOn = 2;

const std::array<QString, 3>& trailer() {
    static const std::array<QString, 3> lines{QStringLiteral("DATA fail of 'Числовик'  //// . ,"),
                                              QStringLiteral("   ...."), QStringLiteral("END.")};
    return lines;
}

// Reads the next line and parses it by the integer rule, a buffer at a time: a huge line costs
// no memory.
std::optional<qint32> readInteger(TextFile& file) {
    core::IntegerParser parser;
    file.readLineInPieces([&parser](QByteArrayView piece) { parser.add(piece); });
    return parser.value();
}

// Reads up to line `number` and parses it by the integer rule.
std::optional<qint32> readIntegerLine(TextFile& file, int number) {
    for (int n = 1; n < number; ++n)
        file.skipLine();
    return readInteger(file);
}

// The record update's copy: the two record lines replaced, every other line copied up to the
// real end of the data file (those after the record's in one go), and missing lines up to the
// record's written as "9999". False, with the copy left unfinished, where the move count is no
// record for the data file after all: not fewer than its best at the level (a best that is not
// a number, a missing one included, is beaten).
bool copyWithRecord(TextFile& data, TextFile& temporary, const QString& name, qint32 moveCount,
                    int bestLineIndex) {
    const auto replacement = [&](int n) -> std::optional<QString> {
        if (n == bestLineIndex)
            return QString::number(moveCount);
        if (n == bestLineIndex - 1)
            return name;
        return std::nullopt;
    };
    int n = 0;
    do {
        ++n;
        if (n == bestLineIndex) {
            if (const std::optional<qint32> best = readInteger(data); best && moveCount >= *best)
                return false;
            temporary.writeLine(*replacement(n));
        } else if (const std::optional<QString> line = replacement(n)) {
            data.skipLine();
            temporary.writeLine(*line);
        } else {
            data.copyLineTo(temporary);
        }
    } while (n < bestLineIndex && !data.atEnd());
    data.copyRemainingLinesTo(temporary);
    while (n < bestLineIndex) {
        ++n;
        temporary.writeLine(replacement(n).value_or(QString::fromLatin1(NoRecord)));
    }
    return true;
}

} // namespace

const RewrittenFile& rewrittenDataFile() {
    static constexpr RewrittenFile file{DataFileName, TemporaryFileName, writeDefaultContent};
    return file;
}

void writeDefaultContent(TextFile& file) {
    for (int line = 1; line < SettingLine; ++line)
        file.writeLine(QString::fromLatin1(NoRecord));
    file.writeLine(QString::number(SoundOn));
    for (const QString& line : trailer())
        file.writeLine(line);
}

void openOrCreate(TextFile& file) {
    if (!openExisting(file))
        openAfterCreating(file, rewrittenDataFile());
}

qint32 readSoundFlag(TextFile& open) {
    return readIntegerLine(open, SettingLine).value_or(SoundOn);
}

std::optional<qint32> readStoredBest(TextFile& open, int bestLineIndex) {
    return readIntegerLine(open, bestLineIndex);
}

QString readShownLine(TextFile& open) {
    const TextFile::LineStart line = open.readLineStart(ShownLineLength);
    return line.cut ? line.text + u'…' : line.text;
}

QString recordRow(int level, const QString& nameLine, const QString& countLine) {
    const QString start = QString(11, u' ') + QString::number(level) + QString(39, u' ');
    if (nameLine == QLatin1String(NoRecord) || countLine == QLatin1String(NoRecord))
        return start + QStringLiteral("None") + QString(38, u' ') + QStringLiteral("None");
    return start + nameLine + QString(37, u' ') + countLine;
}

void storeRecord(const QString& name, qint32 moveCount, int bestLineIndex) {
    Rewrite rewrite(rewrittenDataFile(), Rewrite::MissingDataFile::Fails);
    // Another copy may have stored a better record at the level since this win was judged one.
    if (copyWithRecord(rewrite.data(), rewrite.temporary(), name, moveCount, bestLineIndex))
        rewrite.complete();
}

void rewriteSoundFlag(const std::function<std::optional<qint32>()>& decide) {
    Rewrite rewrite(rewrittenDataFile(), Rewrite::MissingDataFile::Created);
    for (int n = 1; n < SettingLine; ++n)
        rewrite.data().copyLineTo(rewrite.temporary());
    if (const std::optional<qint32> flag = decide())
        rewrite.temporary().writeLine(QString::number(*flag));
    for (const QString& line : trailer())
        rewrite.temporary().writeLine(line);
    rewrite.complete();
}

} // namespace records
