#pragma once
// The serial library as the port object sees it: the sio_ calls, each taking the port number n
// of COMn. The port object reaches them only through this interface, so that it runs against
// the real adapter (SioQtSerial) and against a fake library in tests alike.

#include <QString>
#include <QtGlobal>

#include "serial/porttable.h"

// What an adapter buffers of received bytes per port, as much as the port object collects
// (cComm::BufferSize): a device that floods the line fills the driver's or the socket's queue,
// not the tool's memory.
constexpr int SioBufferBytes = 20480;

// Results of the calls: 0 is success, every other value a failure.
enum SioResult : int {
    SIO_OK = 0,
    SIO_BADPORT = -1,    // the port is not open
    SIO_BADPARM = -2,    // a code or mode the line cannot take
    SIO_OPENFAIL = -3,   // open failed for another reason
    SIO_NODEVICE = -4,   // no device at the port's path
    SIO_NOPERM = -5,     // the device exists but this user may not open it
    SIO_BUSY = -6,       // another program holds the device
    SIO_FAIL = -7,       // the device refused a setting or a transfer
    SIO_LOST = -8,       // the device went away while open (adapter pulled)
    SIO_STALELOCK = -9,  // a lock file left by a process that has ended holds the device
    // The settings file cannot be read whole and holds no mapping of the port read cleanly: the
    // table's device may not be the one the user meant, so the port is not opened on it.
    SIO_NOMAPPING = -10,
    // A device server on the network (see PortTarget):
    SIO_BADADDRESS = -11,   // the address names no host and port
    SIO_NOHOST = -12,       // its host name is not known
    SIO_REFUSED = -13,      // the host refused the connection: nothing listens at the port
    SIO_UNREACHABLE = -14,  // no connection within the connect time-out
    SIO_NOTRFC2217 = -15,   // the server does not take COM Port Control (RFC 2217)
    SIO_RATEREFUSED = -16,  // the server did not set the rate asked for
    // The call goes on without blocking (a device server's connection or settings): sio_pending
    // tells how it ends.
    SIO_PENDING = -17,
};

class SioLibrary
{
public:
    virtual ~SioLibrary() = default;

    // SIO_OK, a failure, or SIO_PENDING while the port still opens.
    virtual int sio_open(int port) = 0;
    virtual int sio_close(int port) = 0;
    // Rate as a code of the baud table; mode ORed from the data-bits, stop-bits and parity codes.
    // SIO_PENDING while the line's device still has to confirm them.
    virtual int sio_ioctl(int port, int baudcode, int mode) = 0;
    // Takes on the call on port n that answered SIO_PENDING, waiting at most ms (0: not at all;
    // the event loop moves it on meanwhile): SIO_PENDING while it still goes on, then its result.
    // An open that fails is closed with sio_close, as after sio_open. A library whose calls all
    // end at once has none.
    virtual int sio_pending(int port, int ms)
    {
        Q_UNUSED(port);
        Q_UNUSED(ms);
        return SIO_BADPORT;
    }
    // Bits 0-1 (3) CTS/RTS, bits 2-3 (12) XON/XOFF.
    virtual int sio_flowctrl(int port, int mode) = 0;
    virtual int sio_DTR(int port, int state) = 0;
    virtual int sio_RTS(int port, int state) = 0;
    // The rate now set in bits per second, or a negative result.
    virtual qint32 sio_getbaud(int port) = 0;
    virtual int sio_GetWriteTimeouts(int port, qint32 &ms) = 0;
    virtual int sio_SetWriteTimeouts(int port, qint32 ms) = 0;
    // Never blocks: the bytes waiting (0 when none), or a negative result; SIO_LOST once the
    // device has gone and every byte received before has been handed over.
    virtual int sio_read(int port, char *buffer, int length) = 0;
    // Blocks until input is waiting or ms have passed: the bytes waiting (0 when none came), or a
    // negative result; SIO_LOST as sio_read gives it.
    virtual int sio_waitinput(int port, int ms) = 0;
    // Blocks at most the write time-out; the number of bytes written, or a negative result.
    virtual int sio_write(int port, const char *buffer, int length) = 0;
    // Drops what the port holds: func 0 the input, 1 the output, 2 both.
    virtual int sio_flush(int port, int func) = 0;

    // What port n's device is, before it is opened: a device server's line is timed and
    // searched differently.
    virtual PortKind Kind(int port)
    {
        Q_UNUSED(port);
        return PortKind::Device;
    }
    // The device port n opens (a path, a system name or a device server's address), for what is
    // kept about its line; empty when there is none to keep it under.
    virtual QString DeviceOf(int port)
    {
        Q_UNUSED(port);
        return {};
    }
    // Whether port n belongs in the port list: it opens now. A device server is listed without
    // a connection: that would take its one client's place, and one that does not answer would
    // hold the list for the connect time-out.
    bool Listed(int port)
    {
        if (Kind(port) != PortKind::Device) return true;
        const bool opens = sio_open(port) == SIO_OK;
        sio_close(port);
        return opens;
    }
};
