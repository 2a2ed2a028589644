#pragma once
// How readings are written down for spreadsheets and scripts: CSV rows and timestamps, and the
// files they go to, the same for kt84v-ctl and the monitor window.

#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

// The fields as one CSV row with its line end; a field holding a comma, a quote or a line end
// is quoted.
QString CsvRow(const QStringList &fields);

// ISO 8601 in local time with milliseconds and the offset from UTC
// ("2026-12-31T14:05:01.250+01:00", "Z" for UTC), so that rows from machines in other zones still
// compare.
QString IsoTimestamp(qint64 msecsSinceEpoch);

// Why an output could not be written. A regular file (or a new one) is written as a file; a
// character device or a FIFO in place, as it is; anything else is refused.
struct OutputError {
    enum Kind {
        System,    // the system's reason, in reason ("No space left on device")
        NoReader,  // a FIFO that no program has open for reading
        NotAFile,  // neither a file, a character device nor a FIFO: a folder, a socket...
    };
    Kind kind = System;
    QString reason;
};

// A record that grows by a row per sample: the monitor's CSV. Each row goes to the system as it
// is appended, so that a crash loses at most the row being written.
class RecordFile
{
public:
    // Opens path for a fresh record (a file is emptied) and writes the header row; false with
    // error, closed.
    bool Open(const QString &path, const QStringList &header, OutputError &error);
    bool IsOpen() const { return file_.isOpen(); }
    QString Path() const { return path_; }
    // False with error when the row could not be written whole (a full disk): the file is cut
    // back to the last whole row and closed.
    bool Append(const QStringList &fields, OutputError &error);
    void Close() { file_.close(); }

private:
    QFile file_;
    QString path_;
};

// A table written whole at the end of a run, or not at all: the scan's CSV. A file is replaced
// only once the new table is all written, and is left as it was when it cannot be. A document
// (the test report's PDF) is written the same way, byte for byte.
class TableFile
{
public:
    // A table's line ends are the system's (CRLF on Windows); a document's bytes stay as they are.
    enum Content { Table, Document };

    // Takes hold of path before the run, so that a target that cannot be written is refused
    // first; false with error.
    bool Open(const QString &path, OutputError &error, Content content = Table);
    // Writes content in place of what path held; false with error.
    bool Commit(const QByteArray &content, OutputError &error);

private:
    std::unique_ptr<QFileDevice> file_;  // a QSaveFile for a file, until it is committed
};
