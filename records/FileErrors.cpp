#include "records/FileErrors.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace records {

namespace {

// Whether the folder a name resolves in is gone. A current directory removed while the game
// runs still answers stat, but without a single link to it. Asked past SystemCalls: it only
// tells apart a failure already there, and a failure of its own leaves that one as it is.
bool folderIsGone(const QString& name) {
    const QByteArray folder = QFile::encodeName(QFileInfo(name).path());
    struct stat status {};
    if (::stat(folder.constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return status.st_nlink == 0;
}

} // namespace

core::InOutError fileError(int error) {
    switch (error) {
    case ENOENT:
        return core::InOutError::withCode(core::FileNotFound);
    case ENOTDIR:
        return core::InOutError::withCode(core::InvalidFilename);
    case EMFILE:
    case ENFILE:
        return core::InOutError::withCode(core::TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // a folder where a file is expected
        return core::InOutError::withCode(core::FileAccessDenied);
    default:
        return {error, QStringLiteral("I/O error %1").arg(error)};
    }
}

// Linux says ENOENT for a missing folder too; the old platform told the two apart.
core::InOutError fileError(const QString& name, int error) {
    return fileError(error == ENOENT && folderIsGone(name) ? ENOTDIR : error);
}

} // namespace records
