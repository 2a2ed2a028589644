#include "serial/porttable.h"

#include <QRegularExpression>

#include "platform/usersettings.h"
#include "serial/sio.h"
#include "serial/systemports.h"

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
    if (!settings.Whole()) return SIO_NOMAPPING;
    device = DefaultPortDevice(port);
    return SIO_OK;
}

int PortDevices::Find(int port, QString &device) const
{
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

int PortNumberOf(const QString &name)
{
    static const QRegularExpression comName(QStringLiteral("^COM(\\d{1,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(name);
    const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
    return number >= 1 && number <= MaxPortNumber ? number : 0;
}
