// monitor: the named registers sampled on a steady grid, a line each on stdout and a row each in
// the CSV file.

#include "ctl/commands.h"

#include <QDateTime>

#include "ctl/commandsteps.h"
#include "device/responses.h"
#include "platform/stopsignals.h"

namespace {

// One sample of the registers: what was read, and why a block was not.
struct Sample {
    // By register number. The registers of a block that failed are missing, which is how
    // MonitorCommand knows to leave their fields empty.
    QMap<quint16, quint16> values;
    QStringList errors;
    bool answered = false;  // a block was
    bool lost = false;      // the port went away
    bool stopped = false;   // a stop request cut it short: it is no sample
};

// A block that gets no good answer does not end the sample: its reason is noted and the next block
// is tried. Only a stop request or a lost port ends it early, since further requests would be
// pointless.
Sample TakeSample(Session &session, int station, const QList<const ModuleRegister *> &registers)
{
    Sample sample;
    for (const ReadBlock &block : PlanReads(registers)) {
        QList<quint16> read;
        const TransactionResult result = session.Read(station, block, read);
        // Set anew for each block; the break keeps a true from being overwritten by a later one.
        sample.stopped = result.outcome == Outcome::Stopped;
        if (sample.stopped) break;
        if (result.outcome != Outcome::Ok) {
            sample.errors << Names(InBlock(registers, block)) + ": " + session.Failed(result);
            sample.lost = result.outcome == Outcome::PortLost;
            if (sample.lost) break;
            continue;
        }
        sample.answered = true;
        for (int i = 0; i < block.count; ++i) sample.values[quint16(block.first + i)] = read.at(i);
    }
    return sample;
}

}  // namespace

int MonitorCommand(const CtlOptions &options, const MonitorOptions &monitor)
{
    QString error;
    // An empty list stands for names that cannot be used, with the reason in error. No names at
    // all means temps.
    const QList<const ModuleRegister *> registers =
        ExpandNames(monitor.names.isEmpty() ? QStringList{"temps"} : monitor.names, error);
    if (registers.isEmpty()) return Usage(QStringLiteral("monitor: ") + error);
    // The port first: a mistyped one must not empty the file of the run before.
    Session session(options.port);
    if (const int status = OpenSession(session, options)) return status;
    QStringList header = {"time"};
    for (const ModuleRegister *r : registers) header << QLatin1String(r->name);
    header << "error";
    RecordFile csv;
    OutputError csvError;
    if (!monitor.csvFile.isEmpty() && !csv.Open(monitor.csvFile, header, csvError))
        return CannotWrite("monitor", monitor.csvFile, csvError);

    bool answered = false;
    int taken = 0;  // samples printed
    SampleGrid grid(QStringLiteral("monitor"), monitor.intervalMs);
    // sample counts from 0, so a count of 3 runs for 0, 1 and 2; a count of 0 leaves only the stop
    // request to end the loop.
    for (int sample = 0; !StopRequested() && (monitor.count == 0 || sample < monitor.count);
         ++sample) {
        // Taken before the reads, so the time is that of the sample's start, however long the
        // answers take.
        const QString time = IsoTimestamp(QDateTime::currentMSecsSinceEpoch());
        const Sample got = TakeSample(session, options.address, registers);
        answered = answered || got.answered;
        if (got.stopped) break;
        QStringList fields = {time};
        QString line = time;
        for (const ModuleRegister *r : registers) {
            // A register without a value still gets its field, so the columns stay in step with
            // the header; its part of the line reads "ch1=".
            const QString value =
                got.values.contains(r->reg) ? ValueText(*r, got.values.value(r->reg)) : QString();
            fields << value;
            line += QStringLiteral(" %1=%2").arg(QLatin1String(r->name), value);
        }
        fields << got.errors.join(QLatin1String("; "));
        if (!got.errors.isEmpty()) line += QStringLiteral(" (%1)").arg(fields.last());
        bool written = Print(line + QLatin1Char('\n'));
        // The file gets the row only after standard output took the line.
        if (written && csv.IsOpen() && !csv.Append(fields, csvError)) {
            PrintError(QStringLiteral("monitor: writing %1 failed: %2; the rows before are kept")
                           .arg(monitor.csvFile, OutputErrorText(csvError)));
            written = false;
        }
        // Checked after the row is written, so the output shows why the run ended. A lost port
        // also takes precedence over a failed write in the exit status.
        if (got.lost) {
            PrintError(QStringLiteral("monitor: %1 went away").arg(session.Label()));
            return ExitPort;
        }
        if (!written) return ExitOutput;
        ++taken;
        // Leaves before the wait: three samples at 1 s need two waits, and the command ends
        // without idling through a third.
        if (monitor.count != 0 && sample + 1 >= monitor.count) break;
        grid.WaitForNext();
    }
    // One answered block in the whole run is enough for success, even when a stop request ended it
    // or other samples failed.
    if (answered) return ExitOk;
    // Nothing was printed and nothing answered, which here comes from a stop request and not from
    // a silent module. Samples that were printed but all failed lead to ExitNoAnswer below.
    if (taken == 0) {
        PrintError(QStringLiteral("monitor: interrupted before the first sample was taken"));
        return ExitInterrupted;
    }
    PrintError(QStringLiteral("monitor: no sample was answered"));
    return ExitNoAnswer;
}
