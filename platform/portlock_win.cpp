#include "platform/portlock.h"

// Windows opens a COM port for one program at a time: there are no lock files.

QString PortLockFile(const QString &)
{
    return {};
}

bool LockOwnerGone(const QString &)
{
    return false;
}

LockHolder RunningLockHolder(const QString &)
{
    return {};
}
