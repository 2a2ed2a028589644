#pragma once
// Where the systems keep the files of platform/lateanswers.h (lateanswerfiles_unix.cpp,
// lateanswerfiles_win.cpp), and how one of them is written.

#include <QByteArray>
#include <QString>

struct LateAnswerFiles {
    QString folder;  // empty when there is none to use
    QString prefix;  // every user's file of the device starts so
    QString user;    // this user's file is prefix + user
};
LateAnswerFiles LateAnswerFilesOf(const QString &device);

// Writes content as the whole of this user's file at path, never through a link another user
// put there; false when it could not.
bool WriteOwnFile(const QString &path, const QByteArray &content);

// A device's name as a part of a file name: the characters a file name may hold, the rest "_".
QString FileNamePart(const QString &name);
