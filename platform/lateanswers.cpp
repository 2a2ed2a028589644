#include "platform/lateanswers.h"

#include <QDir>
#include <QFile>
#include <cctype>
#include <chrono>

#include "platform/lateanswerfiles.h"

namespace {

// A request and its answer are at most a few hundred bytes; anything more is no file of ours.
constexpr int kLongestRequest = 256;
constexpr int kLongestTimeoutMs = 10 * 60 * 1000;
constexpr int kMostDue = 16;
constexpr qint64 kLargestFile = 16 * 1024;

// Milliseconds of the system's monotonic clock, the same for every process of the machine.
qint64 MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QByteArray Line(const DueAnswer &due, qint64 now)
{
    return QByteArray::number(now + due.msLeft) + ' ' + QByteArray::number(due.timeoutMs) + ' ' +
           due.request.toHex() + '\n';
}

bool ParseLine(const QByteArray &line, qint64 now, DueAnswer &due)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() != 3) return false;
    bool deadlineOk = false;
    bool timeoutOk = false;
    const qint64 deadline = fields.at(0).toLongLong(&deadlineOk);
    due.timeoutMs = fields.at(1).toInt(&timeoutOk);
    const QByteArray &hex = fields.at(2);
    if (!deadlineOk || !timeoutOk || due.timeoutMs <= 0 || due.timeoutMs > kLongestTimeoutMs ||
        hex.size() < 4 || hex.size() > 2 * kLongestRequest || hex.size() % 2 != 0)
        return false;
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    due.request = QByteArray::fromHex(hex);
    due.msLeft = int(qBound(qint64(0), deadline - now, qint64(due.timeoutMs)));
    return due.msLeft > 0;
}

}  // namespace

QList<DueAnswer> LoadDueAnswers(const QString &device)
{
    QList<DueAnswer> due;
    const LateAnswerFiles files = LateAnswerFilesOf(device);
    if (files.folder.isEmpty()) return due;
    const qint64 now = MonotonicMs();
    const QStringList names =
        QDir(files.folder).entryList({files.prefix + QLatin1Char('*')}, QDir::Files);
    for (const QString &name : names) {
        QFile file(files.folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray content = file.read(kLargestFile);
        for (const QByteArray &line : content.split('\n')) {
            DueAnswer answer;
            if (due.size() < kMostDue && ParseLine(line, now, answer)) due.append(answer);
        }
    }
    return due;
}

bool SaveDueAnswers(const QString &device, const QList<DueAnswer> &due)
{
    const LateAnswerFiles files = LateAnswerFilesOf(device);
    if (files.folder.isEmpty()) return false;
    const QString path = files.folder + QLatin1Char('/') + files.prefix + files.user;
    if (due.isEmpty()) return QFile::remove(path) || !QFile::exists(path);
    const qint64 now = MonotonicMs();
    QByteArray content;
    for (const DueAnswer &answer : due) content += Line(answer, now);
    return WriteOwnFile(path, content);
}

QString FileNamePart(const QString &name)
{
    QString part = name;
    for (QChar &c : part) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return part;
}
