#include "serve/servelog.h"

#include <QString>
#include <cstdio>

void ServeLog(const QString &message)
{
    const QByteArray line = QStringLiteral("kt84v-serve: %1\n").arg(message).toUtf8();
    // One call, so that lines from several threads do not interleave.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
