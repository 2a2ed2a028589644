#include "app/trafficlog.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

QString ToView(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

}  // namespace

void PrepareLog(QPlainTextEdit *log)
{
    log->setMaximumBlockCount(LogLineLimit);
}

void AppendLogLine(QPlainTextEdit *log, const QString &text)
{
    // Inserting at the end touches only the last block; setting the whole text anew would cost
    // time in proportion to the log's length on every line.
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    end.insertText(ToView(text) + QLatin1Char('\n'));
    log->setTextCursor(end);
    log->ensureCursorVisible();
}

void SetLogText(QPlainTextEdit *log, const QString &text)
{
    log->setPlainText(ToView(text));
}

bool SaveLogFile(const QPlainTextEdit *log, const QString &path, QString &error)
{
    QFile file(path);
    const QByteArray text = log->toPlainText().replace('\n', "\r\n").toUtf8() + "\r\n";
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size() &&
        file.flush())
        return true;
    error = file.errorString();
    return false;
}
