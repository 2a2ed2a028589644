/*
 * Stands in for a serial port library in memory, so that a test scripts what each port answers and
 * reads back what was asked. Most calls append a line of text to one shared list, which keeps
 * their order across ports; reading, waiting for input and the lookups leave no trace there.
 * Received bytes sit in one buffer, fed from timed arrivals as a simulated clock passes them.
 */
#include "tests/support/fakesio.h"

#include <cstring>
#include <utility>

#include "serial/commtables.h"

int FakeSio::sio_open(int port)
{
    calls << QStringLiteral("open %1").arg(port);
    if (!openable.count(port) || open.count(port)) {
        auto it = openResult.find(port);
        return it == openResult.end() ? SIO_NODEVICE : it->second;
    }
    // The port counts as open even when the answer is SIO_PENDING, so a second open fails until it
    // is closed.
    open.insert(port);
    return pendingCalls.contains("open") ? SIO_PENDING : SIO_OK;
}

int FakeSio::sio_close(int port)
{
    calls << QStringLiteral("close %1").arg(port);
    return open.erase(port) ? SIO_OK : SIO_BADPORT;
}

int FakeSio::sio_ioctl(int port, int baudcode, int mode)
{
    calls << QStringLiteral("ioctl %1 %2 %3").arg(port).arg(baudcode).arg(mode);
    // Rate and mode are stored before the outcome is chosen: a pending or failing call changes
    // them too.
    rate_ = GetBaudRate(baudcode);
    mode_ = mode;
    if (pendingCalls.contains("ioctl")) return SIO_PENDING;
    return failing == "ioctl" ? failResult : SIO_OK;
}

int FakeSio::sio_pending(int port, int ms)
{
    calls << QStringLiteral("pending %1 %2").arg(port).arg(ms);
    // A scripted end is handed out once; later calls get SIO_PENDING again.
    return std::exchange(pendingEnd, std::nullopt).value_or(SIO_PENDING);
}

int FakeSio::sio_flowctrl(int port, int mode)
{
    calls << QStringLiteral("flowctrl %1 %2").arg(port).arg(mode);
    return failing == "flowctrl" ? failResult : SIO_OK;
}

int FakeSio::sio_DTR(int port, int state)
{
    calls << QStringLiteral("DTR %1 %2").arg(port).arg(state);
    return failing == "DTR" ? failResult : SIO_OK;
}

int FakeSio::sio_RTS(int port, int state)
{
    calls << QStringLiteral("RTS %1 %2").arg(port).arg(state);
    return failing == "RTS" ? failResult : SIO_OK;
}

qint32 FakeSio::sio_getbaud(int port)
{
    calls << QStringLiteral("getbaud %1").arg(port);
    return reportRate ? reportedRate : rate_;
}

int FakeSio::sio_GetWriteTimeouts(int port, qint32 &ms)
{
    calls << QStringLiteral("GetWriteTimeouts %1").arg(port);
    ms = writeTimeout;
    return SIO_OK;
}

int FakeSio::sio_SetWriteTimeouts(int port, qint32 ms)
{
    calls << QStringLiteral("SetWriteTimeouts %1 %2").arg(port).arg(ms);
    writeTimeoutsSet << ms;
    writeTimeout = ms;
    return SIO_OK;
}

void FakeSio::TakeArrivals()
{
    if (!clock) return;
    while (!arriving.empty() && arriving.begin()->first <= clock->now) {
        input += arriving.begin()->second;
        arriving.erase(arriving.begin());
    }
}

int FakeSio::sio_read(int port, char *buffer, int length)
{
    if (!open.count(port)) return SIO_BADPORT;
    TakeArrivals();
    // A lost port shows only once the buffer is drained, so bytes received before the loss are
    // still read.
    if (input.isEmpty()) return lost ? SIO_LOST : 0;
    const int n = qMin(length, int(input.size()));
    memcpy(buffer, input.constData(), size_t(n));
    input.remove(0, n);
    return n;
}

int FakeSio::sio_waitinput(int port, int ms)
{
    if (!open.count(port)) return SIO_BADPORT;
    TakeArrivals();
    if (input.isEmpty() && clock && ms > 0) {
        const quint32 until = clock->now + quint32(ms);
        const bool comes = !arriving.empty() && arriving.begin()->first <= until;
        // No real time passes: the clock jumps to the next arrival or to the end of the wait. From
        // 100 with ms 50, an arrival at 120 stops it at 120; one at 200 leaves it at 150 with
        // nothing received.
        clock->now = comes ? arriving.begin()->first : until;
        TakeArrivals();
    }
    if (input.isEmpty()) return lost ? SIO_LOST : 0;
    return int(input.size());
}

int FakeSio::sio_write(int port, const char *buffer, int length)
{
    calls << QStringLiteral("write %1 %2").arg(port).arg(length);
    if (!open.count(port)) return SIO_BADPORT;
    written.append(buffer, length);
    if (onWrite) onWrite(port, rate_, QByteArray(buffer, length));
    // A scripted result changes only the answer: the bytes are already recorded in full and
    // onWrite has run.
    return writeResult.value_or(length);
}

int FakeSio::sio_flush(int port, int func)
{
    calls << QStringLiteral("flush %1 %2").arg(port).arg(func);
    if (!open.count(port)) return SIO_BADPORT;
    // Arrivals still due later are kept and come in after the flush.
    if (func == 0 || func == 2) input.clear();
    return SIO_OK;
}

PortKind FakeSio::Kind(int port)
{
    const auto kind = kinds.find(port);
    return kind == kinds.end() ? PortKind::Device : kind->second;
}

QString FakeSio::DeviceOf(int port)
{
    const auto device = devices.find(port);
    return device == devices.end() ? QString() : device->second;
}
