#include "serial/sioqtserial.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSerialPort>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "platform/portlock.h"
#include "serial/commtables.h"
#include "serial/porttable.h"

namespace {

// Why a device cannot be opened, told before QSerialPort tries: it reports a missing
// permission and a lock held by another program alike.
int CheckDevice(const QString &path)
{
#ifdef Q_OS_UNIX
    if (!QFileInfo::exists(path)) return SIO_NODEVICE;
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0)
        return errno == ENOENT ? SIO_NODEVICE : SIO_NOPERM;
#else
    Q_UNUSED(path);
#endif
    return SIO_OK;
}

int MapOpenError(QSerialPort::SerialPortError error, const QString &device)
{
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return SIO_NODEVICE;
        case QSerialPort::PermissionError:  // the device may be opened, so its lock is held
            // Qt removes a lock whose process has ended, unless this user may not.
            return LockOwnerGone(PortLockFile(device)) ? SIO_STALELOCK : SIO_BUSY;
        default:
            return SIO_OPENFAIL;
    }
}

// Devices without modem lines (pseudo-terminals, some USB adapters) refuse DTR and RTS.
int LineResult(QSerialPort &serial, bool ok)
{
    if (ok) return SIO_OK;
    const bool unsupported = serial.error() == QSerialPort::UnsupportedOperationError;
    serial.clearError();
    return unsupported ? SIO_OK : SIO_FAIL;
}

}  // namespace

SioQtSerial::SioQtSerial() = default;
SioQtSerial::~SioQtSerial() = default;

SioQtSerial::Port *SioQtSerial::Find(int port)
{
    auto it = ports_.find(port);
    return it == ports_.end() ? nullptr : &it->second;
}

int SioQtSerial::sio_open(int port)
{
    if (Find(port)) return SIO_BUSY;
    QString device;
    if (const int problem = devices_.Find(port, device)) return problem;
    if (const int problem = CheckDevice(device)) return problem;

    // Opened by its real name, so that every path to one device shares one lock.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(canonical.isEmpty() ? device : canonical);
    // No more than the port object collects between two takes: a line that floods the port
    // fills the driver's buffer, not the tool's memory.
    serial->setReadBufferSize(SioBufferBytes);
    if (!serial->open(QIODevice::ReadWrite)) return MapOpenError(serial->error(), device);

    QSerialPort *raw = serial.get();
    connect(raw, &QSerialPort::errorOccurred, this,
            [this, port, raw](QSerialPort::SerialPortError error) { OnError(port, raw, error); });
    Port &opened = ports_[port];
    opened.serial = std::move(serial);
    opened.pseudoTerminal = canonical.startsWith(QLatin1String("/dev/pts/"));
    return SIO_OK;
}

void SioQtSerial::OnError(int port, QSerialPort *serial, int error)
{
    Port *p = Find(port);
    if (!p || p->serial.get() != serial || p->lost) return;
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
        error != QSerialPort::WriteError)
        return;
    // A vanished device keeps its read notifier firing; closing it stops that. It is closed
    // from the event loop, not from inside QSerialPort's own signal.
    p->lost = true;
    QPointer<QSerialPort> guard(serial);
    QMetaObject::invokeMethod(
        this,
        [this, port, guard] {
            if (guard) ReleaseLost(port, guard);
        },
        Qt::QueuedConnection);
}

void SioQtSerial::ReleaseLost(int port, QSerialPort *serial)
{
    Port *p = Find(port);
    if (!p || p->serial.get() != serial) return;
    p->leftover += serial->readAll();
    serial->close();
}

int SioQtSerial::sio_close(int port)
{
    auto it = ports_.find(port);
    if (it == ports_.end()) return SIO_BADPORT;
    it->second.serial->disconnect(this);
    it->second.serial->close();
    ports_.erase(it);
    return SIO_OK;
}

int SioQtSerial::sio_ioctl(int port, int baudcode, int mode)
{
    Port *p = Find(port);
    if (!p || p->lost) return SIO_BADPORT;
    const int rate = GetBaudRate(baudcode);
    if (rate <= 0) return SIO_BADPARM;

    const std::optional<LineMode> format = DecodeLineMode(mode);
    if (!format) return SIO_BADPARM;
    const auto dataBits = static_cast<QSerialPort::DataBits>(format->dataBits);
    const auto stopBits = format->twoStopBits ? QSerialPort::TwoStop : QSerialPort::OneStop;
    static constexpr QSerialPort::Parity kParities[] = {
        QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity};
    const QSerialPort::Parity parity = kParities[format->parity];
    // Each setting Qt is given costs the device a round of termios calls: only those that
    // change are given (a port opens at 9600 8N1 and no flow control).
    QSerialPort &s = *p->serial;
    if ((s.baudRate() != rate && !s.setBaudRate(rate)) ||
        (s.dataBits() != dataBits && !s.setDataBits(dataBits)) ||
        (s.stopBits() != stopBits && !s.setStopBits(stopBits)))
        return SIO_FAIL;
    if (s.parity() == parity || s.setParity(parity)) return SIO_OK;
    // A pseudo-terminal carries no parity bits and refuses to be given any; the other side
    // could not see them anyway, so on one the line is as good as set.
    const bool refusedByPty =
        p->pseudoTerminal && s.error() == QSerialPort::UnsupportedOperationError;
    s.clearError();
    return refusedByPty ? SIO_OK : SIO_FAIL;
}

int SioQtSerial::sio_flowctrl(int port, int mode)
{
    Port *p = Find(port);
    if (!p || p->lost) return SIO_BADPORT;
    static constexpr QSerialPort::FlowControl kFlows[] = {
        QSerialPort::NoFlowControl, QSerialPort::SoftwareControl, QSerialPort::HardwareControl};
    const QSerialPort::FlowControl flow = kFlows[int(DecodeFlowMode(mode))];
    QSerialPort &s = *p->serial;
    return s.flowControl() == flow || s.setFlowControl(flow) ? SIO_OK : SIO_FAIL;
}

int SioQtSerial::sio_DTR(int port, int state)
{
    Port *p = Find(port);
    if (!p || p->lost) return SIO_BADPORT;
    return LineResult(*p->serial, p->serial->setDataTerminalReady(state != 0));
}

int SioQtSerial::sio_RTS(int port, int state)
{
    Port *p = Find(port);
    if (!p || p->lost) return SIO_BADPORT;
    return LineResult(*p->serial, p->serial->setRequestToSend(state != 0));
}

qint32 SioQtSerial::sio_getbaud(int port)
{
    Port *p = Find(port);
    if (!p || p->lost) return SIO_BADPORT;
    return p->serial->baudRate();
}

int SioQtSerial::sio_GetWriteTimeouts(int port, qint32 &ms)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    ms = p->writeTimeoutMs;
    return SIO_OK;
}

int SioQtSerial::sio_SetWriteTimeouts(int port, qint32 ms)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    p->writeTimeoutMs = qMax(0, ms);
    return SIO_OK;
}

int SioQtSerial::sio_read(int port, char *buffer, int length)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    if (length <= 0) return 0;
    // What the device holds too, not only what the event loop has fetched: a program that does
    // not run one (kt84v-ctl) must see what came while it slept. The device may turn out gone.
    if (!p->lost && p->serial->bytesAvailable() == 0) p->serial->waitForReadyRead(0);
    if (p->lost) {
        if (p->serial->isOpen()) p->leftover += p->serial->readAll();
        if (p->leftover.isEmpty()) return SIO_LOST;
        const int n = qMin(length, int(p->leftover.size()));
        memcpy(buffer, p->leftover.constData(), size_t(n));
        p->leftover.remove(0, n);
        return n;
    }
    const qint64 n = p->serial->read(buffer, length);
    return n < 0 ? SIO_FAIL : int(n);
}

int SioQtSerial::sio_waitinput(int port, int ms)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    if (!p->lost && p->serial->bytesAvailable() == 0 && ms > 0) p->serial->waitForReadyRead(ms);
    if (p->lost) {
        if (p->serial->isOpen()) p->leftover += p->serial->readAll();
        return p->leftover.isEmpty() ? SIO_LOST : int(p->leftover.size());
    }
    return int(qMin<qint64>(p->serial->bytesAvailable(), SioBufferBytes));
}

int SioQtSerial::sio_write(int port, const char *buffer, int length)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    if (p->lost) return SIO_LOST;
    QSerialPort &s = *p->serial;
    if (s.write(buffer, length) < 0) return SIO_FAIL;

    QElapsedTimer clock;
    clock.start();
    while (s.bytesToWrite() > 0 && clock.elapsed() < p->writeTimeoutMs) {
        if (!s.waitForBytesWritten(int(p->writeTimeoutMs - clock.elapsed()))) break;
    }
    // What the time-out left unwritten is dropped, so that it does not go out later.
    const qint64 unwritten = s.bytesToWrite();
    if (unwritten > 0) s.clear(QSerialPort::Output);
    if (p->lost) return SIO_LOST;
    return int(length - unwritten);
}

int SioQtSerial::sio_flush(int port, int func)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    if (func < 0 || func > 2) return SIO_BADPARM;
    if (func != 1) p->leftover.clear();
    if (p->lost || !p->serial->isOpen()) return SIO_OK;
    // Qt's own buffer and the driver's both.
    const QSerialPort::Directions directions[] = {QSerialPort::Input, QSerialPort::Output,
                                                  QSerialPort::AllDirections};
    return p->serial->clear(directions[func]) ? SIO_OK : SIO_FAIL;
}
