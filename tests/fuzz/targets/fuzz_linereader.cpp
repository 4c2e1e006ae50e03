// The text file's reading rules on arbitrary bytes, against the reference line splitter:
// every line read or skipped, the end test before and after it, and the empty lines past the
// end. A first byte 0xF0 to 0xFF puts a run of filler before the rest, ending 0 to 15 bytes
// short of the reader's 64 KiB buffer, so that short inputs reach the buffer's edge.
#include "Reference.h"
#include "ScratchFile.h"
#include "records/TextFile.h"

namespace {

constexpr char Name[] = "lines.txt";
constexpr std::size_t BufferSize = 64 * 1024;

std::string fileContent(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || (data[0] & 0xF0) != 0xF0)
        return std::string(bytesOf(data, size));
    return std::string(BufferSize - (data[0] & 0x0F), 'a') +
           std::string(bytesOf(data + 1, size - 1));
}

// Equal, except that the code page's one unused byte may read as anything.
bool sameLine(const QString& got, const std::string& bytes) {
    if (got.size() != static_cast<qsizetype>(bytes.size()))
        return false;
    for (qsizetype i = 0; i < got.size(); ++i) {
        const auto expected = reference::windows1251(static_cast<unsigned char>(bytes[i]));
        if (expected && got[i] != QChar(*expected))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUpFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = fileContent(data, size);
    writeFile(Name, bytes);
    records::TextFile file(QString::fromLatin1(Name));
    file.openForReading();
    // The last byte chooses which lines are skipped instead of read, one bit a line in turn.
    const unsigned skips = size == 0 ? 0 : data[size - 1];
    std::size_t number = 0;
    for (const std::string& expected : reference::lines(bytes)) {
        if (file.atEnd())
            mismatch("end before a line", QStringLiteral("at end"), decoded(expected));
        if (skips >> (number++ % 8) & 1u) {
            file.skipLine();
            continue;
        }
        const QString line = file.readLine();
        if (!sameLine(line, expected))
            mismatch("line", line, decoded(expected));
    }
    if (!file.atEnd())
        mismatch("end after the last line", QStringLiteral("not at end"), QStringLiteral("at end"));
    for (int past = 0; past < 2; ++past) {
        file.skipLine();
        if (const QString line = file.readLine(); !line.isEmpty())
            mismatch("line past the end", line, {});
    }
    file.close();
    return 0;
}
