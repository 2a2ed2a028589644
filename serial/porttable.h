#pragma once
// Port numbers n (COMn) and the devices they stand for: a built-in table, and the mappings of
// the settings store's "Ports" group over it.

#include <QString>
#include <map>

constexpr int MaxPortNumber = 100;
constexpr int LastSearchedPort = 16;  // the search walks COM1 to this one

// The device of port n by the system's built-in table (systemports.h); empty for a number
// outside 1-100.
QString DefaultPortDevice(int port);

// The device of port n in device: the settings' "Ports/COMn" when it is set, otherwise the
// table's. SIO_OK; SIO_NODEVICE for a number outside 1-100; SIO_NOMAPPING when the settings file
// cannot be read whole and no "Ports/COMn" could be read from it.
int FindPortDevice(int port, QString &device);
// The devices that the serial adapters open: a device given for a port directly (a path on the
// command line) wins over FindPortDevice's.
class PortDevices
{
public:
    void Set(int port, const QString &device) { given_[port] = device; }
    // SIO_OK with the device; FindPortDevice's failure, or SIO_NODEVICE when there is none.
    int Find(int port, QString &device) const;

private:
    std::map<int, QString> given_;
};

// The same device, for showing; empty where FindPortDevice finds none.
QString PortDevice(int port);

// What a port's device names: a device node (or a system name such as COM3), or a serial device
// server on the network, raw (it relays the line's bytes; its line settings are set in the
// server) or with RFC 2217 (the client sets the line over the connection).
enum class PortKind { Device, RawTcp, Rfc2217 };

struct PortTarget {
    PortKind kind = PortKind::Device;
    QString host;
    quint16 port = 0;  // 0 for a device server address that does not name a port 1-65535
};
// "tcp://HOST:PORT" and "rfc2217://HOST:PORT" (the scheme in any letter case; HOST may be an
// IPv6 address in brackets) are device servers; any other text is a device.
PortTarget ParsePortTarget(const QString &device);

// What a line through a device server needs on top of a local port's timing, so that a
// network's latency or a segment split in two does not cut a frame or lose an answer. Measured on
// a link delayed by 500 ms each way and on one that passes single bytes.
struct LineAllowance {
    int silenceMs = 0;  // added to the silence that ends a reception
    int answerMs = 0;   // added to every wait for an answer
};
LineAllowance AllowanceFor(PortKind kind);

// "COMn", the name the user sees for port n.
QString PortName(int port);
// "COM3 (/dev/ttyUSB0)": the name with the device it stands for.
QString PortLabel(int port, const QString &device);
// The n of a name "COMn" for a port 1-100, in any letter case and with up to three digits
// ("com07" is 7); 0 for any other text.
int PortNumberOf(const QString &name);
