/*
 * Builds the exceptions that carry a message, and for file errors a numeric code, up to a handler.
 */
#include "core/Errors.h"

#include <utility>

namespace core {

// utf8_ is converted from the stored message_, so message_ must stay declared first; what() then
// points into memory the exception owns.
Exception::Exception(QString message)
    : message_(std::move(message))
    , utf8_(message_.toUtf8()) {}

InOutError::InOutError(int code, QString message)
    : Exception(std::move(message))
    , code_(code) {}

InOutError InOutError::withCode(int code) {
    switch (code) {
    case FileNotFound:
        return {code, QStringLiteral("File not found")};
    case InvalidFilename:
        return {code, QStringLiteral("Invalid filename")};
    case TooManyOpenFiles:
        return {code, QStringLiteral("Too many open files")};
    case FileAccessDenied:
        return {code, QStringLiteral("File access denied")};
    default:
        return {code, QStringLiteral("I/O error %1").arg(code)};
    }
}

} // namespace core
