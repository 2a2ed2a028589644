/*
 * Derives a device's state folder and per-user file name from environment variables, and writes
 * such a file whole.
 */
#include <QDir>
#include <QFile>

#include "platform/lateanswerfiles.h"
#include "platform/portlock.h"

LateAnswerFiles LateAnswerFilesOf(const QString &device)
{
    LateAnswerFiles files;
    const QString forTests = qEnvironmentVariable("KT84V_LINE_STATE_DIR");
    // The common program data folder, which every user may add files to.
    const QString common = qEnvironmentVariable("ProgramData");
    const QString folder = !forTests.isEmpty() ? forTests
                           : common.isEmpty()
                               ? QString()
                               : QDir::fromNativeSeparators(common) + QStringLiteral("/kt84v-tool");
    // mkpath also succeeds when the folder already exists; if it fails, folder stays empty,
    // meaning none to use.
    if (!folder.isEmpty() && QDir().mkpath(folder)) files.folder = folder;
    files.prefix =
        QStringLiteral("kt84v-line..") + FileNamePart(DeviceLockName(device)) + QLatin1Char('.');
    files.user = FileNamePart(qEnvironmentVariable("USERNAME"));
    return files;
}

bool WriteOwnFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // QFile buffers, so a full disk may show only at flush; by then the old content is already
    // gone.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size() && file.flush();
}
