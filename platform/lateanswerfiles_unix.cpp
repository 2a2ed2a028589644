#include <fcntl.h>
#include <unistd.h>
#include <QFileInfo>

#include "platform/lateanswerfiles.h"
#include "platform/portlock.h"

namespace {

QString StateFolder()
{
    const QString forTests = qEnvironmentVariable("KT84V_LINE_STATE_DIR");
    if (!forTests.isEmpty()) return forTests;  // a test's own, never the system's
    // The lock folder, which every user may write and the system empties at each start.
    for (const char *folder : {"/run/lock", "/var/lock"}) {
        const QFileInfo info(QString::fromLatin1(folder));
        if (info.isDir() && info.isWritable()) return QString::fromLatin1(folder);
    }
    return {};
}

}  // namespace

LateAnswerFiles LateAnswerFilesOf(const QString &device)
{
    LateAnswerFiles files;
    files.folder = StateFolder();
    // By the name its lock goes by: every path to one device shares one state.
    files.prefix =
        QStringLiteral("kt84v-line..") + FileNamePart(DeviceLockName(device)) + QLatin1Char('.');
    // The folder is sticky: each user replaces only a file of its own.
    files.user = QString::number(::getuid());
    return files;
}

bool WriteOwnFile(const QString &path, const QByteArray &content)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}
