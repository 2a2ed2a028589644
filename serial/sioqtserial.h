#pragma once
// The sio_ calls on Qt SerialPort. Port n opens the device that FindPortDevice(n) finds.

#include <QObject>
#include <map>
#include <memory>

#include "serial/porttable.h"
#include "serial/sio.h"

class QSerialPort;

class SioQtSerial : public QObject, public SioLibrary
{
    Q_OBJECT
public:
    SioQtSerial();
    ~SioQtSerial() override;

    // Port n opens device from now on, whatever FindPortDevice(n) finds: for a path given
    // directly.
    void SetDevice(int port, const QString &device) { devices_.Set(port, device); }

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baudcode, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int state) override;
    int sio_RTS(int port, int state) override;
    qint32 sio_getbaud(int port) override;
    int sio_GetWriteTimeouts(int port, qint32 &ms) override;
    int sio_SetWriteTimeouts(int port, qint32 ms) override;
    int sio_read(int port, char *buffer, int length) override;
    int sio_waitinput(int port, int ms) override;
    int sio_write(int port, const char *buffer, int length) override;
    int sio_flush(int port, int func) override;

private:
    struct Port {
        std::unique_ptr<QSerialPort> serial;
        qint32 writeTimeoutMs = 100;
        bool pseudoTerminal = false;
        bool lost = false;
        QByteArray leftover;  // bytes received before the loss, not yet handed over
    };

    Port *Find(int port);
    void OnError(int port, QSerialPort *serial, int error);
    void ReleaseLost(int port, QSerialPort *serial);

    std::map<int, Port> ports_;
    PortDevices devices_;
};
