#pragma once
// What a port's user leaves for the next one: the requests whose answers may still come on the
// line, and until when. Every program on this machine that opens the port reads it at open.
// - A small file per device and per user, in one folder that every user may write: on Linux the
//   lock folder (named by the device's real name, as its lock is), on Windows the common program
//   data folder; KT84V_LINE_STATE_DIR names another, for tests.
// - A file's lines are "DEADLINE TIMEOUT REQUEST": the deadline in ms of the machine's monotonic
//   clock (std::chrono::steady_clock, which all its processes share), the time-out in ms, the
//   request in hex digits.

#include <QByteArray>
#include <QList>
#include <QString>

struct DueAnswer {
    QByteArray request;  // the whole frame that went out
    int msLeft = 0;      // until its answer can no longer come
    int timeoutMs = 0;   // its time-out: no deadline lies further ahead than one
};

// What is due on device's line (a device path or a device server's address), from every user's
// file. A missing, stale or unreadable file means nothing is due; a deadline further ahead than
// its request's time-out is cut to one.
QList<DueAnswer> LoadDueAnswers(const QString &device);

// Leaves due for the next user; nothing due removes this user's file. False when it could not be
// written: then the next user knows of nothing due.
bool SaveDueAnswers(const QString &device, const QList<DueAnswer> &due);
