#include "platform/portlock.h"

// Windows opens a COM port for one program at a time: there are no lock files.

QString DeviceLockName(const QString &device)
{
    return device.toUpper();  // COM3 and com3 are one port
}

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
