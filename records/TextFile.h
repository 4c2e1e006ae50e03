#pragma once

#include "core/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>
#include <sys/stat.h>

namespace records {

// A line-oriented text file in Windows-1251, as the game's old platform had them.
//
// Reading: CR LF, a lone CR or a lone LF ends a line, a Ctrl-Z byte ends the file, and at the end
// every read gives an empty line without an error. Writing: each line is its bytes and CR LF;
// characters the code page lacks become '?'.
//
// A relative name resolves against the current directory at each access. Only regular files
// are opened; anything else is refused as "File access denied". Opening a file that is open
// closes it first. Failures throw core::InOutError with the game's code for the errno; a name
// whose folder is gone is an "Invalid filename", not a "File not found".
class TextFile {
  public:
    explicit TextFile(QString name);
    // Closes the file, if open, without reporting anything.
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    const QString& name() const { return name_; }
    bool isOpen() const { return mode_ != Mode::Closed; }

    // Opens an existing file for reading; other readers may have it open at the same time.
    void openForReading();
    // Creates the file, or empties an existing one, for writing.
    void create();
    // Creates the file for writing after removing whatever has the name, a symbolic link
    // included, so that the new file can never be another file reached through a planted link.
    // The permission bits are those the umask leaves of `permissions`.
    void createNew(mode_t permissions = 0666);
    // Creates the file for writing only where nothing has the name; false, with nothing
    // opened, where something has.
    bool createIfMissing(mode_t permissions = 0666);

    QString readLine();
    struct LineStart {
        QString text;
        bool cut = false; // the line had more characters
    };
    // Reads the next line as readLine would but keeps only its first `length` characters.
    LineStart readLineStart(qsizetype length);
    // Reads the next line as readLine would and hands its bytes, in Windows-1251, to `consume`
    // a piece at a time, so that a line of any length costs no more memory than the read buffer.
    void readLineInPieces(const std::function<void(QByteArrayView)>& consume);
    void writeLine(const QString& line);
    // Reads the next line and drops it, as readLine would.
    void skipLine();
    // Writes the next line to `out`, open for writing, exactly as out.writeLine(readLine())
    // would, straight from its bytes.
    void copyLineTo(TextFile& out);
    // Writes every line left to read to `out`, open for writing, exactly as reading and writing
    // them one by one would; nothing when none is left.
    void copyRemainingLinesTo(TextFile& out);
    // True when nothing is left to read; consumes nothing.
    bool atEnd();

    // What the open file is (device, inode, mode), whatever its name now leads to; as it was
    // opened, so that asking costs no call that could fail.
    const struct stat& status() const;
    // The open file's descriptor, for calls this class does not make.
    int descriptor() const { return fd_; }

    // Writes out buffered output and waits until the file's content is on disk.
    void sync();
    // Writes out buffered output and releases the file; fails with code 103 when not open.
    void close();

    // Deletes the file by its name.
    void erase();
    // Refuses, as "File access denied", a file its owner may not write: the old platform could
    // not erase such a file, whoever asked.
    void checkErasable() const;

  private:
    enum class Mode { Closed, Reading, Writing };

    void open(int flags, Mode mode);
    void take(int fd, Mode mode);
    void requireMode(Mode mode) const;
    bool fillBuffer();
    void consumeLineEnd(const char* stop);
    void passSecondHalf(char ended);
    void passLine(const std::function<void(QByteArrayView)>& consume);
    void copyBufferedLinesTo(TextFile& out, bool& inLine);
    void append(QByteArrayView bytes);
    void flush();
    int writeBuffer();
    qsizetype writeOut(QByteArrayView bytes) const;
    void closeSilently();
    QByteArray path() const;

    QString name_;
    int fd_ = -1;
    Mode mode_ = Mode::Closed;
    struct stat status_ {};
    // Unread bytes while reading are [begin_, end_); output waiting to be written otherwise.
    QByteArray buffer_;
    qsizetype begin_ = 0;
    qsizetype end_ = 0;
    bool endOfFile_ = false;
};

} // namespace records
