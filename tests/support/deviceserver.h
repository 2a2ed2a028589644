#pragma once
// A real serial device server for the tests: ser2net on 127.0.0.1 serving one device (the
// simulated module's pseudo-terminal) on a raw TCP and an RFC 2217 accepter, each on a free
// port, so that the tool reaches the module as it would through an Ethernet server. Linux only.

#include <QString>
#include <QTemporaryDir>

#include "tests/support/testenv.h"

class DeviceServer
{
public:
    // The device is opened at rate, 8 data bits, no parity, one stop bit, until an RFC 2217
    // client sets other settings.
    explicit DeviceServer(const QString &devicePath, int rate = 9600);

    // Starts ser2net and waits until both accepters take connections; false with ser2net's
    // own words (or why it could not run) in error.
    bool Start(QString *error = nullptr);
    // Ends ser2net: its clients lose their connections. Also when destroyed.
    void Stop();
    // Starts ser2net again on the same ports, as a server switched off and on again.
    bool Restart(QString *error = nullptr);

    quint16 RawPort() const { return rawPort_; }
    quint16 Rfc2217Port() const { return rfc2217Port_; }
    QString RawTarget() const;      // tcp://127.0.0.1:RawPort()
    QString Rfc2217Target() const;  // rfc2217://127.0.0.1:Rfc2217Port()

private:
    enum class Outcome { Running, PortTaken, Failed };
    // One start on rawPort_ and rfc2217Port_; error says why it is not Running.
    Outcome Run(QString *error);
    // why, with what ser2net wrote.
    QString Output(const QString &why);

    QString devicePath_;
    int rate_;
    QTemporaryDir folder_;
    TestProcess process_;
    quint16 rawPort_ = 0;
    quint16 rfc2217Port_ = 0;
};
