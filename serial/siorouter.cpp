/*
 * Sends each call on a port to one of two adapters. sio_open resolves the port to a device, picks
 * the adapter by the kind of target and records it in open_; the other sio_ calls look it up there
 * through Adapter and pass their arguments and result on unchanged. Kind and DeviceOf ask the
 * device table instead, so they answer for ports that are not open too.
 */
#include "serial/siorouter.h"

int SioRouter::sio_open(int port)
{
    if (open_.count(port)) return SIO_BUSY;
    QString device;
    if (const int problem = devices_.Find(port, device)) return problem;
    const PortTarget target = ParsePortTarget(device);
    SioLibrary *adapter = &serial_;
    if (target.kind == PortKind::Device) {
        // The adapter's sio_open gets only the port number, so it must be told the device or
        // target first.
        serial_.SetDevice(port, device);
    } else {
        network_.SetTarget(port, target);
        adapter = &network_;
    }
    const int result = adapter->sio_open(port);
    // A pending open is recorded too, so that sio_pending and sio_close reach the adapter that
    // began it. After any other result the port stays unrecorded and can be opened again.
    if (result == SIO_OK || result == SIO_PENDING) open_[port] = adapter;
    return result;
}

int SioRouter::sio_close(int port)
{
    // Looked up before the erase: afterwards Adapter would give the serial adapter even for a
    // network port. The entry goes whatever the adapter's sio_close returns.
    SioLibrary &adapter = Adapter(port);
    open_.erase(port);
    return adapter.sio_close(port);
}

SioLibrary &SioRouter::Adapter(int port)
{
    const auto it = open_.find(port);
    return it == open_.end() ? static_cast<SioLibrary &>(serial_) : *it->second;
}

PortKind SioRouter::Kind(int port)
{
    QString device;
    devices_.Find(port, device);
    return ParsePortTarget(device).kind;
}

QString SioRouter::DeviceOf(int port)
{
    QString device;
    return devices_.Find(port, device) == SIO_OK ? device : QString();
}

int SioRouter::sio_ioctl(int port, int baudcode, int mode)
{
    return Adapter(port).sio_ioctl(port, baudcode, mode);
}

int SioRouter::sio_pending(int port, int ms)
{
    return Adapter(port).sio_pending(port, ms);
}

int SioRouter::sio_flowctrl(int port, int mode)
{
    return Adapter(port).sio_flowctrl(port, mode);
}

int SioRouter::sio_DTR(int port, int state)
{
    return Adapter(port).sio_DTR(port, state);
}

int SioRouter::sio_RTS(int port, int state)
{
    return Adapter(port).sio_RTS(port, state);
}

qint32 SioRouter::sio_getbaud(int port)
{
    return Adapter(port).sio_getbaud(port);
}

int SioRouter::sio_GetWriteTimeouts(int port, qint32 &ms)
{
    return Adapter(port).sio_GetWriteTimeouts(port, ms);
}

int SioRouter::sio_SetWriteTimeouts(int port, qint32 ms)
{
    return Adapter(port).sio_SetWriteTimeouts(port, ms);
}

int SioRouter::sio_read(int port, char *buffer, int length)
{
    return Adapter(port).sio_read(port, buffer, length);
}

int SioRouter::sio_waitinput(int port, int ms)
{
    return Adapter(port).sio_waitinput(port, ms);
}

int SioRouter::sio_write(int port, const char *buffer, int length)
{
    return Adapter(port).sio_write(port, buffer, length);
}

int SioRouter::sio_flush(int port, int func)
{
    return Adapter(port).sio_flush(port, func);
}
