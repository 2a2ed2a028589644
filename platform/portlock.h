#pragma once
// The lock file that Qt SerialPort takes on Linux for a device while it holds it open (LCK..<name>,
// its first line the holder's pid, its third the holder's host name). Windows has none.

#include <QString>

// The name a device's lock goes by: its real name, whatever path leads to it, so that every
// path to one device shares one lock ("pts_3" for /dev/pts/3 on Linux, "COM3" on Windows).
QString DeviceLockName(const QString &device);

// Where the lock of the device at `device` is or would be placed; empty when no folder takes
// one.
QString PortLockFile(const QString &device);

// True when the lock file names a process of this host that no longer runs: left behind by a
// program that was killed. False when it is absent, unreadable, or names no such process.
bool LockOwnerGone(const QString &lockFile);

// The running process of this host that the lock file names, by its pid and its name as the
// system gives it; an empty name when there is none or the system tells no name.
struct LockHolder {
    qint64 pid = 0;
    QString name;
};
LockHolder RunningLockHolder(const QString &lockFile);
