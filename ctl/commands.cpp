/*
 * Carries out the tool's commands on a module: reading, writing, entering setup mode, scanning,
 * monitoring and calibrating. A command opens a Session, sends its requests through it, prints
 * results with Print or PrintJson and reasons with PrintError, and returns an exit status. Writing
 * goes through WriteAll, which calibration uses too, or through WriteBatchModule when addresses
 * are handed out. A written line setting changes how the module is reached, so the session must
 * follow it before the next request. Stop requests are looked for between requests.
 */
#include "ctl/commands.h"

#include <unistd.h>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ctl/commandsteps.h"
#include "device/profile.h"
#include "device/records.h"
#include "device/registermap.h"
#include "device/responses.h"
#include "master/batch.h"
#include "platform/stopsignals.h"
#include "serial/commtables.h"
#include "serial/porttable.h"

namespace {

// The caller must have filled values for every register listed: QMap::value gives 0 for a missing
// one, which the text form would print as if the module held it.
void PrintValues(const QList<const ModuleRegister *> &registers,
                 const QMap<quint16, quint16> &values, bool json)
{
    if (json) {
        PrintJson(QJsonDocument(ProfileJson(registers, values)));
        return;
    }
    QString text;
    for (const ModuleRegister *r : registers)
        text += QStringLiteral("%1 %2\n").arg(QLatin1String(r->name),
                                              ValueText(*r, values.value(r->reg)));
    Print(text);
}

// Moves the session to what a written line setting makes of the line; the exit status.
int FollowLineSetting(Session &session, const Assignment &a, int &station)
{
    LineSettings line = session.Line();
    switch (a.reg->reg) {
        // The address is no part of the line: the port stays open as it is, and only the station
        // for later requests changes.
        case Reg::StationAddress:
            station = a.raw;
            return ExitOk;
        // The register holds an index into the module's rates, not the rate itself, so it is
        // translated before the port is set to it.
        case Reg::BaudRate:
            line.rate = ModuleBaudRate(a.raw);
            break;
        case Reg::StopBits:
            line.twoStopBits = a.raw == 2;
            break;
        // Reached for any register not named above, so this must be called only for line settings;
        // one added to the module would need its own case here or it would be taken for parity.
        default:
            line.parity = a.raw;
    }
    QString error;
    // The port is opened again with the one setting changed and the others as they were. If that
    // fails the module can no longer be followed, and the caller must stop writing.
    const int status = session.Open(line, error);
    if (status != ExitOk) PrintError(error);
    return status;
}

// Two modules at one address would garble each other's answers: a new address is written only
// when nothing answers at it. ExitOk when the address may be written.
int CheckAddressFree(Session &session, int station, const QList<Assignment> &todo)
{
    const auto address = std::find_if(todo.begin(), todo.end(), [](const Assignment &a) {
        return a.reg->reg == Reg::StationAddress;
    });
    // Nothing to ask when no address is to be written, or when it is the one the module is already
    // addressed by.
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
        // Without this, writing address 5 through station 0 to a module already at 5 would find
        // that module itself answering at 5 and refuse the write as a clash.
        if (own.at(0) == address->raw) return ExitOk;
    }
    QList<quint16> id;
    const TransactionResult result = session.Read(address->raw, {Reg::RandomId, 1}, id);
    // Silence is the only result that counts as free. An exception or an unreadable answer also
    // shows that something is there, and falls through to the refusal below.
    if (result.outcome == Outcome::NoAnswer) return ExitOk;
    // A lost port or a stop request says nothing about the address, so it is reported as itself
    // and not as an address taken.
    if (result.outcome == Outcome::PortLost || result.outcome == Outcome::Stopped) {
        PrintError(QStringLiteral("asking %1 whether it is free: %2")
                       .arg(Where(session, address->raw), session.Failed(result)));
        return ExitFor(result.outcome);
    }
    return Usage(QStringLiteral("write: address %1 is already taken on this line: something "
                                "answers there; nothing written (--force writes it all the same)")
                     .arg(address->raw));
}

int WriteAll(Session &session, const QList<Assignment> &todo, bool verify, int &station,
             bool &lineChanged, QMap<quint16, quint16> &written)
{
    for (const Assignment &a : todo) {
        // Looked at before a write is sent, so the setting named in the message is one that has
        // not been touched.
        if (StopRequested()) {
            PrintError(
                QStringLiteral("write: interrupted before %1").arg(QLatin1String(a.reg->name)));
            return ExitInterrupted;
        }
        const QString what =
            QStringLiteral("%1=%2").arg(QLatin1String(a.reg->name), ValueText(*a.reg, a.raw));
        const TransactionResult result = session.Write(station, a.reg->reg, a.raw);
        if (result.outcome != Outcome::Ok) {
            PrintError(QStringLiteral("writing %1 to %2: %3")
                           .arg(what, Where(session, station), session.Failed(result)));
            return ExitFor(result.outcome);
        }
        if (a.reg->lineSetting) {
            // Set before the session follows, so the caller learns of the change even when the
            // port cannot be opened on the new line.
            lineChanged = true;
            // Must come before the read-back: the question below has to go out on the new line and
            // to the new station, both of which this call may have changed.
            if (const int status = FollowLineSetting(session, a, station)) return status;
        }
        written[a.reg->reg] = a.raw;
        if (!verify) continue;
        QList<quint16> read;
        const TransactionResult back = session.Read(station, {a.reg->reg, 1}, read);
        if (back.outcome != Outcome::Ok) {
            PrintError(QStringLiteral("reading back %1 from %2: %3")
                           .arg(what, Where(session, station), session.Failed(back)));
            return ExitFor(back.outcome);
        }
        // An answered write is not taken as proof of the value: the module may answer and still
        // hold another, and that gets its own exit status.
        if (read.at(0) != a.raw) {
            PrintError(QStringLiteral("%1 was written as %2 but reads back as %3")
                           .arg(QLatin1String(a.reg->name), ValueText(*a.reg, a.raw),
                                ValueText(*a.reg, read.at(0))));
            return ExitMismatch;
        }
    }
    return ExitOk;
}

// The batch's module: the single one on the line gets todo and address, read back step by step.
int WriteBatchModule(const CtlOptions &options, const QList<Assignment> &todo, int address)
{
    Session session(options.port);
    if (const int status = OpenSession(session, options)) return status;
    session.SetHearStationZero(true);
    QStringList changing;
    // Collects the settings that would alter the line as it is open now. One is allowed; with two,
    // the module would have left this line after the first and the second could not reach it. This
    // is checked before any request is sent.
    for (const Assignment &a : LineChanges(session.Line(), todo))
        changing << QStringLiteral("%1=%2").arg(QLatin1String(a.reg->name),
                                                ValueText(*a.reg, a.raw));
    if (changing.size() > 1) {
        return Usage(QStringLiteral("write: %1 would each change the line, and the module takes "
                                    "only one before it is on another line; nothing written")
                         .arg(changing.join(QLatin1Char(' '))));
    }
    // kt84v-ctl knows no addresses given before: the caller gives the next.
    ModuleBatch batch(todo, address, {}, session.Line());
    // The batch decides what to ask and the session does the sending: Next gives a request,
    // Transact carries it out, and Take hands the result back so that the batch can choose the
    // following step. An empty request ends the exchange, after which Verdict tells how it went.
    for (QByteArray request = batch.Next(); !request.isEmpty(); request = batch.Next()) {
        // The request already fetched is dropped unsent, so the count in the message covers only
        // what the batch has finished.
        if (StopRequested()) {
            PrintError(QStringLiteral("write: interrupted; %1 of the settings written")
                           .arg(batch.Done().size()));
            return ExitInterrupted;
        }
        batch.Take(session.Transact(request));
    }
    // Null when the failure belongs to no setting, for instance while the module was still being
    // asked for; the message below then says "asking" in place of NAME=VALUE.
    const Assignment *at = batch.FailedAt();
    const QString what =
        at ? QStringLiteral("%1=%2").arg(QLatin1String(at->reg->name), ValueText(*at->reg, at->raw))
           : QString();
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
        // Here at is used without a check: a mismatch has to concern a setting that was written
        // and read back, so the batch must name it.
        case BatchVerdict::Mismatch:
            PrintError(QStringLiteral("%1 was written as %2 but reads back as %3; nothing more "
                                      "written")
                           .arg(QLatin1String(at->reg->name), ValueText(*at->reg, at->raw),
                                ValueText(*at->reg, batch.ReadBack())));
            return ExitMismatch;
    }
    // Reached after a pass. The id must have been read by then, as it is dereferenced unchecked.
    // Only the id and the address given are printed, not the settings, so that the caller can
    // match the module to its new address.
    PrintValues({&RegisterAt(Reg::RandomId), &RegisterAt(Reg::StationAddress)},
                {{Reg::RandomId, *batch.Id()}, {Reg::StationAddress, quint16(address)}},
                options.json);
    return ExitOk;
}

// A port to scan; one of a range that has no device is passed over quietly.
struct ScanPort {
    QString name;
    bool fromRange = false;
};

// Appends to ports what the items name; an item may itself be a comma-separated list. "COM3-5" and
// "com3-COM5" both give COM3, COM4 and COM5, marked as coming from a range. Anything else is taken
// as a port name as it stands, and a port named twice is kept twice. On false, ports may already
// hold the items before the bad one.
bool ParsePorts(const QStringList &items, QList<ScanPort> &ports, QString &error)
{
    static const QRegularExpression range(QStringLiteral("^COM(\\d{1,3})-(?:COM)?(\\d{1,3})$"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const QString &item : items) {
        for (const QString &piece : item.split(QLatin1Char(','))) {
            const QString port = piece.trimmed();
            const QRegularExpressionMatch match = range.match(port);
            if (port.isEmpty()) {
                error = QStringLiteral("--ports: an empty item in '%1'").arg(item);
                return false;
            }
            if (!match.hasMatch()) {
                ports << ScanPort{port, false};
                continue;
            }
            // The pattern allows three digits at most, so toInt cannot overflow and zero is the
            // only low value left to refuse.
            const int first = match.captured(1).toInt();
            const int last = match.captured(2).toInt();
            // A range running backwards, such as COM5-3, is refused and not swapped.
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

// Numbers and ranges "a-b", comma-separated, each within lowest-highest.
bool ParseNumberList(const QString &text, int lowest, int highest, QList<int> &numbers)
{
    // Six digits at most keep toInt within an int whatever is typed; the limits are checked on the
    // numbers afterwards. An empty piece does not match, so an empty text and "1,,2" are both
    // refused.
    static const QRegularExpression item(QStringLiteral("^(\\d{1,6})(?:-(\\d{1,6}))?$"));
    numbers.clear();
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = item.match(piece.trimmed());
        if (!match.hasMatch()) return false;
        const int first = match.captured(1).toInt();
        // A lone number is treated as a range of one: "7" becomes 7 to 7 and goes through the same
        // checks and loop.
        const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        if (first < lowest || last > highest || first > last) return false;
        for (int n = first; n <= last; ++n) {
            // Keeps the order of first mention and drops repeats: "5,1-3,2" gives 5, 1, 2, 3 when
            // the limits allow them. A scan thus asks no address twice at one rate.
            if (!numbers.contains(n)) numbers << n;
        }
    }
    return true;
}

// One answer heard in a scan. Answers are not merged, so a module that answers at two rates is
// listed twice.
struct Found {
    QString port;
    QString device;
    int rate;
    int address;
    QString id;  // empty when the module answered with an exception
};

// A found module as the table and the CSV file list it.
const QStringList kFoundColumns = {"port", "device", "rate", "address", "id"};
// The fields must match kFoundColumns in number and order: PrintFound takes them by position, and
// the CSV file puts the same names at its head.
QStringList FoundFields(const Found &f)
{
    return {f.port, f.device, QString::number(f.rate), QString::number(f.address), f.id};
}

// Where a scan is, on stderr: a line per port and rate, and on a terminal a bar redrawn in place
// while it runs.
class ScanProgress
{
public:
    // With stderr sent to a file or a pipe there is no bar, and only the finished lines of EndRate
    // appear there.
    ScanProgress() : terminal_(::isatty(STDERR_FILENO) == 1) {}
    void Step(const QString &port, int rate, int done, int total, int found)
    {
        if (!terminal_) return;
        constexpr int kWidth = 30;
        // Whole-number division, so the bar fills only as steps complete: 50 of 200 gives 50 * 30
        // / 200 = 7 marks. A total of 0 shows a full bar and avoids dividing by zero.
        const int filled = total > 0 ? done * kWidth / total : kWidth;
        // The carriage return goes back over the line drawn before, and the escape sequence at the
        // end clears what a longer one left behind. No newline is sent, so the next call draws in
        // the same place.
        std::fprintf(stderr, "\r%s at %d baud [%s%s] %d/%d, found %d\033[K",
                     port.toUtf8().constData(), rate, QByteArray(filled, '#').constData(),
                     QByteArray(kWidth - filled, '.').constData(), done, total, found);
    }
    void EndRate(const QString &port, int rate, int scanned, int found)
    {
        // Wipes the bar first, so that the lasting line takes its place and no remains of the bar
        // trail after it.
        if (terminal_) std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "%s at %d baud: %d addresses, %d module%s\n",
                     port.toUtf8().constData(), rate, scanned, found, found == 1 ? "" : "s");
    }

private:
    bool terminal_;
};

void PrintFound(const QList<Found> &found, bool json)
{
    if (json) {
        QJsonArray array;
        for (const Found &f : found) {
            // A module that answered with an exception has no id to show: JSON gets null for it,
            // where the table and the CSV file have an empty field.
            array.append(QJsonObject{{"port", f.port},
                                     {"device", f.device},
                                     {"rate", f.rate},
                                     {"address", f.address},
                                     {"id", f.id.isEmpty() ? QJsonValue() : f.id.toInt()}});
        }
        PrintJson(QJsonDocument(array));
        return;
    }
    // The headings are the first row, so they count towards the column widths and are padded like
    // the rest.
    QList<QStringList> rows = {kFoundColumns};
    for (const Found &f : found) rows << FoundFields(f);
    QList<int> widths(kFoundColumns.size(), 0);
    for (const QStringList &row : rows) {
        for (int i = 0; i < widths.size(); ++i) widths[i] = qMax(widths[i], int(row.at(i).size()));
    }
    QString text;
    for (const QStringList &row : rows) {
        QString line;
        // Each column is as wide as its longest entry plus two spaces: with "COM10" as the longest
        // port, the first takes 7 characters. The padding after the last column is trimmed off
        // below.
        for (int i = 0; i < widths.size(); ++i) line += row.at(i).leftJustified(widths[i] + 2);
        text += line.trimmed() + QLatin1Char('\n');
    }
    Print(text);
}

// One figure of a calibration, as a line prints it and as JSON holds it.
struct Figure {
    QString name;
    QString text;
    QJsonValue json;
};

// The JSON value is read back from the rounded text, so both forms of output show the same number:
// a value printed as 0.46 is 0.46 in JSON too, not 0.4567.
Figure Number(const QString &name, double value, int decimals)
{
    const QString text = FixedText(value, decimals);
    return {name, text, text.toDouble()};
}

Figure Flag(const QString &name, bool value)
{
    return {name, QLatin1String(value ? "yes" : "no"), value};
}

// Names must differ within one list: in the JSON object a second figure of the same name would
// replace the first. The text form keeps the order of the list, while QJsonObject sorts by its
// keys.
void PrintFigures(const QList<Figure> &figures, bool json)
{
    if (json) {
        QJsonObject object;
        for (const Figure &f : figures) object.insert(f.name, f.json);
        PrintJson(QJsonDocument(object));
        return;
    }
    QString text;
    for (const Figure &f : figures) text += QStringLiteral("%1 %2\n").arg(f.name, f.text);
    Print(text);
}

// The suffix keeps apart the readings taken before and after a write, which end up in the same
// list of figures.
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
    tenths.clear();
    SampleGrid grid(QStringLiteral("calibrate"), intervalMs);
    int missed = 0;
    QString why;
    for (int i = 0; i < count; ++i) {
        // The first reading is taken at once; only the later ones wait for the grid.
        if (i > 0) grid.WaitForNext();
        if (StopRequested()) {
            PrintError(QStringLiteral("calibrate: interrupted; ") + ending);
            return ExitInterrupted;
        }
        QList<quint16> read;
        const TransactionResult result = session.Read(station, {channel.reg, 1}, read);
        // One silence does not end the run: the remaining readings are still taken, so the message
        // at the end can say how many were missed. The reason kept is that of the last one.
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
        // The register is a signed number carried in 16 unsigned bits, so it is converted before
        // being judged: 0xFFF6 stands for -10, or -1.0 degrees. A sensor fault must not get into
        // the statistics as a temperature.
        if (IsSensorFault(qint16(read.at(0)))) {
            PrintError(QStringLiteral("calibrate: %1 reads the sensor fault: its probe is open or "
                                      "broken; %2")
                           .arg(name, ending));
            return ExitBadAnswer;
        }
        tenths << qint16(read.at(0));
    }
    // A single miss fails the whole run, even though tenths holds the readings that were answered:
    // 2 missed of 10 leave 8 values and ExitNoAnswer, and the caller goes no further with them.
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
    // Checked before an offset is worked out, since one taken from readings that still move would
    // be wrong once they settle. On this return proposal is left as it was.
    if (!IsStable(readings)) {
        PrintError(QStringLiteral("calibrate: the readings of %1 are not stable: a standard "
                                  "deviation of %2 against at most %3; let the probe settle; "
                                  "nothing written")
                       .arg(name)
                       .arg(readings.deviation / 10, 0, 'f', 2)
                       .arg(StableDeviationTenths / 10, 0, 'f', 2));
        return ExitBadAnswer;
    }
    // The proposal is filled in even when it does not fit, so the message can show the offset that
    // would be needed; the caller must go by the status and not by the value.
    proposal = ProposeOffset(currentOffset, referenceHundredths, readings);
    if (proposal.fits) return ExitOk;
    PrintError(QStringLiteral("calibrate: the offset %1 needs, %2, is outside the module's range "
                              "(%3 to %4); nothing written")
                   .arg(name, DegreesText(proposal.tenths / 10.0),
                        DegreesText(MinOffsetTenths / 10.0), DegreesText(MaxOffsetTenths / 10.0)));
    return ExitBadAnswer;
}

}  // namespace

// Fills rates in the order given, without repeats, or for "all" in the order of the module's own
// table. On false, error is set and rates may hold the pieces before the bad one.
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
        // Each piece is read as a value of the baud rate register, so a rate is spelled here as it
        // is when written to the module. What comes back is the register's index, turned into baud
        // below.
        if (!ParseValue(RegisterAt(Reg::BaudRate), piece, index, error)) return false;
        if (!rates.contains(ModuleBaudRate(index))) rates << ModuleBaudRate(index);
    }
    return true;
}

bool ParseAddresses(const QString &text, QList<int> &addresses, QString &error)
{
    if (ParseNumberList(text, MinStationAddress, MaxStationAddress, addresses)) return true;
    error = QStringLiteral("--addresses: '%1' is not a list of station addresses (%2-%3)")
                .arg(text)
                .arg(MinStationAddress)
                .arg(MaxStationAddress);
    return false;
}

int ReadCommand(const CtlOptions &options, const QStringList &names)
{
    if (names.isEmpty()) return Usage(QStringLiteral("read: name what to read, e.g. 'read temps'"));
    QString error;
    const QList<const ModuleRegister *> registers = ExpandNames(names, error);
    // An empty list is how ExpandNames reports a name it cannot use, with the reason in error.
    // This comes before the port is opened, so a mistyped name sends nothing.
    if (registers.isEmpty()) return Usage(QStringLiteral("read: ") + error);
    Session session(options.port);
    if (const int status = OpenSession(session, options)) return status;
    QMap<quint16, quint16> values;
    if (const int status = ReadValues(session, options.address, registers, values)) return status;
    PrintValues(registers, values, options.json);
    return ExitOk;
}

// Gathers the settings from the file first and then from the command line into one list, and only
// then opens the port, so a mistake in any of them leaves the module untouched.
int WriteCommand(const CtlOptions &options, const WriteOptions &write)
{
    QList<Assignment> todo;
    QStringList skipped;
    QString error;
    if (!write.fromFile.isEmpty() &&
        !AssignFromFile(write.fromFile, write.lineSettings, todo, skipped, error))
        return Usage(QStringLiteral("write: ") + error);
    for (const QString &assignment : write.assignments) {
        const int equals = int(assignment.indexOf(QLatin1Char('=')));
        // Refuses both a missing sign, where indexOf gives -1, and a missing name, as in "=5",
        // where it gives 0. Only the first sign divides the text, so a value may contain another.
        if (equals <= 0)
            return Usage(QStringLiteral("write: '%1' is not NAME=VALUE").arg(assignment));
        if (!Assign(todo, assignment.left(equals), assignment.mid(equals + 1), error))
            return Usage(QStringLiteral("write: ") + error);
    }
    // Said before the checks below, so that a file whose settings were all skipped explains why
    // there is nothing to write.
    if (!skipped.isEmpty()) {
        PrintError(QStringLiteral("not written from %1: %2 (--line-settings writes them)")
                       .arg(write.fromFile, skipped.join(QLatin1Char(' '))));
    }
    // Zero means no batch. The branch comes before the test for an empty list, because giving a
    // module its address is work enough without any settings.
    if (write.addressFrom != 0) return WriteBatchModule(options, todo, write.addressFrom);
    if (todo.isEmpty()) return Usage(QStringLiteral("write: nothing to write"));
    // WriteAll takes the list as it stands and moves the session at every line setting, so the
    // order has to be settled before the first write.
    OrderForWriting(todo);

    Session session(options.port);
    if (const int status = OpenSession(session, options)) return status;
    // Asked while the module is still on its present line and before anything is written, so a
    // refusal leaves it as it was.
    if (!write.force) {
        if (const int status = CheckAddressFree(session, options.address, todo)) return status;
    }
    int station = options.address;
    bool lineChanged = false;
    QMap<quint16, quint16> written;
    const int status = WriteAll(session, todo, write.verify, station, lineChanged, written);
    // Said before the status is looked at: when a later setting fails, the module has still moved,
    // and the options this command was started with no longer reach it.
    if (lineChanged) {
        const LineSettings &line = session.Line();
        PrintError(QStringLiteral("the module now answers at station %1, %2: from now on use "
                                  "--address %1 --baud %3 --stop %4 --parity %5")
                       .arg(station)
                       .arg(LineText(line))
                       .arg(line.rate)
                       .arg(line.twoStopBits ? 2 : 1)
                       .arg(ValueText(RegisterAt(Reg::Parity), quint16(line.parity))));
    }
    if (status != ExitOk) return status;
    QList<const ModuleRegister *> registers;
    // Every write succeeded by now, so written has a value for each of these registers.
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
    // The write has already been answered here, so a stop request cannot undo it. The message says
    // that the module is in setup mode, while the status still reports the interruption.
    if (StopRequested()) {
        PrintError(QStringLiteral("enter-setup: interrupted after the module entered setup mode"));
        return ExitInterrupted;
    }
    Print(QStringLiteral("setup mode entered\n"));
    return ExitOk;
}

// Asks every address at every rate on one port after another. A port that fails is remembered and
// the scan goes on with the next, while a stop request leaves all three loops; in both cases what
// was found so far is still listed.
int ScanCommand(const CtlOptions &options, const ScanOptions &scan)
{
    QList<ScanPort> ports;
    QString error;
    // Without a list of ports the tool's own port goes through the same parser, so a range given
    // there is spread out as well.
    if (!ParsePorts(scan.ports.isEmpty() ? QStringList{options.port} : scan.ports, ports, error))
        return Usage(QStringLiteral("scan: ") + error);
    TableFile csv;
    OutputError csvError;
    // Opened before the scan, so that a file that cannot be written is known at the start and not
    // after a long wait. Its contents are put in only at the end.
    if (!scan.csvFile.isEmpty() && !csv.Open(scan.csvFile, csvError))
        return CannotWrite("scan", scan.csvFile, csvError);
    ScanProgress progress;
    QList<Found> found;
    bool portFailed = false;
    QString interruptedAt;  // where a stop request ended the scan
    for (const ScanPort &port : ports) {
        Session session(port.name);
        session.SetTimeoutMs(options.timeoutMs);
        session.SetRetries(options.retries);
        // The tool cannot set a raw device server's line: a module there answers at whatever rate
        // was asked for, so only the one given (--baud) is tried.
        QList<int> rates = scan.rates;
        // The message appears only when the request differs from the single rate given; asking for
        // exactly that one is silent.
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
            if (session.Open(line, error) != ExitOk) {
                // Only a port that came from a range and has no device is passed over. One named
                // outright, or one whose device is there but will not open, counts as a failure.
                if (!(port.fromRange && session.NoDevice())) {
                    PrintError(QStringLiteral("scan: ") + error);
                    portFailed = true;
                }
                // A port that did not open is not tried at its other rates; the scan moves on to
                // the next port.
                break;
            }
            int here = 0;
            int scanned = 0;
            for (const int address : scan.addresses) {
                QList<quint16> id;
                TransactionResult result;
                // Starting from Stopped lets a stop request seen before the read take the same
                // path as one that cuts the read short.
                result.outcome = Outcome::Stopped;
                if (!StopRequested()) result = session.Read(address, {Reg::RandomId, 1}, id);
                if (result.outcome == Outcome::Stopped) {
                    interruptedAt = QStringLiteral("on %1 at %2 baud before address %3")
                                        .arg(session.Label())
                                        .arg(rate)
                                        .arg(address);
                    break;
                }
                // Counted after the test for a stop, so EndRate reports only addresses whose
                // question was carried through. With 10 asked and the 11th interrupted, it says
                // 10.
                ++scanned;
                if (result.outcome == Outcome::PortLost) break;
                // An exception is an answer too: a module is there, though it did not give its id.
                // Silence and unreadable answers are not listed.
                if (result.outcome == Outcome::Ok || result.outcome == Outcome::Exception) {
                    found << Found{port.name, session.Device(), rate, address,
                                   id.isEmpty() ? QString() : QString::number(id.at(0))};
                    ++here;
                }
                progress.Step(port.name, rate, scanned, int(scan.addresses.size()), here);
            }
            progress.EndRate(port.name, rate, scanned, here);
            if (!interruptedAt.isEmpty()) break;
            // A lost port ended only the loop over addresses. This ends its remaining rates as
            // well, after EndRate has closed the progress line.
            if (!session.PortOpen()) {
                PrintError(
                    QStringLiteral("scan: %1 went away during the scan").arg(session.Label()));
                portFailed = true;
                break;
            }
        }
        if (!interruptedAt.isEmpty()) break;
    }
    // An interrupted scan keeps what it found: a long scan's modules are not asked for again.
    PrintFound(found, options.json);
    int status = ExitOk;
    if (!scan.csvFile.isEmpty()) {
        QString text = CsvRow(kFoundColumns);
        for (const Found &f : found) text += CsvRow(FoundFields(f));
        // Written also when the scan was interrupted or found nothing; the file then holds the
        // headings and whatever rows there are.
        if (!csv.Commit(text.toUtf8(), csvError))
            status = CannotWrite("scan", scan.csvFile, csvError);
    }
    // The order of these tests decides the status when several things went wrong: an interruption
    // comes first, then a failed port, then an empty result, and last the state of the CSV file.
    if (!interruptedAt.isEmpty()) {
        PrintError(QStringLiteral("scan: interrupted %1; the modules found before are listed")
                       .arg(interruptedAt));
        return ExitInterrupted;
    }
    if (portFailed) return ExitPort;
    if (found.isEmpty()) {
        PrintError(QStringLiteral("scan: no module answered"));
        return ExitNoAnswer;
    }
    return status;
}

int MonitorCommand(const CtlOptions &options, const MonitorOptions &monitor)
{
    QString error;
    const QList<const ModuleRegister *> registers =
        ExpandNames(monitor.names.isEmpty() ? QStringList{"temps"} : monitor.names, error);
    if (registers.isEmpty()) return Usage(QStringLiteral("monitor: ") + error);
    // The port first: a mistyped one must not empty the file of the run before.
    Session session(options.port);
    if (const int status = OpenSession(session, options)) return status;
    // The columns are the time, the registers in the order asked for, and the errors. The fields
    // of every sample below must be put together in this same order.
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
    // A count of 0 goes on until a stop request.
    for (int sample = 0; !StopRequested() && (monitor.count == 0 || sample < monitor.count);
         ++sample) {
        const QString time = IsoTimestamp(QDateTime::currentMSecsSinceEpoch());
        QMap<quint16, quint16> values;
        QStringList errors;
        bool lost = false;
        bool stopped = false;
        // The registers are read in blocks, and each block succeeds or fails by itself: when one
        // goes unanswered the others are still asked, and the row shows their values beside the
        // error.
        for (const ReadBlock &block : PlanReads(registers)) {
            QList<quint16> read;
            const TransactionResult result = session.Read(options.address, block, read);
            // A sample cut short by a stop request is no sample.
            stopped = result.outcome == Outcome::Stopped;
            if (stopped) break;
            if (result.outcome != Outcome::Ok) {
                errors << Names(InBlock(registers, block)) + ": " + session.Failed(result);
                lost = result.outcome == Outcome::PortLost;
                // With the port gone the other blocks are not tried, but the row is still printed
                // and saved with its error before the command ends.
                if (lost) break;
                continue;
            }
            answered = true;
            // Values are filed by register number: a block starting at 10 with a count of 3 fills
            // 10, 11 and 12. The row then picks out the registers that were asked for.
            for (int i = 0; i < block.count; ++i) values[quint16(block.first + i)] = read.at(i);
        }
        if (stopped) break;
        QStringList fields = {time};
        QString line = time;
        for (const ModuleRegister *r : registers) {
            // A register that was not answered is left empty; it must not show as 0, which could
            // be a real reading.
            const QString value =
                values.contains(r->reg) ? ValueText(*r, values.value(r->reg)) : QString();
            fields << value;
            line += QStringLiteral(" %1=%2").arg(QLatin1String(r->name), value);
        }
        fields << errors.join(QLatin1String("; "));
        if (!errors.isEmpty()) line += QStringLiteral(" (%1)").arg(fields.last());
        bool written = Print(line + QLatin1Char('\n'));
        // A row that could not be printed is not added to the file either, and either failure ends
        // the command below.
        if (written && csv.IsOpen() && !csv.Append(fields, csvError)) {
            PrintError(QStringLiteral("monitor: writing %1 failed: %2; the rows before are kept")
                           .arg(monitor.csvFile, OutputErrorText(csvError)));
            written = false;
        }
        // Tested before the output result, so a lost port sets the status even when the last row
        // could not be written.
        if (lost) {
            PrintError(QStringLiteral("monitor: %1 went away").arg(session.Label()));
            return ExitPort;
        }
        if (!written) return ExitOutput;
        ++taken;
        // Leaves straight after the last sample, which would otherwise be followed by one more
        // idle interval.
        if (monitor.count != 0 && sample + 1 >= monitor.count) break;
        grid.WaitForNext();
    }
    // One answered block in the whole run is enough for success, however many samples failed, and
    // ending an endless run by a stop request is then no error.
    if (answered) return ExitOk;
    // Without a single sample taken the loop can only have been stopped; otherwise samples were
    // taken and none of them was answered.
    if (taken == 0) {
        PrintError(QStringLiteral("monitor: interrupted before the first sample was taken"));
        return ExitInterrupted;
    }
    PrintError(QStringLiteral("monitor: no sample was answered"));
    return ExitNoAnswer;
}

// Reads the present offset, samples the channel, works out the offset that meets the reference,
// and when asked to write it, samples again to judge the result. The figures are gathered along
// the way, so once the first sampling is done the later exits still print those known by then.
int CalibrateCommand(const CtlOptions &options, const CalibrateOptions &calibrate)
{
    const ModuleRegister &channel =
        RegisterAt(calibrate.channel == 2 ? Reg::Ch2Temp : Reg::Ch1Temp);
    const ModuleRegister &offset =
        RegisterAt(calibrate.channel == 2 ? Reg::Ch2Offset : Reg::Ch1Offset);
    const int station = options.address;
    Session session(options.port);
    if (const int status = OpenSession(session, options)) return status;
    QMap<quint16, quint16> values;
    if (const int status = ReadValues(session, station, {&offset}, values)) return status;
    // The offset is signed and in tenths of a degree: 0xFFFB is -5, or -0.5 degrees. Left unsigned
    // it would count as 65531.
    const int currentOffset = qint16(values.value(offset.reg));
    QList<qint16> tenths;
    if (const int status = SampleChannel(session, station, channel, calibrate.samples,
                                         calibrate.intervalMs, "nothing written", tenths))
        return status;

    const ReadingStatistics before = Statistics(tenths);
    QList<Figure> figures = {{"channel", QLatin1String(channel.name), QLatin1String(channel.name)},
                             Number("reference", calibrate.referenceHundredths / 100.0, 2),
                             Number("samples", before.count, 0)};
    AddReadings(figures, QString(), before);
    figures << Flag("stable", IsStable(before)) << Number("offset", currentOffset / 10.0, 1);
    OffsetProposal proposal;
    int status = Propose(channel, before, currentOffset, calibrate.referenceHundredths, proposal);
    // Shown only when the readings are stable and the offset fits the module, so a proposed figure
    // is one that can be written.
    if (status == ExitOk) figures << Number("proposed", proposal.tenths / 10.0, 1);
    // Without the wish to write this is a trial run: the figures are printed and the status is
    // ExitOk. If the proposal was refused they are printed as well, to show what it was judged on.
    if (status != ExitOk || !calibrate.write) {
        PrintFigures(figures, options.json);
        return status;
    }

    // These three are here because WriteAll hands them back; nothing below reads them, and the
    // second sampling goes to station.
    int writtenAt = station;
    bool lineChanged = false;
    QMap<quint16, quint16> written;
    // Read back whatever the options say, since the second sampling would mean nothing if the
    // module held another offset. The signed value is carried in the register's 16 bits, so -5
    // goes out as 0xFFFB.
    status = WriteAll(session, {Assignment{&offset, quint16(qint16(proposal.tenths))}}, true,
                      writtenAt, lineChanged, written);
    if (status == ExitOk) {
        // Samples anew with the same count and interval, so both sets compare fairly.
        // SampleChannel empties tenths first, and its messages now end by saying that the offset
        // is already in the module.
        status = SampleChannel(
            session, station, channel, calibrate.samples, calibrate.intervalMs,
            QStringLiteral("the offset is written as %1").arg(DegreesText(proposal.tenths / 10.0)),
            tenths);
    }
    if (status != ExitOk) {
        PrintFigures(figures, options.json);
        return status;
    }
    const ReadingStatistics after = Statistics(tenths);
    // The verdict rests on the new readings and not on the offset having been stored. A fail
    // leaves the written offset in place; the one before is not put back.
    const bool within =
        WithinTolerance(calibrate.referenceHundredths, after, calibrate.toleranceHundredths);
    const QString verdict = QLatin1String(within ? "pass" : "fail");
    const double error = RemainingError(calibrate.referenceHundredths, after);
    AddReadings(figures, "-after", after);
    // Given as it was worked out, while the message further down takes the absolute value, as it
    // speaks only of how far the reading is off.
    figures << Number("error-after", error, 2)
            << Number("tolerance", calibrate.toleranceHundredths / 100.0, 2)
            << Figure{"verdict", verdict, verdict};
    PrintFigures(figures, options.json);
    if (within) return ExitOk;
    PrintError(QStringLiteral("calibrate: %1 misses the reference by %2 after the write, more than "
                              "the tolerance of %3")
                   .arg(QLatin1String(channel.name))
                   .arg(std::abs(error), 0, 'f', 2)
                   .arg(calibrate.toleranceHundredths / 100.0, 0, 'f', 2));
    return ExitOutOfTolerance;
}
