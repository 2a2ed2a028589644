#include "ctl/commandsteps.h"

#include <QThread>
#include <cerrno>
#include <cstdio>

#include "platform/stopsignals.h"

namespace {

bool g_outputFailed = false;  // a write of standard output failed, and was said

void OutputFailed(int code)
{
    if (g_outputFailed) return;
    g_outputFailed = true;
    PrintError(QStringLiteral("cannot write standard output: ") + qt_error_string(code));
}

}  // namespace

bool Print(const QString &text)
{
    if (g_outputFailed) return false;
    if (std::fputs(text.toUtf8().constData(), stdout) >= 0 && std::fflush(stdout) == 0) return true;
    OutputFailed(errno);
    return false;
}

QString OutputErrorText(const OutputError &error)
{
    switch (error.kind) {
        case OutputError::NoReader:
            return QStringLiteral("a FIFO that no program reads");
        case OutputError::NotAFile:
            return QStringLiteral("neither a file, a character device nor a FIFO");
        case OutputError::System:
            break;
    }
    return error.reason;
}

void PrintJson(const QJsonDocument &document)
{
    Print(QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}

int Usage(const QString &message)
{
    PrintError(message);
    return ExitUsage;
}

int CannotWrite(const QString &command, const QString &path, const OutputError &error)
{
    PrintError(
        QStringLiteral("%1: cannot write %2: %3").arg(command, path, OutputErrorText(error)));
    return ExitOutput;
}

QString Names(const QList<const ModuleRegister *> &registers)
{
    QStringList names;
    for (const ModuleRegister *r : registers) names << QLatin1String(r->name);
    return names.join(QLatin1Char(' '));
}

QList<const ModuleRegister *> InBlock(const QList<const ModuleRegister *> &registers,
                                      const ReadBlock &block)
{
    QList<const ModuleRegister *> in;
    for (const ModuleRegister *r : registers) {
        if (r->reg >= block.first && r->reg < block.first + block.count) in << r;
    }
    return in;
}

int OpenSession(Session &session, const CtlOptions &options)
{
    session.SetTimeoutMs(options.timeoutMs);
    session.SetRetries(options.retries);
    QString error;
    const int status = session.Open(options.line, error);
    if (status != ExitOk) PrintError(error);
    return status;
}

QString Where(const Session &session, int station)
{
    return QStringLiteral("station %1 on %2 at %3")
        .arg(station)
        .arg(session.Label(), LineText(session.Line()));
}

int ReadValues(Session &session, int station, const QList<const ModuleRegister *> &registers,
               QMap<quint16, quint16> &values, OnStop onStop)
{
    for (const ReadBlock &block : PlanReads(registers)) {
        QList<quint16> read;
        const TransactionResult result = session.Read(station, block, read);
        if (result.outcome != Outcome::Ok) {
            PrintError(QStringLiteral("reading %1 from %2: %3")
                           .arg(Names(InBlock(registers, block)), Where(session, station),
                                session.Failed(result)));
            return ExitFor(result.outcome);
        }
        for (int i = 0; i < block.count; ++i) values[quint16(block.first + i)] = read.at(i);
        if (onStop == OnStop::Interrupt && StopRequested()) {
            PrintError(QStringLiteral("read: interrupted"));
            return ExitInterrupted;
        }
    }
    return ExitOk;
}

SampleGrid::SampleGrid(const QString &command, int intervalMs)
    : command_(command), intervalMs_(intervalMs)
{
    clock_.start();
}

void SampleGrid::WaitForNext()
{
    if (intervalMs_ == 0) return;
    const qint64 next = clock_.elapsed() / intervalMs_ + 1;
    if (next > slot_ + 1 && !toldTooSlow_) {
        PrintError(QStringLiteral("%1: the line cannot keep an interval of %2 s; "
                                  "sampling as fast as it allows")
                       .arg(command_)
                       .arg(intervalMs_ / 1000.0));
        toldTooSlow_ = true;
    }
    slot_ = qMax(slot_ + 1, next);
    for (qint64 left; !StopRequested() && (left = slot_ * intervalMs_ - clock_.elapsed()) > 0;)
        QThread::msleep(quint64(qMin<qint64>(left, 50)));
}

int CloseOutput(int status)
{
    if (std::fclose(stdout) != 0) OutputFailed(errno);
    return g_outputFailed && status == ExitOk ? ExitOutput : status;
}
