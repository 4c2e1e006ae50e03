// The data file's readers on an arbitrary file: the stored best of any line, the sound
// setting and the records table, each against the reference models. The first byte chooses
// the stored best's line, the rest is the file.
#include "Reference.h"
#include "ScratchFile.h"
#include "records/DataFile.h"
#include "records/TextFile.h"

namespace {

using records::DataFileName;

QString shown(const std::optional<qint32>& value) {
    // An optional without a value needs its own text: printed as a number, it would look like a
    // stored value in the report.
    return value ? QString::number(*value) : QStringLiteral("not a number");
}

// The model is given the line decoded by the reference table, so a single comparison covers both
// the decoding and the number rule of the reader under test.
std::optional<qint32> referenceInteger(const std::string& bytes) {
    return reference::integer(decoded(bytes).toStdU16String());
}

// Gives each reader a file opened anew, so that where one stopped reading can't affect the next.
// The result is kept in a variable across close(), which is why a callback with nothing to report
// still has to return something.
template <class Read> auto readOpen(Read read) {
    records::TextFile file(QString::fromLatin1(DataFileName));
    records::openOrCreate(file);
    auto result = read(file);
    file.close();
    return result;
}

// A line as the records window shows it: cut after so many characters.
QString shownLine(const std::string& bytes) {
    const auto length = static_cast<std::size_t>(records::ShownLineLength);
    // A line of exactly the shown length stays whole; one byte more and it is cut and gets the
    // ellipsis. Bytes can be counted as characters because the code page has one byte for each.
    if (bytes.size() <= length)
        return decoded(bytes);
    return decoded(bytes.substr(0, length)) + u'…';
}

QString referenceRow(int level, const std::string& name, const std::string& count) {
    QString row = QString(11, u' ') + QString::number(level) + QString(39, u' ');
    // One "9999" is enough to turn both columns into "None", even if the other holds a real name
    // or count.
    if (name == "9999" || count == "9999")
        return row + QStringLiteral("None") + QString(38, u' ') + QStringLiteral("None");
    return row + shownLine(name) + QString(37, u' ') + shownLine(count);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUpFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int bestLine = 1 + data[0] % 20;
    const std::string_view bytes = bytesOf(data + 1, size - 1);
    writeFile(DataFileName, bytes);
    const std::vector<std::string> lines = reference::lines(bytes);

    const auto best =
        readOpen([bestLine](records::TextFile& f) { return records::readStoredBest(f, bestLine); });
    if (best != referenceInteger(reference::line(lines, bestLine)))
        mismatch("stored best", shown(best),
                 shown(referenceInteger(reference::line(lines, bestLine))));

    const qint32 sound = readOpen([](records::TextFile& f) { return records::readSoundFlag(f); });
    const qint32 expectedSound = referenceInteger(reference::line(lines, 17)).value_or(2);
    if (sound != expectedSound)
        mismatch("sound setting", shown(sound), shown(expectedSound));

    readOpen([&lines](records::TextFile& f) {
        for (int level = 1; level <= 8; ++level) {
            const QString name = records::readShownLine(f);
            const QString count = records::readShownLine(f);
            const QString row = records::recordRow(level, name, count);
            const QString expected = referenceRow(level, reference::line(lines, 2 * level - 1),
                                                  reference::line(lines, 2 * level));
            // A row expected to contain U+FFFD is compared by length alone, since the unused byte
            // may decode to another character.
            if (row.size() != expected.size() || (row != expected && !expected.contains(u'\uFFFD')))
                mismatch("records row", row, expected);
        }
        return 0;
    });
    if (readFile(DataFileName) != bytes)
        mismatch("data file after reading", {}, {});
    return 0;
}
