/*
 * Turns readings into CSV rows and ISO timestamps and writes them either row by row or as one
 * whole table. Both writers first ask OutputTargetOf what the path is: no answer is refused as
 * NotAFile, an in-place target goes through OpenTargetInPlace, and the rest is opened as a file.
 * Every byte then passes through WriteWhole, which turns a failed write into an OutputError.
 * TableFile::Commit needs a successful Open before it, since file_ is null until then.
 */
#include "device/records.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSaveFile>
#include <optional>

#include "platform/outputtargets.h"

namespace {

// Unbuffered: a write that fails does so at once, with the system's reason, not at a later flush
// that nothing checks. Text: the system's line ends.
constexpr QIODevice::OpenMode kWriteMode =
    QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered;
// Without Text, a line-feed byte inside a binary document is not expanded to CR LF on Windows.
constexpr QIODevice::OpenMode kBytesWriteMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

OutputError SystemError(const QFileDevice &file)
{
    return {OutputError::System, file.errorString()};
}

bool OpenTargetInPlace(const QString &path, QIODevice::OpenMode mode, QFile &file,
                       OutputError &error)
{
    QString reason;
    switch (OpenInPlace(path, mode, file, reason)) {
        case InPlaceOpen::Opened:
            return true;
        case InPlaceOpen::NoReader:
            error = {OutputError::NoReader, QString()};
            return false;
        case InPlaceOpen::Failed:
            break;
    }
    error = {OutputError::System, reason};
    return false;
}

// A write cut short (a disk that has just filled) is followed by another, which fails with the
// system's reason.
bool WriteWhole(QFileDevice &file, const QByteArray &data, OutputError &error)
{
    // Each pass resumes where the last stopped: if 60 of 100 bytes are taken, the next write
    // offers the 40 from offset 60. Empty data succeeds without a write.
    for (qint64 done = 0; done < data.size();) {
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        // Zero counts as a failure too, or done would never advance and the loop would not end.
        if (written <= 0) {
            error = SystemError(file);
            return false;
        }
        done += written;
    }
    return true;
}

// Quotes inside a quoted field are doubled, so a,"b becomes "a,""b". The text is copied first
// because replace changes the string it is called on.
QString CsvField(const QString &text)
{
    static const QRegularExpression special(QStringLiteral("[\",\\r\\n]"));
    if (!text.contains(special)) return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

}  // namespace

QString CsvRow(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields) quoted << CsvField(field);
    return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString IsoTimestamp(qint64 msecsSinceEpoch)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
    // A local QDateTime prints no offset in ISO format; converting it to the fixed offset in force
    // at that moment keeps the instant and makes toString add it.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

bool RecordFile::Open(const QString &path, const QStringList &header, OutputError &error)
{
    Close();
    // Set before the checks, so Path() names the requested path even when opening fails.
    path_ = path;
    const std::optional<OutputTarget> target = OutputTargetOf(path);
    if (!target) {
        error = {OutputError::NotAFile, QString()};
        return false;
    }
    if (*target == OutputTarget::InPlace) {
        if (!OpenTargetInPlace(path, kWriteMode, file_, error)) return false;
    } else {
        file_.setFileName(path);
        if (!file_.open(kWriteMode | QIODevice::Truncate)) {
            error = SystemError(file_);
            return false;
        }
    }
    return Append(header, error);
}

bool RecordFile::Append(const QStringList &fields, OutputError &error)
{
    const qint64 rowsEnd = file_.pos();
    if (WriteWhole(file_, CsvRow(fields).toUtf8(), error)) return true;
    // The disk may have taken part of the row: the file ends with the last whole one.
    if (!file_.isSequential()) file_.resize(rowsEnd);
    // WriteWhole has already stored the system's reason in error, so neither the resize nor this
    // close can replace it. IsOpen() is false from here on.
    file_.close();
    return false;
}

bool TableFile::Open(const QString &path, OutputError &error, Content content)
{
    const QIODevice::OpenMode mode = content == Table ? kWriteMode : kBytesWriteMode;
    // Drops the target of an earlier Open; if this one fails, file_ stays null.
    file_.reset();
    const std::optional<OutputTarget> target = OutputTargetOf(path);
    if (!target) {
        error = {OutputError::NotAFile, QString()};
        return false;
    }
    if (*target == OutputTarget::File) {
        auto save = std::make_unique<QSaveFile>(path);
        // QSaveFile writes to a temporary file, so what path holds is untouched until Commit.
        if (!save->open(mode)) {
            error = SystemError(*save);
            return false;
        }
        file_ = std::move(save);
        return true;
    }
    auto file = std::make_unique<QFile>();
    if (!OpenTargetInPlace(path, mode, *file, error)) return false;
    file_ = std::move(file);
    return true;
}

bool TableFile::Commit(const QByteArray &content, OutputError &error)
{
    // A QSaveFile not committed is discarded with its temporary file: the old file stays.
    if (!WriteWhole(*file_, content, error)) return false;
    bool done = false;
    // A QSaveFile must end with commit(), which renames its temporary file over the target; it
    // does not allow close().
    if (auto *save = qobject_cast<QSaveFile *>(file_.get())) {
        done = save->commit();
    } else {
        file_->close();
        // close() returns nothing, so its outcome is read from error() afterwards.
        done = file_->error() == QFileDevice::NoError;
    }
    if (!done) error = SystemError(*file_);
    return done;
}
