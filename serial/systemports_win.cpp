/*
 * Turns a COM number from 1 to MaxPortNumber into its port name, and looks a device's description
 * up among the ports Qt lists at each call.
 */
#include <QSerialPortInfo>

#include "serial/porttable.h"
#include "serial/systemports.h"

QString SystemPortDevice(int port)
{
    return port >= 1 && port <= MaxPortNumber ? PortName(port) : QString();
}

QString DeviceDescription(const QString &device)
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        if (info.portName().compare(device, Qt::CaseInsensitive) == 0 &&
            !info.description().isEmpty())
            return info.description();
    }
    // No port matched, or the match has no description.
    return device;
}

QString DeviceGroup(const QString &)
{
    return {};
}
