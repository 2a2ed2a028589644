#include "device/records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>
#include <optional>

namespace {

// Unbuffered: a write that fails does so at once, with the system's reason, not at a later flush
// that nothing checks.
constexpr QIODevice::OpenMode kWriteMode =
    QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered;

enum class Target { File, Device, Fifo };

// How path is written; nothing for what cannot be. A path that does not stat is a file to make,
// and its open says what is wrong with it.
std::optional<Target> TargetOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return Target::File;
    if (S_ISREG(status.st_mode)) return Target::File;
    if (S_ISCHR(status.st_mode)) return Target::Device;
    if (S_ISFIFO(status.st_mode)) return Target::Fifo;
    return std::nullopt;
}

OutputError SystemError(const QFileDevice &file)
{
    return {OutputError::System, file.errorString()};
}

// A device or a FIFO, opened to be written where it is: renaming a file over it would replace
// it. A FIFO is opened without waiting, so that one that no program reads is refused at once
// instead of holding the run (and its port) until a reader comes.
bool OpenInPlace(const QString &path, Target target, QFile &file, OutputError &error)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        error = target == Target::Fifo && code == ENXIO
                    ? OutputError{OutputError::NoReader, QString()}
                    : OutputError{OutputError::System, qt_error_string(code)};
        return false;
    }
    // Writes wait for a slow reader from here on, rather than cut a row.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, kWriteMode, QFileDevice::AutoCloseHandle)) {
        error = SystemError(file);
        ::close(fd);
        return false;
    }
    return true;
}

// A write cut short (a disk that has just filled) is followed by another, which fails with the
// system's reason.
bool WriteWhole(QFileDevice &file, const QByteArray &data, OutputError &error)
{
    for (qint64 done = 0; done < data.size();) {
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        if (written <= 0) {
            error = SystemError(file);
            return false;
        }
        done += written;
    }
    return true;
}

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
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

bool RecordFile::Open(const QString &path, const QStringList &header, OutputError &error)
{
    Close();
    path_ = path;
    const std::optional<Target> target = TargetOf(path);
    if (!target) {
        error = {OutputError::NotAFile, QString()};
        return false;
    }
    if (*target != Target::File) {
        if (!OpenInPlace(path, *target, file_, error)) return false;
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
    file_.close();
    return false;
}

bool TableFile::Open(const QString &path, OutputError &error)
{
    file_.reset();
    const std::optional<Target> target = TargetOf(path);
    if (!target) {
        error = {OutputError::NotAFile, QString()};
        return false;
    }
    if (*target == Target::File) {
        auto save = std::make_unique<QSaveFile>(path);
        if (!save->open(kWriteMode)) {
            error = SystemError(*save);
            return false;
        }
        file_ = std::move(save);
        return true;
    }
    auto file = std::make_unique<QFile>();
    if (!OpenInPlace(path, *target, *file, error)) return false;
    file_ = std::move(file);
    return true;
}

bool TableFile::Commit(const QByteArray &content, OutputError &error)
{
    // A QSaveFile not committed is discarded with its temporary file: the old file stays.
    if (!WriteWhole(*file_, content, error)) return false;
    bool done = false;
    if (auto *save = qobject_cast<QSaveFile *>(file_.get())) {
        done = save->commit();
    } else {
        file_->close();
        done = file_->error() == QFileDevice::NoError;
    }
    if (!done) error = SystemError(*file_);
    return done;
}
