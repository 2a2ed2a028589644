/*
 * Collects samples, settings and line details into one TestReportContent, then draws it as a PDF
 * and commits it. The order matters: the session and the output file come first, so that a bad
 * port or path fails before time is spent sampling, and the commit comes last, so that an early
 * return leaves no new report. A stop request ends only the sampling; the steps after it still
 * run.
 */
#include "ctl/reportcommand.h"

#include <QCoreApplication>
#include <QDateTime>
#include <optional>

#include "ctl/commandsteps.h"
#include "device/monitorhistory.h"
#include "platform/stopsignals.h"
#include "platform/usersettings.h"
#include "report/testreport.h"
#include "translations/language.h"

namespace {

// The given text, kept for the next report, or the last report's.
QString Remembered(const std::optional<QString> &given, const char *key)
{
    // Text given but empty differs from text not given: the first is stored and so clears the
    // remembered one, the second reads it. Failing to store is only a notice, since this report
    // has its text anyway.
    UserSettings settings;
    if (!given) return settings.Value(QLatin1String(key));
    settings.SetValue(QLatin1String(key), *given);
    if (!settings.Save())
        PrintError(QStringLiteral("report: the settings store cannot keep %1 for the next report")
                       .arg(QLatin1String(key)));
    return *given;
}

}  // namespace

int ReportCommand(const CtlOptions &options, const ReportOptions &report)
{
    const int station = options.address;
    Session session(options.port);
    if (const int status = OpenSession(session, options)) return status;
    // The file is taken hold of before the samples and written only once the report is whole.
    TableFile pdf;
    OutputError pdfError;
    if (!pdf.Open(report.out, pdfError, TableFile::Document))
        return CannotWrite("report", report.out, pdfError);

    TestReportContent content;
    // Remembered only once the file is open, so a run refused for its path changes no settings.
    content.by = Remembered(report.by, ReportByKey);
    content.comment = Remembered(report.comment, ReportCommentKey);
    content.moduleTemperature = true;
    PrintError(report.count == 0 ? QStringLiteral("report: sampling until Ctrl+C")
                                 : QStringLiteral("report: taking %1 samples").arg(report.count));
    SampleGrid grid(QStringLiteral("report"), report.intervalMs);
    int sampled = 0;
    // A count of 0 samples until a stop request. The wait comes before each sample but the first,
    // so three samples wait twice.
    while (!StopRequested() && (report.count == 0 || sampled < report.count)) {
        if (sampled > 0) grid.WaitForNext();
        // The stop may have come during the wait; without this second look one more sample would
        // be started.
        if (StopRequested()) break;
        MonitorSample sample;
        sample.msecsSinceEpoch = QDateTime::currentMSecsSinceEpoch();
        // As the monitor window samples with the module temperature.
        bool cut = false;  // by a stop request: a sample cut short is none
        for (const MonitorRead *read : {&ChannelsRead(), &ModuleTemperatureRead()}) {
            QList<quint16> values;
            const TransactionResult result = session.Read(station, read->block, values);
            cut = result.outcome == Outcome::Stopped;
            if (cut) break;
            if (result.outcome == Outcome::PortLost) {
                PrintError(
                    QStringLiteral("report: %1 went away; no report written").arg(session.Label()));
                return ExitPort;
            }
            if (result.outcome != Outcome::Ok) {
                // A missed read is counted by its outcome, and the next one still runs. The sample
                // is kept with that reading absent, so it counts towards the number asked for even
                // if both reads miss.
                ++content.misses[result.outcome];
                continue;
            }
            // Channels and values run in parallel, so a read that is Ok must bring a value for
            // each channel of its block.
            for (int i = 0; i < read->channels.size(); ++i)
                SetReading(sample, read->channels.at(i), values.at(i));
        }
        if (cut) break;
        content.history.Add(sample);
        ++sampled;
    }
    // A run without a count cannot be cut short: stopping it is its normal end and gives ExitOk.
    // With 10 asked for and 4 taken, the report is still written, but the status is
    // ExitInterrupted.
    const bool cutShort = report.count != 0 && sampled < report.count;

    // Read fresh, whole, even after a stop request: a report without them is not written.
    session.SetStoppable(false);
    if (const int status =
            ReadValues(session, station, AllModuleRegisters(), content.module, OnStop::Finish)) {
        PrintError(QStringLiteral("report: the module's settings are not read; no report written"));
        return status;
    }
    content.made = QDateTime::currentDateTime();
    content.program = QStringLiteral("kt84v-ctl " KT84V_VERSION);
    content.port = session.Label();
    content.rate = session.Line().rate;
    content.twoStopBits = session.Line().twoStopBits;
    content.parity = session.Line().parity;
    content.station = station;
    // Declared outside the block so that the finished bytes outlive the translations, which end
    // with it, before any further message is printed.
    QByteArray document;
    {
        // The report in the window's language; kt84v-ctl's messages stay English.
        const ScopedTranslations translations(*QCoreApplication::instance());
        document = TestReport::Pdf(content);
    }
    if (!pdf.Commit(document, pdfError)) return CannotWrite("report", report.out, pdfError);
    Print(QStringLiteral("report written to %1\n").arg(report.out));
    if (!cutShort) return ExitOk;
    PrintError(QStringLiteral("report: interrupted after %1 of %2 samples; the report holds them")
                   .arg(sampled)
                   .arg(report.count));
    return ExitInterrupted;
}
