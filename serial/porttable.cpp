/*
 * Resolves port numbers and names: a COM number leads to a device, from the user's settings first
 * and the system's default otherwise, and a device text is sorted into local device or device
 * server address. That kind then decides how much extra time the line is allowed.
 */
#include "serial/porttable.h"

#include <QRegularExpression>
#include <QUrl>

#include "platform/usersettings.h"
#include "serial/sio.h"
#include "serial/systemports.h"

namespace {

// A gap between two segments of one frame that a network may add.
constexpr int kNetworkSilenceMs = 200;
// A request's way to the server and its answer's way back.
constexpr int kNetworkAnswerMs = 1500;

}  // namespace

QString DefaultPortDevice(int port)
{
    if (port < 1 || port > MaxPortNumber) return {};
    return SystemPortDevice(port);
}

int FindPortDevice(int port, QString &device)
{
    device.clear();
    if (port < 1 || port > MaxPortNumber) return SIO_NODEVICE;
    const UserSettings settings;
    device = settings.Value("Ports/" + PortName(port));
    if (!device.isEmpty()) return SIO_OK;
    // The part that could not be read may hold this port's mapping, so the default could be the
    // wrong device. The caller gets an empty device with this result.
    if (!settings.Whole()) return SIO_NOMAPPING;
    device = DefaultPortDevice(port);
    return SIO_OK;
}

int PortDevices::Find(int port, QString &device) const
{
    // A given device goes before the settings. An empty one, given or from a default reported with
    // SIO_OK, becomes SIO_NODEVICE at the end.
    const auto given = given_.find(port);
    if (given != given_.end()) device = given->second;
    else if (const int problem = FindPortDevice(port, device)) return problem;
    return device.isEmpty() ? SIO_NODEVICE : SIO_OK;
}

QString PortDevice(int port)
{
    QString device;
    FindPortDevice(port, device);
    return device;
}

QString PortName(int port)
{
    return QStringLiteral("COM%1").arg(port);
}

QString PortLabel(int port, const QString &device)
{
    return QStringLiteral("%1 (%2)").arg(PortName(port), device);
}

int PortNumberOf(const QString &name)
{
    static const QRegularExpression comName(QStringLiteral("^COM(\\d{1,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(name);
    const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
    // "com007" gives 7; COM0 gives 0, the same as a name that does not match.
    return number >= 1 && number <= MaxPortNumber ? number : 0;
}

PortTarget ParsePortTarget(const QString &device)
{
    static const QRegularExpression server(QStringLiteral("^(tcp|rfc2217)://(.*)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = server.match(device);
    if (!match.hasMatch()) return {};
    PortTarget target;
    // Set before the address is checked: a bad address keeps its server kind, with host and port
    // left at their defaults.
    target.kind = match.captured(1).compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0
                      ? PortKind::RawTcp
                      : PortKind::Rfc2217;
    // Only a host and a port: a path, a user or a query is no device server address.
    const QUrl url(QStringLiteral("x://") + match.captured(2), QUrl::StrictMode);
    const bool bare = url.isValid() && url.path().isEmpty() && !url.hasQuery() &&
                      !url.hasFragment() && url.userInfo().isEmpty();
    const int port = url.port();
    if (bare && !url.host().isEmpty() && port >= 1 && port <= 65535) {
        target.host = url.host();
        target.port = quint16(port);
    }
    return target;
}

LineAllowance AllowanceFor(PortKind kind)
{
    // A local line keeps cComm's 100 ms of silence; a server's gets 100 + 200 = 300 ms.
    if (kind == PortKind::Device) return {};
    return {kNetworkSilenceMs, kNetworkAnswerMs};
}
