#include "tests/support/deviceserver.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include "tests/support/loopback.h"

namespace {

constexpr int StartTimeoutMs = 10000;
constexpr int StartAttempts = 5;
const QString Ser2netProgram = QStringLiteral("/usr/sbin/ser2net");

// Two ports on 127.0.0.1 that no one listens on now, as the kernel hands them out: both are
// held until both are known, so that they differ. Someone may take one before ser2net does:
// Start then tries again.
bool FreeLocalPorts(quint16 &first, quint16 &second)
{
    quint16 ports[2] = {};
    const int sockets[2] = {BoundLoopbackSocket(ports[0]), BoundLoopbackSocket(ports[1])};
    for (int socket : sockets) {
        if (socket >= 0) ::close(socket);
    }
    first = ports[0];
    second = ports[1];
    return first != 0 && second != 0;
}

// Whether a socket listens on 127.0.0.1 at port now, as the system lists them. Not by connecting:
// ser2net opens the device for every connection and takes a while to let it go, so a probe would
// leave it busy for the test's own first connection.
bool LocalPortListens(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    // "sl local_address rem_address st ...": 0100007F:PORT in hex, state 0A for listening.
    const QByteArray local =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1) == local && fields.at(3) == "0A") return true;
    }
    return false;
}

}  // namespace

DeviceServer::DeviceServer(const QString &devicePath, int rate)
    : devicePath_(devicePath), rate_(rate), folder_(TestRoot() + "/ser2net-XXXXXX")
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

bool DeviceServer::Start(QString *error)
{
    for (int attempt = 0; attempt < StartAttempts; ++attempt) {
        if (!FreeLocalPorts(rawPort_, rfc2217Port_)) {
            if (error) *error = QStringLiteral("no free port on 127.0.0.1");
            return false;
        }
        const Outcome outcome = Run(error);
        if (outcome != Outcome::PortTaken) return outcome == Outcome::Running;
    }
    return false;  // the last attempt's error says which port
}

void DeviceServer::Stop()
{
    // ser2net may let SIGTERM pass (it does while it waits for a port it could not take), and
    // it has nothing to tidy.
    process_.kill();
    process_.EndAll();
}

bool DeviceServer::Restart(QString *error)
{
    Stop();
    return Run(error) == Outcome::Running;
}

QString DeviceServer::RawTarget() const
{
    return LoopbackTarget(QStringLiteral("tcp"), rawPort_);
}

QString DeviceServer::Rfc2217Target() const
{
    return LoopbackTarget(QStringLiteral("rfc2217"), rfc2217Port_);
}

DeviceServer::Outcome DeviceServer::Run(QString *error)
{
    const auto fail = [&](Outcome outcome, const QString &why) {
        if (error) *error = why;
        return outcome;
    };
    if (!QFileInfo::exists(devicePath_))
        return fail(Outcome::Failed, QStringLiteral("no device at %1").arg(devicePath_));
    const QString connector =
        QStringLiteral("serialdev,%1,%2n81,local").arg(devicePath_).arg(rate_);
    const QString configuration = QStringLiteral(
                                      "connection: &raw\n"
                                      "  accepter: tcp,127.0.0.1,%1\n"
                                      "  connector: %3\n"
                                      "connection: &rfc2217\n"
                                      "  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                                      "  connector: %3\n")
                                      .arg(rawPort_)
                                      .arg(rfc2217Port_)
                                      .arg(connector);
    const QString file = folder_.filePath("ser2net.yaml");
    if (!folder_.isValid() || !WriteFile(file, configuration.toUtf8()))
        return fail(Outcome::Failed, QStringLiteral("cannot write %1").arg(file));
    // -d: in the foreground, its messages on stderr; -u: no UUCP lock files in the system's
    // folders.
    process_.start(Ser2netProgram, {"-n", "-d", "-u", "-c", file});
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (process_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process_.waitForReadyRead(20);
        if (!LocalPortListens(rawPort_) || !LocalPortListens(rfc2217Port_)) continue;
        // ser2net logs a port it could not take and goes on without it: then another program
        // listens there.
        process_.waitForReadyRead(0);
        if (!process_.peek(process_.bytesAvailable()).contains("Address already in use"))
            return Outcome::Running;
        Stop();
        return fail(Outcome::PortTaken, Output("ser2net found a port taken"));
    }
    const QString why =
        process_.error() == QProcess::FailedToStart
            ? QStringLiteral("%1 did not start: %2").arg(Ser2netProgram, process_.errorString())
        : process_.state() == QProcess::NotRunning
            ? QStringLiteral("ser2net ended")
            : QStringLiteral("ser2net took no connection within %1 s").arg(StartTimeoutMs / 1000);
    Stop();
    return fail(Outcome::Failed, Output(why));
}

QString DeviceServer::Output(const QString &why)
{
    const QString output = QString::fromLocal8Bit(process_.readAll()).trimmed();
    return output.isEmpty() ? why : why + ": " + output;
}
