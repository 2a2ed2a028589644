#include <QFileInfo>

#include "platform/outputtargets.h"

std::optional<OutputTarget> OutputTargetOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile()) return OutputTarget::File;
    return std::nullopt;
}

InPlaceOpen OpenInPlace(const QString &path, QIODevice::OpenMode mode, QFile &file, QString &reason)
{
    file.setFileName(path);
    if (file.open(mode)) return InPlaceOpen::Opened;
    reason = file.errorString();
    return InPlaceOpen::Failed;
}
