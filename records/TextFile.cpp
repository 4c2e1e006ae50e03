#include "records/TextFile.h"

#include "core/Errors.h"
#include "records/CodePage.h"
#include "records/FileErrors.h"
#include "records/SystemCalls.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <utility>

namespace records {

namespace {

constexpr qsizetype BufferSize = 64 * 1024;

// The line-end rule, which reading, copying and writing share. A line is written with a CR LF.
// Read, a CR LF ends a line as one, a CR or an LF alone ends it too, and a Ctrl-Z ends the file.
constexpr char LineEnd[] = {'\r', '\n'};
constexpr char CtrlZ = '\x1a';
// The bytes that stop a line as it is read.
constexpr char Stops[] = {LineEnd[0], LineEnd[1], CtrlZ};

constexpr bool endsLine(char byte) {
    return byte == LineEnd[0] || byte == LineEnd[1];
}

constexpr bool endsFile(char byte) {
    return byte == CtrlZ;
}

// Whether the two bytes in a row are one line end.
constexpr bool endLineTogether(char first, char second) {
    return first == LineEnd[0] && second == LineEnd[1];
}

constexpr QByteArrayView lineEnd() {
    return {LineEnd, sizeof LineEnd};
}

// The first `byte` in [from, to), or `to`.
const char* find(const char* from, const char* to, char byte) {
    const void* found = std::memchr(from, byte, to - from);
    return found ? static_cast<const char*>(found) : to;
}

// The first stop in [from, to), or `to`: each stop searched for where the one before left off.
const char* firstStop(const char* from, const char* to) {
    for (const char stop : Stops)
        to = find(from, to, stop);
    return to;
}

constexpr qsizetype Block = 256;

// No byte above this one stops a line.
constexpr unsigned char HighestStop = [] {
    unsigned char highest = 0;
    for (const char stop : Stops)
        highest = std::max(highest, static_cast<unsigned char>(stop));
    return highest;
}();

// Whether any of the Block bytes from `block` on is no higher than the highest stop; without an
// early exit, so that the compiler can use vector instructions. A block of text, the usual one,
// is passed at one comparison a byte.
bool mayHoldStop(const char* block) {
    unsigned char lowest = 0xff;
    for (qsizetype i = 0; i < Block; ++i)
        lowest = std::min(lowest, static_cast<unsigned char>(block[i]));
    return lowest <= HighestStop;
}

// The first stop in [from, to), or `to`. Where the next Block bytes hold none, whole blocks that
// cannot hold one are passed in one look each.
const char* lineStop(const char* from, const char* to) {
    for (;;) {
        const char* const end = to - from > Block ? from + Block : to;
        const char* const stop = firstStop(from, end);
        if (stop != end || end == to)
            return stop;
        from = end;
        while (to - from >= Block && !mayHoldStop(from))
            from += Block;
    }
}

constexpr unsigned char mask(bool condition) {
    return -static_cast<unsigned char>(condition);
}

// Whether a byte that ends its line alone is among the Block bytes from `block` on: the first
// byte of a line end pair without the second after it, or the second without the first before
// it. Reads the byte before the block and the one after it too. Without an early exit, and in
// byte masks, so that the compiler can use vector instructions.
bool holdsLoneLineEnd(const char* block) {
    unsigned char found = 0;
    for (qsizetype i = 0; i < Block; ++i) {
        const unsigned char first = mask(block[i] == LineEnd[0]);
        const unsigned char second = mask(block[i] == LineEnd[1]);
        const unsigned char secondAfter = mask(block[i + 1] == LineEnd[1]);
        const unsigned char firstBefore = mask(block[i - 1] == LineEnd[0]);
        found |= (first & ~secondAfter) | (second & ~firstBefore);
    }
    return found != 0;
}

// The first stop in [first, to) that is not half of a line end pair, or `to`. A CR at to - 1
// counts as ending its line alone, the byte after it being unknown, and so does an LF at
// `first`: the caller has always passed the CR before it. After a pair, whole blocks without a
// lone line end are passed in one look each, a search for each pair would cost more than the
// copy; such a look may end between the two bytes of a pair.
const char* loneLineStop(const char* first, const char* to) {
    const auto inPair = [first, to](const char* stop) {
        return (stop + 1 != to && endLineTogether(stop[0], stop[1])) ||
               (stop != first && endLineTogether(stop[-1], stop[0]));
    };
    const char* stop = lineStop(first, to);
    while (stop != to && inPair(stop)) {
        const char* from = stop + 1;
        if (from != to && endLineTogether(stop[0], from[0]))
            ++from;
        while (to - from > Block && !holdsLoneLineEnd(from))
            from += Block;
        stop = lineStop(from, to);
    }
    return stop;
}

[[noreturn]] void fail(int error) {
    throw fileError(error);
}

[[noreturn]] void failWithErrno() {
    fail(errno);
}

[[noreturn]] void failAt(const QString& name, int error) {
    throw fileError(name, error);
}

[[noreturn]] void failWithErrnoAt(const QString& name) {
    failAt(name, errno);
}

// The errno of making an open descriptor blocking again, once it is known to be a regular file
// (described into `status`); 0 when all went well.
int checkRegular(int fd, struct stat& status) {
    SystemCalls& calls = systemCalls();
    if (calls.fstat(fd, &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EACCES;
    return calls.fcntl(fd, F_SETFL, 0) != 0 ? errno : 0;
}

// Opens without blocking (a FIFO or a device could block forever) and keeps only regular files,
// described into `status`. Returns the descriptor, or minus the errno. A file it created and
// could not keep is removed again: a temporary file left behind would make the next rewrite wait.
int openRegular(const QByteArray& path, int flags, struct stat& status, mode_t permissions = 0666) {
    SystemCalls& calls = systemCalls();
    Descriptor fd(
        calls.open(path.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, permissions));
    if (fd.get() < 0)
        // A folder, or a FIFO without a reader, opened for writing.
        return errno == EISDIR || errno == ENXIO ? -EACCES : -errno;
    if (const int error = checkRegular(fd.get(), status)) {
        // O_EXCL made the file an instant ago, so the name is still this call's.
        if (flags & O_EXCL)
            calls.unlink(path.constData());
        return -error;
    }
    return fd.release();
}

} // namespace

TextFile::TextFile(QString name)
    : name_(std::move(name)) {}

TextFile::~TextFile() {
    closeSilently();
}

void TextFile::openForReading() {
    open(O_RDONLY, Mode::Reading);
}

void TextFile::create() {
    open(O_WRONLY | O_CREAT | O_TRUNC, Mode::Writing);
}

void TextFile::createNew(mode_t permissions) {
    closeSilently();
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    int fd = openRegular(path(), flags, status_, permissions);
    if (fd == -EEXIST) {
        if (systemCalls().unlink(path().constData()) != 0)
            failWithErrnoAt(name_);
        fd = openRegular(path(), flags, status_, permissions);
    }
    take(fd, Mode::Writing);
}

bool TextFile::createIfMissing(mode_t permissions) {
    closeSilently();
    const int fd =
        openRegular(path(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, status_, permissions);
    if (fd == -EEXIST)
        return false;
    take(fd, Mode::Writing);
    return true;
}

void TextFile::open(int flags, Mode mode) {
    closeSilently();
    take(openRegular(path(), flags, status_), mode);
}

void TextFile::take(int fd, Mode mode) {
    if (fd < 0)
        failAt(name_, -fd);
    fd_ = fd;
    mode_ = mode;
}

QString TextFile::readLine() {
    requireMode(Mode::Reading);
    QByteArray bytes;
    passLine([&bytes](QByteArrayView piece) { bytes += piece; });
    return CodePage::windows1251().decode(bytes);
}

TextFile::LineStart TextFile::readLineStart(qsizetype length) {
    requireMode(Mode::Reading);
    QByteArray bytes; // one byte a character in the code page
    bool cut = false;
    passLine([&](QByteArrayView piece) {
        const qsizetype room = length - bytes.size();
        bytes += piece.first(std::min(room, piece.size()));
        cut = cut || piece.size() > room;
    });
    return {CodePage::windows1251().decode(bytes), cut};
}

void TextFile::readLineInPieces(const std::function<void(QByteArrayView)>& consume) {
    requireMode(Mode::Reading);
    passLine(consume);
}

void TextFile::skipLine() {
    requireMode(Mode::Reading);
    passLine([](QByteArrayView) {});
}

void TextFile::copyLineTo(TextFile& out) {
    requireMode(Mode::Reading);
    out.requireMode(Mode::Writing);
    passLine([&out](QByteArrayView piece) { out.append(piece); });
    out.append(lineEnd());
}

// Reads the next line, as readLine does, and hands its bytes to `consume` a buffer at a time.
void TextFile::passLine(const std::function<void(QByteArrayView)>& consume) {
    while (fillBuffer()) {
        const char* const from = buffer_.constData() + begin_;
        const char* const to = buffer_.constData() + end_;
        const char* const stop = lineStop(from, to);
        consume(QByteArrayView(from, stop));
        if (stop != to) {
            consumeLineEnd(stop);
            return;
        }
        begin_ = end_;
    }
}

void TextFile::copyRemainingLinesTo(TextFile& out) {
    requireMode(Mode::Reading);
    out.requireMode(Mode::Writing);
    bool inLine = false; // a line has gone out without its end
    while (fillBuffer())
        copyBufferedLinesTo(out, inLine);
    if (inLine)
        out.append(lineEnd());
}

// The same for the bytes in the buffer. They go out as they are, except that a CR or an LF that
// ends its line alone becomes a CR LF and a Ctrl-Z ends the file.
void TextFile::copyBufferedLinesTo(TextFile& out, bool& inLine) {
    const char* const start = buffer_.constData() + begin_;
    const char* const to = buffer_.constData() + end_;
    // The end of the file is found first: looked for among the lone line ends, it would cost
    // every block more.
    const char* const stop = find(start, to, CtrlZ);
    const char* from = start;
    for (const char* end; (end = loneLineStop(from, stop)) != stop; from = end + 1) {
        out.append(QByteArrayView(from, end));
        out.append(lineEnd());
    }
    out.append(QByteArrayView(from, stop));
    if (stop != start)
        inLine = !endsLine(stop[-1]);
    begin_ = end_;
    if (stop != to)
        endOfFile_ = true;
    else
        passSecondHalf(to[-1]);
}

// Consumes the stop at `stop` in the buffer, and the byte after it where the two end the line
// together.
void TextFile::consumeLineEnd(const char* stop) {
    if (endsFile(*stop)) {
        endOfFile_ = true;
        begin_ = end_;
        return;
    }
    begin_ = stop + 1 - buffer_.constData();
    passSecondHalf(*stop);
}

// Consumes the next byte where it ends a line together with `ended`, the byte before it; reads
// on only where it might.
void TextFile::passSecondHalf(char ended) {
    if (ended == LineEnd[0] && fillBuffer() && endLineTogether(ended, buffer_[begin_]))
        ++begin_;
}

bool TextFile::atEnd() {
    requireMode(Mode::Reading);
    return !fillBuffer() || endsFile(buffer_[begin_]);
}

bool TextFile::fillBuffer() {
    if (begin_ < end_)
        return true;
    if (endOfFile_)
        return false;
    buffer_.resize(BufferSize);
    ssize_t count;
    do {
        count = systemCalls().read(fd_, buffer_.data(), buffer_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        failWithErrno();
    begin_ = 0;
    end_ = count;
    endOfFile_ = count == 0;
    return !endOfFile_;
}

void TextFile::writeLine(const QString& line) {
    requireMode(Mode::Writing);
    const qsizetype start = buffer_.size();
    buffer_.resize(start + line.size() + lineEnd().size());
    char* end = CodePage::windows1251().encode(line, buffer_.data() + start);
    end = std::copy(lineEnd().begin(), lineEnd().end(), end);
    buffer_.truncate(end - buffer_.constData());
    if (buffer_.size() >= BufferSize)
        flush();
}

// A piece of half the buffer or more goes out at once, after what waits, without being copied.
void TextFile::append(QByteArrayView bytes) {
    if (bytes.size() < BufferSize / 2) {
        buffer_.append(bytes);
        if (buffer_.size() >= BufferSize)
            flush();
        return;
    }
    flush();
    if (writeOut(bytes) < bytes.size())
        failWithErrno();
}

void TextFile::flush() {
    if (const int error = writeBuffer())
        fail(error);
}

// Returns the errno of a failed write, 0 when everything was written.
int TextFile::writeBuffer() {
    const qsizetype written = writeOut(buffer_);
    const int error = written < buffer_.size() ? errno : 0;
    buffer_.remove(0, written);
    return error;
}

// Writes as much of the bytes as it can and returns how much that was: less than all only when
// a write failed, with errno telling why.
qsizetype TextFile::writeOut(QByteArrayView bytes) const {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            systemCalls().write(fd_, bytes.data() + written, bytes.size() - written);
        if (count >= 0)
            written += count;
        else if (errno != EINTR)
            break;
    }
    return written;
}

void TextFile::sync() {
    requireMode(Mode::Writing);
    flush();
    if (systemCalls().fsync(fd_) != 0)
        failWithErrno();
}

const struct stat& TextFile::status() const {
    if (!isOpen())
        throw core::InOutError::withCode(core::FileNotOpen);
    return status_;
}

void TextFile::close() {
    if (!isOpen())
        throw core::InOutError::withCode(core::FileNotOpen);
    int error = mode_ == Mode::Writing ? writeBuffer() : 0;
    if (systemCalls().close(std::exchange(fd_, -1)) != 0 && error == 0)
        error = errno;
    mode_ = Mode::Closed;
    buffer_.clear();
    begin_ = end_ = 0;
    endOfFile_ = false;
    if (error != 0)
        fail(error);
}

void TextFile::closeSilently() {
    if (!isOpen())
        return;
    try {
        close();
    } catch (const core::InOutError&) {
    }
}

void TextFile::erase() {
    if (systemCalls().unlink(path().constData()) != 0)
        failWithErrnoAt(name_);
}

void TextFile::checkErasable() const {
    struct stat status {};
    if (systemCalls().stat(path().constData(), &status) != 0)
        failWithErrnoAt(name_);
    if ((status.st_mode & S_IWUSR) == 0)
        fail(EACCES);
}

void TextFile::requireMode(Mode mode) const {
    if (mode_ == mode)
        return;
    // The old platform's codes: not open, not open for input, not open for output.
    if (mode_ == Mode::Closed)
        throw core::InOutError::withCode(core::FileNotOpen);
    throw core::InOutError::withCode(mode == Mode::Reading ? 104 : 105);
}

QByteArray TextFile::path() const {
    return QFile::encodeName(name_);
}

} // namespace records
