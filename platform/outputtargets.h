#pragma once
// How an output path is written where the systems differ (outputtargets_unix.cpp,
// outputtargets_win.cpp): Linux writes character devices and FIFOs where they are, since a file
// renamed over one would replace it; Windows knows only files here.

#include <QFile>
#include <QString>
#include <optional>

enum class OutputTarget {
    File,     // a regular file, or none yet: written as a file
    InPlace,  // a character device or a FIFO: opened and written as it is
};

// How path is written; nothing for what cannot be (a folder, a socket). A path that is not there
// is a file to make, and its open says what is wrong with it.
std::optional<OutputTarget> OutputTargetOf(const QString &path);

enum class InPlaceOpen { Opened, NoReader, Failed };

// Opens an InPlace target in file, with mode. A FIFO is opened without waiting, so that one that
// no program reads is refused at once (NoReader) instead of holding the run and its port until a
// reader comes; writes wait for a slow reader from then on. Failed gives the system's reason.
InPlaceOpen OpenInPlace(const QString &path, QIODevice::OpenMode mode, QFile &file,
                        QString &reason);
