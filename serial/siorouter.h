#pragma once
// The sio_ calls for every port a user can name: each port goes to the adapter its device needs,
// the system's serial library (systemsio.h) for a device, the network adapter for a device
// server (tcp://HOST:PORT, rfc2217://HOST:PORT). The one place where serial and TCP part.

#include <map>

#include "serial/porttable.h"
#include "serial/sio.h"
#include "serial/sionetwork.h"
#include "serial/systemsio.h"

class SioRouter : public SioLibrary
{
public:
    // Port n opens device from now on, whatever FindPortDevice(n) finds: for a path or a device
    // server given directly.
    void SetDevice(int port, const QString &device) { devices_.Set(port, device); }

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baudcode, int mode) override;
    int sio_pending(int port, int ms) override;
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

    PortKind Kind(int port) override;
    QString DeviceOf(int port) override;

private:
    // The adapter that holds port open, or the serial one.
    SioLibrary &Adapter(int port);

    SystemSio serial_;
    SioNetwork network_;
    PortDevices devices_;
    std::map<int, SioLibrary *> open_;
};
