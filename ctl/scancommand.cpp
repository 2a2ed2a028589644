// scan: every port, rate and address asked, the modules that answer listed, with its progress
// on stderr.

#include "ctl/commands.h"

#include <unistd.h>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>

#include "ctl/commandsteps.h"
#include "ctl/servesections.h"
#include "device/responses.h"
#include "platform/stopsignals.h"
#include "serial/commtables.h"
#include "serial/porttable.h"

namespace {

// A port to scan; one of a range that has no device is passed over quietly.
struct ScanPort {
    QString name;
    bool fromRange = false;
};

// Takes each --ports item as a comma-separated list and keeps the order typed. Whatever is not a
// COM range passes through unchecked, a device path or a server address included, and is judged
// when ScanOnePort opens it. Duplicates stay: "COM3,COM2-COM4" scans COM3 twice. On failure ports
// may already hold the pieces before the bad one.
bool ParsePorts(const QStringList &items, QList<ScanPort> &ports, QString &error)
{
    // Matches "COM3-COM7" and "com3-7" alike; a plain "COM3" does not match and is taken as a
    // name. Three digits at most keep the toInt calls below from overflowing.
    static const QRegularExpression range(QStringLiteral("^COM(\\d{1,3})-(?:COM)?(\\d{1,3})$"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const QString &item : items) {
        for (const QString &piece : item.split(QLatin1Char(','))) {
            const QString port = piece.trimmed();
            const QRegularExpressionMatch match = range.match(port);
            // Catches a doubled or trailing comma, as in "COM1,,COM3"; without this the empty text
            // would be scanned as a port.
            if (port.isEmpty()) {
                error = QStringLiteral("--ports: an empty item in '%1'").arg(item);
                return false;
            }
            if (!match.hasMatch()) {
                // A port named by itself has to exist: with fromRange false, a missing device is
                // reported and makes the scan end with ExitPort.
                ports << ScanPort{port, false};
                continue;
            }
            const int first = match.captured(1).toInt();
            const int last = match.captured(2).toInt();
            // A reversed range such as COM5-COM3 is refused here, since the loop below would add
            // no port for it and say nothing.
            if (first < 1 || last > MaxPortNumber || first > last) {
                error = QStringLiteral("--ports: %1 is not a range within COM1-COM%2")
                            .arg(port)
                            .arg(MaxPortNumber);
                return false;
            }
            for (int n = first; n <= last; ++n) ports << ScanPort{PortName(n), true};
        }
    }
    return true;
}

// A found module as the table and the CSV file list it.
const QStringList kFoundColumns = {"port", "device", "rate", "address", "id"};
// The order has to match kFoundColumns: PrintFound and the CSV file pair headings and values by
// position alone.
QStringList FoundFields(const FoundModule &f)
{
    return {f.port, f.device, QString::number(f.rate), QString::number(f.address), f.id};
}

// Where a scan is, on stderr: a line per port and rate, and on a terminal a bar redrawn in place
// while it runs.
class ScanProgress
{
public:
    // Decided once, for stderr and not stdout: the bar still shows when the table is piped to a
    // file, while a redirected stderr gets plain lines without control codes.
    ScanProgress() : terminal_(::isatty(STDERR_FILENO) == 1) {}
    void Step(const QString &port, int rate, int done, int total, int found)
    {
        if (!terminal_) return;
        constexpr int kWidth = 30;
        // With 247 addresses, 124 done give 124 * 30 / 247 = 15 marks. An empty total counts as a
        // full bar, which also avoids dividing by zero. done must not pass total, or the count of
        // dots below turns negative.
        const int filled = total > 0 ? done * kWidth / total : kWidth;
        // The carriage return goes back to the start of the line and the escape code at the end
        // erases what a longer earlier text left behind. No newline is written, so the next Step
        // draws over this one.
        std::fprintf(stderr, "\r%s at %d baud [%s%s] %d/%d, found %d\033[K",
                     port.toUtf8().constData(), rate, QByteArray(filled, '#').constData(),
                     QByteArray(kWidth - filled, '.').constData(), done, total, found);
    }
    void EndRate(const QString &port, int rate, int scanned, int found)
    {
        // Wipes the bar, so that the summary takes its place on the same line.
        if (terminal_) std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "%s at %d baud: %d addresses, %d module%s\n",
                     port.toUtf8().constData(), rate, scanned, found, found == 1 ? "" : "s");
    }

private:
    bool terminal_;
};

// Prints the result on stdout in one of two forms. With nothing found, JSON gives an empty array
// and the table gives its heading row, so a reader of the output gets a well-formed answer either
// way.
void PrintFound(const QList<FoundModule> &found, bool json)
{
    if (json) {
        QJsonArray array;
        for (const FoundModule &f : found) {
            // The id becomes a number in JSON, and null for a module that answered with an
            // exception, which keeps it apart from an id of 0.
            array.append(QJsonObject{{"port", f.port},
                                     {"device", f.device},
                                     {"rate", f.rate},
                                     {"address", f.address},
                                     {"id", f.id.isEmpty() ? QJsonValue() : f.id.toInt()}});
        }
        PrintJson(QJsonDocument(array));
        return;
    }
    // The headings are the first row, so they count toward the column widths like any value.
    QList<QStringList> rows = {kFoundColumns};
    for (const FoundModule &f : found) rows << FoundFields(f);
    QList<int> widths(kFoundColumns.size(), 0);
    for (const QStringList &row : rows) {
        for (int i = 0; i < widths.size(); ++i) widths[i] = qMax(widths[i], int(row.at(i).size()));
    }
    QString text;
    for (const QStringList &row : rows) {
        QString line;
        // Pads each cell to its column's widest value plus two blanks as the gap; trimmed() below
        // then takes the padding off the end of the line.
        for (int i = 0; i < widths.size(); ++i) line += row.at(i).leftJustified(widths[i] + 2);
        text += line.trimmed() + QLatin1Char('\n');
    }
    Print(text);
}

// What the scan has found so far, and how it went.
struct ScanState {
    ScanProgress progress;
    QList<FoundModule> found;
    bool portFailed = false;
    QString interruptedAt;  // where a stop request ended the scan
};

// Asks each address on the session's open line; the modules that answer go into the state.
void ScanAddresses(Session &session, const ScanPort &port, int rate, const QList<int> &addresses,
                   ScanState &state)
{
    // Both counts are for this port and rate, while state.found gathers the modules of the whole
    // scan.
    int here = 0;
    int scanned = 0;
    for (const int address : addresses) {
        QList<quint16> id;
        TransactionResult result;
        // Starting from Stopped lets a stop request seen before sending take the same path as one
        // that cuts off the wait inside Read.
        result.outcome = Outcome::Stopped;
        if (!StopRequested()) result = session.Read(address, {Reg::RandomId, 1}, id);
        if (result.outcome == Outcome::Stopped) {
            // The address named here is not counted as scanned, since its request was not sent or
            // its wait was cut short. A non-empty interruptedAt is also the signal that ends the
            // loops in ScanOnePort and ScanCommand.
            state.interruptedAt = QStringLiteral("on %1 at %2 baud before address %3")
                                      .arg(session.Label())
                                      .arg(rate)
                                      .arg(address);
            break;
        }
        ++scanned;
        // The session has closed itself by now, which is how ScanOnePort learns of the loss
        // through PortOpen.
        if (result.outcome == Outcome::PortLost) break;
        // An exception is an answer too, so it proves a module at this address. Damaged answers,
        // or those of another station, do not count as a find.
        if (result.outcome == Outcome::Ok || result.outcome == Outcome::Exception) {
            // Read leaves the list empty unless the outcome is Ok, so an exception gives an empty
            // id here. After Ok it holds the one register asked for.
            state.found << FoundModule{port.name, session.Device(), rate, address,
                                       id.isEmpty() ? QString() : QString::number(id.at(0))};
            ++here;
        }
        state.progress.Step(port.name, rate, scanned, int(addresses.size()), here);
    }
    // Runs after a stop or a lost port as well, so the bar is cleared before any message follows
    // it.
    state.progress.EndRate(port.name, rate, scanned, here);
}

// Every rate asked on the port, until a stop request, or the port fails or goes away.
void ScanOnePort(const CtlOptions &options, const ScanOptions &scan, const ScanPort &port,
                 ScanState &state)
{
    // One session serves all rates of the port, since Open closes the line before opening it anew.
    // Leaving the function by any return closes the port through the destructor.
    Session session(port.name);
    session.SetTimeoutMs(options.timeoutMs);
    session.SetRetries(options.retries);
    // The tool cannot set a raw device server's line: a module there answers at whatever rate
    // was asked for, so only the one given (--baud) is tried.
    QList<int> rates = scan.rates;
    // The list is compared as a whole, so asking for just the --baud rate on such a server gives
    // no message.
    if (session.Kind() == PortKind::RawTcp && rates != QList<int>{options.line.rate}) {
        rates = {options.line.rate};
        PrintError(QStringLiteral("scan: %1 is a raw device server, whose rate is set in the "
                                  "server: scanned at %2 baud only")
                       .arg(session.Label())
                       .arg(options.line.rate));
    }
    for (const int rate : rates) {
        LineSettings line = options.line;
        line.rate = rate;
        QString error;
        if (session.Open(line, error) != ExitOk) {
            // Only a missing device within a range is passed over. A port of a range that exists
            // but cannot be opened, for instance because access is denied, is still reported.
            // Either way the port's remaining rates are skipped and the next port gets its turn.
            if (!(port.fromRange && session.NoDevice())) {
                PrintError(QStringLiteral("scan: ") + error);
                state.portFailed = true;
            }
            return;
        }
        ScanAddresses(session, port, rate, scan.addresses, state);
        if (!state.interruptedAt.isEmpty()) return;
        // Transact closes the session when the port is lost, so a closed port after a scan that
        // was not interrupted means the device went away.
        if (!session.PortOpen()) {
            PrintError(QStringLiteral("scan: %1 went away during the scan").arg(session.Label()));
            state.portFailed = true;
            return;
        }
    }
}

}  // namespace

// Reads a comma-separated list, or "all", into rates in the order they will be scanned. The old
// contents are dropped first; on failure the rates before the bad piece remain, so the caller has
// to go by the result.
bool ParseRates(const QString &text, QList<int> &rates, QString &error)
{
    rates.clear();
    if (text.trimmed() == QLatin1String("all")) {
        // Every rate of the module that the serial library can be set to.
        for (int i = 0; i < ModuleBaudRateCount; ++i) {
            if (GetBaudCode(ModuleBaudRate(i)) >= 0) rates << ModuleBaudRate(i);
        }
        return true;
    }
    for (const QString &piece : text.split(QLatin1Char(','))) {
        quint16 index = 0;
        // Each piece is read as a value of the module's baud rate register. That value is an
        // index, which ModuleBaudRate turns into the rate itself.
        if (!ParseValue(RegisterAt(Reg::BaudRate), piece, index, error)) return false;
        // A rate given twice is scanned once, at its first place in the list.
        if (!rates.contains(ModuleBaudRate(index))) rates << ModuleBaudRate(index);
    }
    return true;
}

// The limits are applied by ParseNumberList; here its failure is turned into a message that quotes
// the text and the allowed range.
bool ParseAddresses(const QString &text, QList<int> &addresses, QString &error)
{
    if (ParseNumberList(text, MinStationAddress, MaxStationAddress, addresses)) return true;
    error = QStringLiteral("--addresses: '%1' is not a list of station addresses (%2-%3)")
                .arg(text)
                .arg(MinStationAddress)
                .arg(MaxStationAddress);
    return false;
}

// Arguments and the CSV file are checked before the first port is opened, then the ports are
// scanned one after another, and the results are written at the end in one go. A port that fails
// does not stop the others: its failure is kept in the state and decides the exit status after the
// modules have been listed.
int ScanCommand(const CtlOptions &options, const ScanOptions &scan)
{
    QList<ScanPort> ports;
    QString error;
    if (!ParsePorts(scan.ports.isEmpty() ? QStringList{options.port} : scan.ports, ports, error))
        return Usage(QStringLiteral("scan: ") + error);
    TableFile csv;
    OutputError csvError;
    // Opened before the scan, so that a path that cannot be written is reported at once and not
    // after a long wait.
    if (!scan.csvFile.isEmpty() && !csv.Open(scan.csvFile, csvError))
        return CannotWrite("scan", scan.csvFile, csvError);
    ScanState state;
    for (const ScanPort &port : ports) {
        ScanOnePort(options, scan, port, state);
        if (!state.interruptedAt.isEmpty()) break;
    }
    // An interrupted scan keeps what it found: a long scan's modules are not asked for again.
    int status = ExitOk;
    // The configuration form takes precedence over JSON when both are asked for. A device without
    // a section gives ExitOutput, though the other sections are printed.
    if (!scan.serveConfig) PrintFound(state.found, options.json);
    else if (!PrintServeSections(state.found, options.line)) status = ExitOutput;
    if (!scan.csvFile.isEmpty()) {
        QString text = CsvRow(kFoundColumns);
        for (const FoundModule &f : state.found) text += CsvRow(FoundFields(f));
        if (!csv.Commit(text.toUtf8(), csvError))
            status = CannotWrite("scan", scan.csvFile, csvError);
    }
    // The order of these checks sets the exit status: an interruption comes before a failed port,
    // and that before an empty result. With modules on COM1 and a failure on COM2, the modules are
    // listed and the status is ExitPort.
    if (!state.interruptedAt.isEmpty()) {
        PrintError(QStringLiteral("scan: interrupted %1; the modules found before are listed")
                       .arg(state.interruptedAt));
        return ExitInterrupted;
    }
    if (state.portFailed) return ExitPort;
    if (state.found.isEmpty()) {
        PrintError(QStringLiteral("scan: no module answered"));
        return ExitNoAnswer;
    }
    return status;
}
