// calibrate: a channel's readings against the reference, the offset that brings them there, and
// with --write that offset written and the channel measured again.

#include "ctl/commands.h"

#include <cmath>

#include "ctl/commandsteps.h"
#include "device/responses.h"
#include "platform/stopsignals.h"

namespace {

// The suffix lets one figure list hold two sets of readings: CalibrateCommand passes an empty one
// for those before a write, WriteAndCheck "-after" for those that follow it.
void AddReadings(QList<Figure> &figures, const QString &suffix, const ReadingStatistics &s)
{
    for (const CalibrationFigure &f : ReadingFigures(s, suffix))
        figures << Number(f.name, f.value, f.decimals);
}

// A channel's readings for a calibration: count of them, at the grid of intervalMs. ExitOk, or
// the status with the reason said and what came of the calibration (ending).
int SampleChannel(Session &session, int station, const ModuleRegister &channel, int count,
                  int intervalMs, const QString &ending, QList<qint16> &tenths)
{
    const QString name = QLatin1String(channel.name);
    // The list is filled as readings arrive, so after a failure it may hold some of them; callers
    // use it only on ExitOk.
    tenths.clear();
    SampleGrid grid(QStringLiteral("calibrate"), intervalMs);
    int missed = 0;
    QString why;
    for (int i = 0; i < count; ++i) {
        // No wait comes before the first reading: 10 readings take 9 waits.
        if (i > 0) grid.WaitForNext();
        // Checked after the wait, so a stop that arrives during it prevents the next request.
        if (StopRequested()) {
            PrintError(QStringLiteral("calibrate: interrupted; ") + ending);
            return ExitInterrupted;
        }
        QList<quint16> read;
        const TransactionResult result = session.Read(station, {channel.reg, 1}, read);
        // Silence does not end the run: the remaining readings are still tried, so that the
        // closing message can say how many were missed. Any other failure returns at once. The
        // reason kept is that of the last miss.
        if (result.outcome == Outcome::NoAnswer) {
            ++missed;
            why = session.Failed(result);
            continue;
        }
        if (result.outcome != Outcome::Ok) {
            PrintError(QStringLiteral("calibrate: reading %1 from %2: %3; %4")
                           .arg(name, Where(session, station), session.Failed(result), ending));
            return ExitFor(result.outcome);
        }
        // Must come before the value is stored, or the fault's marker would be averaged in as a
        // temperature.
        if (IsSensorFault(qint16(read.at(0)))) {
            PrintError(QStringLiteral("calibrate: %1 reads the sensor fault: its probe is open or "
                                      "broken; %2")
                           .arg(name, ending));
            return ExitBadAnswer;
        }
        // The register is unsigned, the temperature signed: 0xFFFB becomes -5, that is -0.5
        // degrees.
        tenths << qint16(read.at(0));
    }
    // One missed reading fails the whole run, even if the others succeeded, so statistics are
    // never made from fewer than count readings.
    if (missed == 0) return ExitOk;
    PrintError(QStringLiteral("calibrate: %1 of %2 readings of %3 went unanswered (%4); %5")
                   .arg(missed)
                   .arg(count)
                   .arg(name, why, ending));
    return ExitNoAnswer;
}

// Whether the readings can be calibrated on, and the offset they need; ExitOk, or ExitBadAnswer
// with the reason said.
int Propose(const ModuleRegister &channel, const ReadingStatistics &readings, int currentOffset,
            int referenceHundredths, OffsetProposal &proposal)
{
    const QString name = QLatin1String(channel.name);
    // Stability comes first: no offset is derived from readings that still drift. The deviation is
    // in tenths of a degree, hence the division by 10 for the message.
    if (!IsStable(readings)) {
        PrintError(QStringLiteral("calibrate: the readings of %1 are not stable: a standard "
                                  "deviation of %2 against at most %3; let the probe settle; "
                                  "nothing written")
                       .arg(name)
                       .arg(readings.deviation / 10, 0, 'f', 2)
                       .arg(StableDeviationTenths / 10, 0, 'f', 2));
        return ExitBadAnswer;
    }
    // The proposal is filled in even when it does not fit, since the message quotes it; the caller
    // reports and writes it only on ExitOk.
    proposal = ProposeOffset(currentOffset, referenceHundredths, readings);
    if (proposal.fits) return ExitOk;
    PrintError(QStringLiteral("calibrate: the offset %1 needs, %2, is outside the module's range "
                              "(%3 to %4); nothing written")
                   .arg(name, DegreesText(proposal.tenths / 10.0),
                        DegreesText(MinOffsetTenths / 10.0), DegreesText(MaxOffsetTenths / 10.0)));
    return ExitBadAnswer;
}

// Writes the proposed offset, reads it back and measures the channel again; prints the figures
// with those after it. ExitOutOfTolerance when the channel then misses the reference by more than
// the tolerance.
int WriteAndCheck(Session &session, const CtlOptions &options, const ModuleRegister &channel,
                  const ModuleRegister &offset, const CalibrateOptions &calibrate,
                  const OffsetProposal &proposal, QList<Figure> &figures)
{
    const int station = options.address;
    int writtenAt = station;
    bool lineChanged = false;
    QMap<quint16, quint16> written;
    QList<qint16> tenths;
    // A negative offset goes out in two's complement: -12 tenths, or -1.2 degrees, is sent as
    // 0xFFF4. Propose has already checked the range, so the narrowing loses nothing.
    int status = WriteAll(session, {Assignment{&offset, quint16(qint16(proposal.tenths))}}, true,
                          writtenAt, lineChanged, written);
    if (status == ExitOk) {
        // From here the module holds the new offset, so a failure message has to say so instead of
        // "nothing written".
        status = SampleChannel(
            session, station, channel, calibrate.samples, calibrate.intervalMs,
            QStringLiteral("the offset is written as %1").arg(DegreesText(proposal.tenths / 10.0)),
            tenths);
    }
    // The figures gathered before the write are still printed when the write or the second
    // sampling fails.
    if (status != ExitOk) {
        PrintFigures(figures, options.json);
        return status;
    }
    const ReadingStatistics after = Statistics(tenths);
    // The verdict rests on the fresh readings, not on the offset having been accepted. The
    // reference and the tolerance are in hundredths of a degree, the readings in tenths.
    const bool within =
        WithinTolerance(calibrate.referenceHundredths, after, calibrate.toleranceHundredths);
    const QString verdict = QLatin1String(within ? "pass" : "fail");
    const double error = RemainingError(calibrate.referenceHundredths, after);
    AddReadings(figures, "-after", after);
    // A tolerance of 20 hundredths is shown as 0.20.
    figures << Number("error-after", error, 2)
            << Number("tolerance", calibrate.toleranceHundredths / 100.0, 2)
            << Figure{"verdict", verdict, verdict};
    PrintFigures(figures, options.json);
    if (within) return ExitOk;
    // The message gives the size of the miss; the error-after figure keeps its sign.
    PrintError(QStringLiteral("calibrate: %1 misses the reference by %2 after the write, more than "
                              "the tolerance of %3")
                   .arg(QLatin1String(channel.name))
                   .arg(std::abs(error), 0, 'f', 2)
                   .arg(calibrate.toleranceHundredths / 100.0, 0, 'f', 2));
    return ExitOutOfTolerance;
}

}  // namespace

// Everything up to the proposal only reads from the module, so each early return leaves its offset
// as it was. The figures are printed once on each path that gets as far as the statistics: here
// when nothing is to be written, otherwise in WriteAndCheck.
int CalibrateCommand(const CtlOptions &options, const CalibrateOptions &calibrate)
{
    // Any channel number other than 2 selects channel 1. The temperature and offset registers are
    // chosen by the same test and must stay paired, or one channel would be corrected from the
    // other's readings.
    const ModuleRegister &channel =
        RegisterAt(calibrate.channel == 2 ? Reg::Ch2Temp : Reg::Ch1Temp);
    const ModuleRegister &offset =
        RegisterAt(calibrate.channel == 2 ? Reg::Ch2Offset : Reg::Ch1Offset);
    const int station = options.address;
    Session session(options.port);
    // Here and below a nonzero status ends the command, which relies on ExitOk being 0.
    if (const int status = OpenSession(session, options)) return status;
    QMap<quint16, quint16> values;
    // The current offset is needed because the new one is worked out from it together with the
    // readings.
    if (const int status = ReadValues(session, station, {&offset}, values)) return status;
    const int currentOffset = qint16(values.value(offset.reg));
    QList<qint16> tenths;
    if (const int status = SampleChannel(session, station, channel, calibrate.samples,
                                         calibrate.intervalMs, "nothing written", tenths))
        return status;

    // These are the readings under the old offset; they stay in the output beside those taken
    // after a write.
    const ReadingStatistics before = Statistics(tenths);
    QList<Figure> figures = {{"channel", QLatin1String(channel.name), QLatin1String(channel.name)},
                             Number("reference", calibrate.referenceHundredths / 100.0, 2),
                             Number("samples", before.count, 0)};
    AddReadings(figures, QString(), before);
    figures << Flag("stable", IsStable(before)) << Number("offset", currentOffset / 10.0, 1);
    OffsetProposal proposal;
    // A refusal still prints the readings and the current offset, but without a "proposed" figure.
    int status = Propose(channel, before, currentOffset, calibrate.referenceHundredths, proposal);
    if (status == ExitOk) figures << Number("proposed", proposal.tenths / 10.0, 1);
    // Without a write the status is ExitOk once an offset could be proposed, however far the
    // channel is from the reference; the tolerance is tested only after a write.
    if (status != ExitOk || !calibrate.write) {
        PrintFigures(figures, options.json);
        return status;
    }
    return WriteAndCheck(session, options, channel, offset, calibrate, proposal, figures);
}
