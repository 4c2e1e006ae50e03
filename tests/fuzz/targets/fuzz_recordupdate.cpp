// The record update on an arbitrary data file: the result must be the old lines as read,
// byte for byte, with only the level's two lines replaced (missing lines before them filled
// with "9999"), every line ending in CR LF, and no temporary file left; or, where the file's
// best at the level is a number no greater than the move count, the file as it was. The first byte
// chooses the level (and from 0xF8 on a first line 0 to 15 bytes short of the text file's 64 KiB
// buffer, by the second byte), the second the name and move count, the rest is the file.
#include "Reference.h"
#include "ScratchFile.h"
#include "core/IntegerText.h"
#include "records/DataFile.h"

#include <QStringEncoder>
#include <array>

namespace {

struct Name {
    QString text;
    std::string bytes;
};

const std::array<Name, 4>& names() {
    static const std::array<Name, 4> all{{
        {QStringLiteral("Ann"), "Ann"},
        {QStringLiteral("  Иван  "), "  \xc8\xe2\xe0\xed  "},
        {QStringLiteral("9999"), "9999"},
        {QStringLiteral("\u2116 \u20ac"), "\xb9 \x88"},
    }};
    return all;
}

constexpr std::size_t BufferSize = 64 * 1024;

std::string fileContent(const std::uint8_t* data, std::size_t size) {
    const std::string rest(bytesOf(data + 2, size - 2));
    if ((data[0] & 0xF8) != 0xF8)
        return rest;
    return std::string(BufferSize - data[1] % 16, 'a') + rest;
}

bool beatsBest(const std::vector<std::string>& lines, qint32 moveCount, int bestLine) {
    const std::string line = static_cast<int>(lines.size()) >= bestLine ? lines[bestLine - 1] : "";
    const std::optional<qint32> best =
        core::parseInteger(QString::fromLatin1(line.data(), qsizetype(line.size())));
    return !best || moveCount < *best;
}

std::string expectedContent(std::vector<std::string> lines, const std::string& name,
                            qint32 moveCount, int bestLine) {
    if (lines.empty())
        lines.emplace_back(); // the copy reads one line whatever the file holds
    while (static_cast<int>(lines.size()) < bestLine)
        lines.emplace_back("9999");
    lines[bestLine - 2] = name;
    lines[bestLine - 1] = std::to_string(moveCount);
    std::string content;
    for (const std::string& line : lines)
        content += line + "\r\n";
    return content;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUpFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int bestLine = 2 * (1 + data[0] % 8);
    const Name& name = names()[data[1] % names().size()];
    const qint32 moveCount = 1 + data[1] / names().size();
    const std::string bytes = fileContent(data, size);
    writeFile(records::DataFileName, bytes);

    records::storeRecord(name.text, moveCount, bestLine);

    const std::string got = readFile(records::DataFileName);
    const std::vector<std::string> lines = reference::lines(bytes);
    const std::string expected = beatsBest(lines, moveCount, bestLine)
                                     ? expectedContent(lines, name.bytes, moveCount, bestLine)
                                     : bytes;
    if (got != expected)
        mismatch("rewritten data file", QString::fromLatin1(got).toUtf8().toPercentEncoding(),
                 QString::fromLatin1(expected).toUtf8().toPercentEncoding());
    if (fileExists(records::TemporaryFileName))
        mismatch("temporary file", QStringLiteral("left behind"), QStringLiteral("gone"));
    return 0;
}
