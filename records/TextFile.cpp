#include "records/TextFile.h"

#include "core/Errors.h"
#include "records/CodePage.h"
#include "records/FileErrors.h"
#include "records/SystemCalls.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <utility>

namespace records {

namespace {

constexpr qsizetype BufferSize = 64 * 1024;
constexpr char CtrlZ = '\x1a';

// The first `byte` in [from, to), or `to`.
const char* find(const char* from, const char* to, char byte) {
    const void* found = std::memchr(from, byte, to - from);
    return found ? static_cast<const char*>(found) : to;
}

// The first CR or LF, or `to`.
const char* lineEnd(const char* from, const char* to) {
    return find(from, find(from, to, '\r'), '\n');
}

bool isLineEnd(char byte) {
    return byte == '\r' || byte == '\n';
}

bool isLineStop(char byte) {
    return isLineEnd(byte) || byte == CtrlZ;
}

constexpr qsizetype Block = 256;

// Whether a CR, LF or Ctrl-Z is among the Block bytes from `block` on; without an early exit, so
// that the compiler can use vector instructions.
bool holdsLineStop(const char* block) {
    // All three are below 0x1b: a block without such bytes, the usual one, costs one comparison
    // a byte.
    unsigned char lowest = 0xff;
    for (qsizetype i = 0; i < Block; ++i)
        lowest = std::min(lowest, static_cast<unsigned char>(block[i]));
    if (lowest > static_cast<unsigned char>(CtrlZ))
        return false;
    unsigned char found = 0;
    for (qsizetype i = 0; i < Block; ++i) {
        const char byte = block[i];
        found |= static_cast<unsigned char>((byte == '\r') | (byte == '\n') | (byte == CtrlZ));
    }
    return found != 0;
}

// The first CR, LF or Ctrl-Z, or `to`: whole blocks without one are passed in one look each,
// the three searched for at once.
const char* lineStop(const char* from, const char* to) {
    while (to - from >= Block && !holdsLineStop(from))
        from += Block;
    return std::find_if(from, to, isLineStop);
}

// Whether a line end other than CR LF is among the Block bytes from `block` on, the bytes
// before and after them looked at too. Without an early exit, and in byte masks, so that the
// compiler can use vector instructions.
bool holdsOddLineEnd(const char* block) {
    unsigned char found = 0;
    for (qsizetype i = 0; i < Block; ++i) {
        const unsigned char carriageReturn = -(block[i] == '\r');
        const unsigned char lineFeed = -(block[i] == '\n');
        const unsigned char lineFeedNext = -(block[i + 1] == '\n');
        const unsigned char carriageReturnBefore = -(block[i - 1] == '\r');
        found |= (carriageReturn & ~lineFeedNext) | (lineFeed & ~carriageReturnBefore);
    }
    return found != 0;
}

// The first line end in [from, to) that is not a CR LF, or `to`: a CR that no LF follows (a CR
// at to - 1 included), or an LF after anything but a CR. An LF at `from` counts as lone: the
// caller has always passed the CR before it. After a CR LF, whole blocks of lines ending in CR
// LF are skipped, a search for each CR would cost more than the copy; the skip may end between
// a CR and its LF.
const char* oddLineEnd(const char* from, const char* to) {
    const char* const first = from;
    const auto endsCrLf = [first, to](const char* end) {
        if (*end == '\r')
            return end + 1 != to && end[1] == '\n';
        return end != first && end[-1] == '\r';
    };
    const char* end = lineEnd(from, to);
    while (end != to && endsCrLf(end)) {
        from = end + (*end == '\r' ? 2 : 1);
        while (to - from > Block && !holdsOddLineEnd(from))
            from += Block;
        end = lineEnd(from, to);
    }
    return end;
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
    out.append("\r\n");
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
        out.append("\r\n");
}

// The same for the bytes in the buffer. They go out as they are, except that a lone CR or a lone
// LF becomes a CR LF and a Ctrl-Z ends the file.
void TextFile::copyBufferedLinesTo(TextFile& out, bool& inLine) {
    const char* const start = buffer_.constData() + begin_;
    const char* const to = buffer_.constData() + end_;
    const char* const stop = find(start, to, CtrlZ);
    const char* from = start;
    for (const char* end; (end = oddLineEnd(from, stop)) != stop; from = end + 1) {
        out.append(QByteArrayView(from, end));
        out.append("\r\n");
    }
    out.append(QByteArrayView(from, stop));
    if (stop != start)
        inLine = !isLineEnd(stop[-1]);
    begin_ = end_;
    if (stop != to)
        endOfFile_ = true;
    else if (to[-1] == '\r')
        skipLineFeed();
}

// Consumes the CR, LF or Ctrl-Z at `stop` in the buffer, and an LF after a CR.
void TextFile::consumeLineEnd(const char* stop) {
    if (*stop == CtrlZ) {
        endOfFile_ = true;
        begin_ = end_;
        return;
    }
    begin_ = stop + 1 - buffer_.constData();
    if (*stop == '\r')
        skipLineFeed();
}

void TextFile::skipLineFeed() {
    if (fillBuffer() && buffer_[begin_] == '\n')
        ++begin_;
}

bool TextFile::atEnd() {
    requireMode(Mode::Reading);
    return !fillBuffer() || buffer_[begin_] == CtrlZ;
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
    buffer_.resize(start + line.size() + 2);
    char* end = CodePage::windows1251().encode(line, buffer_.data() + start);
    *end++ = '\r';
    *end++ = '\n';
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

void TextFile::setPermissions(mode_t permissions) {
    requireMode(Mode::Writing);
    if ((status_.st_mode & 07777) == permissions)
        return;
    if (systemCalls().fchmod(fd_, permissions) != 0)
        failWithErrno();
    status_.st_mode = (status_.st_mode & ~07777) | permissions;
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
