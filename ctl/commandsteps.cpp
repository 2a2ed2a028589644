/*
 * Gives the commands their shared steps: opening a session, reading registers in planned blocks,
 * writing assignments in order and pacing samples. OpenSession has to succeed before ReadValues or
 * WriteAll, which send their requests through the session it opened. A step that fails prints its
 * reason itself and returns an exit status, so a caller only passes that status on. WriteAll may
 * change the station and the session's line as it goes, and whatever follows it must use the
 * changed ones. SampleGrid stands apart from the session and keeps time by its own clock.
 */
#include "ctl/commandsteps.h"

#include <QThread>

#include "platform/stopsignals.h"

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

// The block's end is exclusive: first 10 and count 3 take in registers 10, 11 and 12. The order of
// the list is kept, so an error message names the registers as they were asked for.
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

// Fills values block by block. After a failure the map still holds the blocks read before it, so a
// caller must go by the status and not by whether values is empty.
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
        // Each register of the block is stored, whether or not the list names it.
        for (int i = 0; i < block.count; ++i) values[quint16(block.first + i)] = read.at(i);
        // Asked after the block is stored, so an interrupted read keeps it. A request that comes
        // during the last block ends in ExitInterrupted too.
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
    // The first slot after now: with an interval of 1000 ms and 2300 ms gone, 2300 / 1000 + 1 = 3,
    // the slot at 3000 ms.
    const qint64 next = clock_.elapsed() / intervalMs_ + 1;
    // With slot_ at 1, a next of 2 is on time; 3 means that the sample ran past slot 2.
    if (next > slot_ + 1 && !toldTooSlow_) {
        PrintError(QStringLiteral("%1: the line cannot keep an interval of %2 s; "
                                  "sampling as fast as it allows")
                       .arg(command_)
                       .arg(intervalMs_ / 1000.0));
        toldTooSlow_ = true;
    }
    slot_ = qMax(slot_ + 1, next);
    // The wait is measured from the clock's start, so small delays do not add up. Sleeping at most
    // 50 ms at a time lets a stop request end a long interval soon.
    for (qint64 left; !StopRequested() && (left = slot_ * intervalMs_ - clock_.elapsed()) > 0;)
        QThread::msleep(quint64(qMin<qint64>(left, 50)));
}

namespace {

// Moves the session to what a written line setting makes of the line; the exit status.
int FollowLineSetting(Session &session, const Assignment &a, int &station)
{
    // Starts from the session's present line, so a rate written earlier stays in force when the
    // stop bits or parity follow.
    LineSettings line = session.Line();
    switch (a.reg->reg) {
        // A new address leaves the port as it is; only the caller's station changes, for the
        // requests that follow.
        case Reg::StationAddress:
            station = a.raw;
            return ExitOk;
        case Reg::BaudRate:
            line.rate = ModuleBaudRate(a.raw);
            break;
        case Reg::StopBits:
            line.twoStopBits = a.raw == 2;
            break;
        // Whatever is not address, rate or stop bits is taken as parity, so another register
        // marked lineSetting needs a case of its own.
        default:
            line.parity = a.raw;
    }
    QString error;
    const int status = session.Open(line, error);
    if (status != ExitOk) PrintError(error);
    return status;
}

}  // namespace

int WriteAll(Session &session, const QList<Assignment> &todo, bool verify, int &station,
             bool &lineChanged, QMap<quint16, quint16> &written)
{
    for (const Assignment &a : todo) {
        // Asked only between assignments: one already begun is still followed and read back.
        if (StopRequested()) {
            PrintError(
                QStringLiteral("write: interrupted before %1").arg(QLatin1String(a.reg->name)));
            return ExitInterrupted;
        }
        const QString what = AssignmentText(a);
        const TransactionResult result = session.Write(station, a.reg->reg, a.raw);
        if (result.outcome != Outcome::Ok) {
            PrintError(QStringLiteral("writing %1 to %2: %3")
                           .arg(what, Where(session, station), session.Failed(result)));
            return ExitFor(result.outcome);
        }
        if (a.reg->lineSetting) {
            lineChanged = true;
            // Has to come before the read-back. After address=7 is written to station 1, the value
            // is read back from station 7.
            if (const int status = FollowLineSetting(session, a, station)) return status;
        }
        // Noted before the read-back, so written also holds a value whose check then fails.
        written[a.reg->reg] = a.raw;
        if (!verify) continue;
        QList<quint16> read;
        const TransactionResult back = session.Read(station, {a.reg->reg, 1}, read);
        if (back.outcome != Outcome::Ok) {
            PrintError(QStringLiteral("reading back %1 from %2: %3")
                           .arg(what, Where(session, station), session.Failed(back)));
            return ExitFor(back.outcome);
        }
        if (read.at(0) != a.raw) {
            PrintError(ReadBackMismatch(a, read.at(0)));
            return ExitMismatch;
        }
    }
    return ExitOk;
}
