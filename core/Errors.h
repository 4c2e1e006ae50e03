#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace core {

// Every failure a handler does not answer itself; the error boundary shows its message.
class Exception : public std::exception {
  public:
    explicit Exception(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

  private:
    QString message_;
    QByteArray utf8_;
};

// A file error with the game's numeric code: 2 "File not found", 3 "Invalid filename",
// 4 "Too many open files", 5 "File access denied", any other n "I/O error n".
class InOutError : public Exception {
  public:
    InOutError(int code, QString message);
    // The error with the message that belongs to the code.
    static InOutError withCode(int code);
    int code() const { return code_; }

  private:
    int code_;
};

inline constexpr int FileNotFound = 2;
inline constexpr int InvalidFilename = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int FileAccessDenied = 5;
inline constexpr int FileNotOpen = 103;
// The old platform's code for a file that another program holds.
inline constexpr int SharingViolation = 32;

} // namespace core
