#pragma once
// The sio_ calls on the Win32 communications API. Port n opens the device that FindPortDevice(n)
// finds ("COMn" unless the settings map it elsewhere). Reads never block: the driver hands over
// what it holds at once, and sio_waitinput polls for more.

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>

#include "serial/porttable.h"
#include "serial/sio.h"

class SioWin32 : public SioLibrary
{
public:
    // Port n opens device from now on, whatever FindPortDevice(n) finds: for a name given
    // directly, such as "COM12" or "\\.\COM12".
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
    struct HandleCloser {
        void operator()(void *handle) const;
    };

    struct Port {
        // Released once the device is gone; the port stays open until sio_close.
        std::unique_ptr<void, HandleCloser> handle;
        qint32 writeTimeoutMs = 100;
        int flowMode = 0;  // as sio_flowctrl took it
        bool dtr = true;
        bool rts = true;
        QByteArray pending;  // received, not yet handed over
    };

    Port *Find(int port);
    // The port while its device is there; nullptr when it is not open or its device is gone.
    Port *Live(int port);
    // Moves what the driver holds into pending: SIO_OK, or why it could not.
    int Fetch(Port &p);
    // The result of a read or write on p that failed with error; a device that is gone is
    // released.
    int Failed(Port &p, unsigned long error);

    std::map<int, Port> ports_;
    PortDevices devices_;
};
