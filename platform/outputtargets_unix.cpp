#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/outputtargets.h"

std::optional<OutputTarget> OutputTargetOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return OutputTarget::File;
    if (S_ISREG(status.st_mode)) return OutputTarget::File;
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) return OutputTarget::InPlace;
    return std::nullopt;
}

InPlaceOpen OpenInPlace(const QString &path, QIODevice::OpenMode mode, QFile &file, QString &reason)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        struct stat status = {};
        if (code == ENXIO && ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
            S_ISFIFO(status.st_mode))
            return InPlaceOpen::NoReader;
        reason = qt_error_string(code);
        return InPlaceOpen::Failed;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A device that refuses every write (/dev/full) says so to a write of nothing: before the
    // run, not after it.
    struct stat status = {};
    if (::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && ::write(fd, "", 0) < 0) {
        reason = qt_error_string(errno);
        ::close(fd);
        return InPlaceOpen::Failed;
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        reason = file.errorString();
        ::close(fd);
        return InPlaceOpen::Failed;
    }
    return InPlaceOpen::Opened;
}
