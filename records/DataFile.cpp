#include "records/DataFile.h"

#include "records/RewriteLock.h"
#include "records/TextFile.h"
#include "shell/Errors.h"
#include "shell/IntegerText.h"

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

void writeDefaultContent(TextFile& file) {
    for (int line = 1; line < SettingLine; ++line)
        file.writeLine(NoRecord);
    file.writeLine(QString::number(SoundOn));
    for (const QString& line : trailer())
        file.writeLine(line);
}

// Reads up to line `number` and parses it by the integer rule. Every line is passed over a
// buffer at a time: a huge line costs no memory.
std::optional<qint32> readIntegerLine(TextFile& file, int number) {
    for (int n = 1; n < number; ++n)
        file.skipLine();
    shell::IntegerParser parser;
    file.readLineInPieces([&parser](QStringView piece) { parser.add(piece); });
    return parser.value();
}

// The record update's copy: the two record lines replaced, every other line copied up to the
// real end of the data file (those after the record's in one go), and missing lines up to the
// record's written as "9999".
void copyWithRecord(TextFile& data, TextFile& temporary, const QString& name, qint32 moveCount,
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
        if (const std::optional<QString> line = replacement(n)) {
            data.skipLine();
            temporary.writeLine(*line);
        } else {
            data.copyLineTo(temporary);
        }
    } while (n < bestLineIndex && !data.atEnd());
    data.copyRemainingLinesTo(temporary);
    while (n < bestLineIndex) {
        ++n;
        temporary.writeLine(replacement(n).value_or(NoRecord));
    }
}

// The end of every rewrite: the temporary file, complete and on disk, takes the data file's
// place in one step, so that there is never a moment without a data file.
void replaceDataFile(TextFile& data, TextFile& temporary) {
    data.close();
    data.checkErasable();
    temporary.sync();
    temporary.close();
    temporary.rename(DataFileName);
}

// Whether the file could be opened for reading; false only when it is missing: one that is
// there but cannot be opened right now (too many open files, no read permission) still holds
// the records.
bool openExisting(TextFile& file) {
    try {
        file.openForReading();
        return true;
    } catch (const shell::InOutError& error) {
        if (error.code() != shell::FileNotFound)
            throw;
        return false;
    }
}

// openOrCreate with the rewrite lock held.
void openOrCreateLocked(TextFile& file) {
    if (openExisting(file))
        return;
    // Written under the temporary name and renamed into place, so that a failure on the way
    // leaves no data file rather than a part of one that every later reader would take.
    TextFile fresh(TemporaryFileName);
    fresh.createNew();
    writeDefaultContent(fresh);
    fresh.sync();
    fresh.close();
    fresh.rename(DataFileName);
    file.openForReading();
}

} // namespace

void openOrCreate(TextFile& file) {
    if (openExisting(file))
        return;
    // Another copy of the game may have made the file, and stored a record in it, meanwhile.
    const RewriteLock lock;
    openOrCreateLocked(file);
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
    if (nameLine == NoRecord || countLine == NoRecord)
        return start + QStringLiteral("None") + QString(38, u' ') + QStringLiteral("None");
    return start + nameLine + QString(37, u' ') + countLine;
}

void storeRecord(const QString& name, qint32 moveCount, int bestLineIndex) {
    const RewriteLock lock;
    TextFile data(DataFileName);
    data.openForReading();
    TextFile temporary(TemporaryFileName);
    temporary.createNew();
    copyWithRecord(data, temporary, name, moveCount, bestLineIndex);
    replaceDataFile(data, temporary);
}

void rewriteSoundFlag(const std::function<std::optional<qint32>()>& decide) {
    const RewriteLock lock;
    TextFile data(DataFileName);
    openOrCreateLocked(data);
    data.close();
    TextFile temporary(TemporaryFileName);
    temporary.createNew();
    data.openForReading();
    for (int n = 1; n < SettingLine; ++n)
        data.copyLineTo(temporary);
    if (const std::optional<qint32> flag = decide())
        temporary.writeLine(QString::number(*flag));
    for (const QString& line : trailer())
        temporary.writeLine(line);
    replaceDataFile(data, temporary);
}

} // namespace records
