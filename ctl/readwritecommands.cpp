// read, write and enter-setup: registers read by name, written one by one and read back, or
// the single module on the line configured at station 0.

#include "ctl/commands.h"

#include <algorithm>

#include "ctl/commandsteps.h"
#include "device/profile.h"
#include "device/responses.h"
#include "master/batch.h"
#include "platform/stopsignals.h"

namespace {

// Two modules at one address would garble each other's answers: a new address is written only
// when nothing answers at it. ExitOk when the address may be written.
int CheckAddressFree(Session &session, int station, const QList<Assignment> &todo)
{
    const auto address = std::find_if(todo.begin(), todo.end(), [](const Assignment &a) {
        return a.reg->reg == Reg::StationAddress;
    });
    // With no new address, or the one the module is already spoken to at, nothing can clash and
    // the line is not asked.
    if (address == todo.end() || address->raw == station) return ExitOk;
    if (station == 0) {
        // Whichever module is on the line may have that address already: then nothing changes.
        QList<quint16> own;
        const TransactionResult result = session.Read(station, {Reg::StationAddress, 1}, own);
        if (result.outcome != Outcome::Ok) {
            PrintError(QStringLiteral("reading address from %1: %2")
                           .arg(Where(session, station), session.Failed(result)));
            return ExitFor(result.outcome);
        }
        // Without this the module would answer the question below itself, and its own address
        // would be refused as taken.
        if (own.at(0) == address->raw) return ExitOk;
    }
    QList<quint16> id;
    const TransactionResult result = session.Read(address->raw, {Reg::RandomId, 1}, id);
    // Only silence means free. A garbled answer or an error reply also shows that something is
    // there, so those outcomes fall through to the refusal at the end.
    if (result.outcome == Outcome::NoAnswer) return ExitOk;
    // A lost port or a stop request says nothing about the address, so it ends with its own status
    // and not as "taken".
    if (result.outcome == Outcome::PortLost || result.outcome == Outcome::Stopped) {
        PrintError(QStringLiteral("asking %1 whether it is free: %2")
                       .arg(Where(session, address->raw), session.Failed(result)));
        return ExitFor(result.outcome);
    }
    return Usage(QStringLiteral("write: address %1 is already taken on this line: something "
                                "answers there; nothing written (--force writes it all the same)")
                     .arg(address->raw));
}

// How the batch ended, as an exit status, the reason said.
int BatchStatus(const Session &session, const ModuleBatch &batch)
{
    // The batch may have failed outside any one setting; then this is null, and the message below
    // says "asking" instead of naming a setting. A mismatch is reported from it directly, so that
    // verdict needs it to be set.
    const Assignment *at = batch.FailedAt();
    const QString what = at ? AssignmentText(*at) : QString();
    switch (batch.Verdict()) {
        case BatchVerdict::Running:  // never once Next is empty
        case BatchVerdict::Passed:
            break;
        case BatchVerdict::NoModule:
            PrintError(QStringLiteral("write: no module answered at station 0 on %1; nothing "
                                      "written")
                           .arg(session.Label()));
            return ExitNoAnswer;
        case BatchVerdict::NotAlone:
            PrintError(QStringLiteral("write: not exactly one module answered at station 0 (%1): "
                                      "put one module on the line; nothing written")
                           .arg(session.Failed(batch.Failure())));
            return ExitBadAnswer;
        case BatchVerdict::Configured:  // with no addresses given before, none is refused
        case BatchVerdict::Failed:
            PrintError(QStringLiteral("write: %1 at %2: %3; nothing more written")
                           .arg(what.isEmpty() ? QStringLiteral("asking") : what,
                                Where(session, batch.FoundAt().value_or(0)),
                                session.Failed(batch.Failure())));
            return ExitFor(batch.Failure().outcome);
        case BatchVerdict::Mismatch:
            PrintError(ReadBackMismatch(*at, batch.ReadBack()) +
                       QStringLiteral("; nothing more written"));
            return ExitMismatch;
    }
    return ExitOk;
}

// The batch's module: the single one on the line gets todo and address, read back step by step.
int WriteBatchModule(const CtlOptions &options, const QList<Assignment> &todo, int address)
{
    Session session(options.port);
    // This form, used throughout the commands, relies on ExitOk being zero: any other status ends
    // the command at once.
    if (const int status = OpenSession(session, options)) return status;
    session.SetHearStationZero(true);
    QStringList changing;
    // Checked before the batch sends its first request, so a refusal leaves the module untouched.
    // One change of the line passes; two, such as rate and parity together, are refused.
    for (const Assignment &a : LineChanges(session.Line(), todo)) changing << AssignmentText(a);
    if (changing.size() > 1) {
        return Usage(QStringLiteral("write: %1 would each change the line, and the module takes "
                                    "only one before it is on another line; nothing written")
                         .arg(changing.join(QLatin1Char(' '))));
    }
    // kt84v-ctl knows no addresses given before: the caller gives the next.
    ModuleBatch batch(todo, address, {}, session.Line());
    // Next and Take must alternate: one gives the request to send, the other takes its answer,
    // from which the batch goes on. An empty request only means that the batch has ended, well or
    // badly; BatchStatus tells which.
    for (QByteArray request = batch.Next(); !request.isEmpty(); request = batch.Next()) {
        // Looked at between two requests, so the count covers answers already taken. What was
        // written before the stop stays written.
        if (StopRequested()) {
            PrintError(QStringLiteral("write: interrupted; %1 of the settings written")
                           .arg(batch.Done().size()));
            return ExitInterrupted;
        }
        batch.Take(session.Transact(request));
    }
    if (const int status = BatchStatus(session, batch)) return status;
    // The id may be dereferenced only here, once BatchStatus has returned ExitOk. The address
    // printed is the one asked for.
    PrintValues({&RegisterAt(Reg::RandomId), &RegisterAt(Reg::StationAddress)},
                {{Reg::RandomId, *batch.Id()}, {Reg::StationAddress, quint16(address)}},
                options.json);
    return ExitOk;
}

// What to write: the file's settings, then the NAME=VALUE given; ExitOk, or ExitUsage with the
// reason said.
int Assignments(const WriteOptions &write, QList<Assignment> &todo)
{
    QStringList skipped;
    QString error;
    // The file comes first, and the settings given on the command line are then assigned onto the
    // same list.
    if (!write.fromFile.isEmpty() &&
        !AssignFromFile(write.fromFile, write.lineSettings, todo, skipped, error))
        return Usage(QStringLiteral("write: ") + error);
    for (const QString &assignment : write.assignments) {
        // Only the first equals sign divides: "a=b=c" is the name "a" with the value "b=c". No
        // sign gives -1 and a leading one gives 0, so both are refused below; an empty value goes
        // on to Assign.
        const int equals = int(assignment.indexOf(QLatin1Char('=')));
        if (equals <= 0)
            return Usage(QStringLiteral("write: '%1' is not NAME=VALUE").arg(assignment));
        if (!Assign(todo, assignment.left(equals), assignment.mid(equals + 1), error))
            return Usage(QStringLiteral("write: ") + error);
    }
    // Settings left out of the file are a notice, not an error: the rest is still written.
    if (!skipped.isEmpty()) {
        PrintError(QStringLiteral("not written from %1: %2 (--line-settings writes them)")
                       .arg(write.fromFile, skipped.join(QLatin1Char(' '))));
    }
    return ExitOk;
}

// A written line setting moved the module: where it answers now, and how to reach it.
void TellNewLine(const LineSettings &line, int station)
{
    // The first argument fills both places marked %1, the station in the sentence and the one
    // after --address, so the later arguments start at %2.
    PrintError(QStringLiteral("the module now answers at station %1, %2: from now on use "
                              "--address %1 --baud %3 --stop %4 --parity %5")
                   .arg(station)
                   .arg(LineText(line))
                   .arg(line.rate)
                   .arg(line.twoStopBits ? 2 : 1)
                   .arg(ValueText(RegisterAt(Reg::Parity), quint16(line.parity))));
}

}  // namespace

int ReadCommand(const CtlOptions &options, const QStringList &names)
{
    if (names.isEmpty()) return Usage(QStringLiteral("read: name what to read, e.g. 'read temps'"));
    QString error;
    // Names are resolved before the port is opened, so a mistyped one causes no traffic. As at
    // least one name was given, an empty list can only mean an unknown name, and the error is set.
    const QList<const ModuleRegister *> registers = ExpandNames(names, error);
    if (registers.isEmpty()) return Usage(QStringLiteral("read: ") + error);
    Session session(options.port);
    if (const int status = OpenSession(session, options)) return status;
    QMap<quint16, quint16> values;
    if (const int status = ReadValues(session, options.address, registers, values)) return status;
    PrintValues(registers, values, options.json);
    return ExitOk;
}

int WriteCommand(const CtlOptions &options, const WriteOptions &write)
{
    QList<Assignment> todo;
    if (const int status = Assignments(write, todo)) return status;
    // This comes before the test for an empty list, because a batch with no other settings still
    // has an address to write.
    if (write.addressFrom != 0) return WriteBatchModule(options, todo, write.addressFrom);
    if (todo.isEmpty()) return Usage(QStringLiteral("write: nothing to write"));
    // The order is settled before anything is sent, and the same order is used for printing the
    // results.
    OrderForWriting(todo);

    Session session(options.port);
    if (const int status = OpenSession(session, options)) return status;
    // Forcing skips the whole question, including the read of the module's own address at station
    // 0.
    if (!write.force) {
        if (const int status = CheckAddressFree(session, options.address, todo)) return status;
    }
    // Starts as the station asked for and is handed to WriteAll together with the flag; after the
    // writing it is where the module answers.
    int station = options.address;
    bool lineChanged = false;
    QMap<quint16, quint16> written;
    const int status = WriteAll(session, todo, write.verify, station, lineChanged, written);
    // Said before the status is looked at: if a later step failed, the module has moved all the
    // same, and the user could not reach it without the new line and station.
    if (lineChanged) TellNewLine(session.Line(), station);
    if (status != ExitOk) return status;
    QList<const ModuleRegister *> registers;
    // Reached only when all was written, so the list to print is simply the list of assignments,
    // with the values WriteAll gathered.
    for (const Assignment &a : todo) registers << a.reg;
    PrintValues(registers, written, options.json);
    return ExitOk;
}

int EnterSetupCommand(const CtlOptions &options)
{
    Session session(options.port);
    if (const int status = OpenSession(session, options)) return status;
    const TransactionResult result = session.Write(options.address, Reg::EnterSettings, 1);
    if (result.outcome != Outcome::Ok) {
        PrintError(QStringLiteral("entering setup mode at %1: %2")
                       .arg(Where(session, options.address), session.Failed(result)));
        return ExitFor(result.outcome);
    }
    // The write has already succeeded here, so a stop cannot undo it. The message says so, and the
    // exit status still tells a script that it was interrupted.
    if (StopRequested()) {
        PrintError(QStringLiteral("enter-setup: interrupted after the module entered setup mode"));
        return ExitInterrupted;
    }
    Print(QStringLiteral("setup mode entered\n"));
    return ExitOk;
}
