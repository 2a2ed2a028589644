#pragma once
// A serial library for tests: ports that open or fail on demand, input fed by the test, every
// call but reads recorded, and a clock the test sets.

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/tickclock.h"
#include "serial/sio.h"

class FakeClock : public TickClock
{
public:
    quint32 Now() override { return now; }
    quint32 now = 0;
};

class FakeSio : public SioLibrary
{
public:
    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baudcode, int mode) override;
    // Answers pendingEnd once it is set (and forgets it), SIO_PENDING until then.
    int sio_pending(int port, int ms) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int state) override;
    int sio_RTS(int port, int state) override;
    qint32 sio_getbaud(int port) override;
    int sio_GetWriteTimeouts(int port, qint32 &ms) override;
    int sio_SetWriteTimeouts(int port, qint32 ms) override;
    int sio_read(int port, char *buffer, int length) override;
    // Moves the clock on to the next arrival within ms, or by ms when none comes.
    int sio_waitinput(int port, int ms) override;
    int sio_write(int port, const char *buffer, int length) override;
    int sio_flush(int port, int func) override;  // func 0 or 2 empties input
    PortKind Kind(int port) override;
    QString DeviceOf(int port) override;

    // Set by the test.
    std::set<int> openable = {1, 2, 3, 4, 5};
    std::map<int, int> openResult;   // result of sio_open for a port that is not openable
    QString failing;                 // name of a set-up call that fails: ioctl, flowctrl, DTR, RTS
    int failResult = SIO_FAIL;       // what it answers
    QStringList pendingCalls;        // calls that answer SIO_PENDING: open, ioctl
    std::optional<int> pendingEnd;   // how the pending call ends, at the next sio_pending
    std::map<int, PortKind> kinds;   // device servers; every other port is a device
    std::map<int, QString> devices;  // what is due on a port's line is kept under its device
    bool reportRate = false;         // sio_getbaud answers reportedRate instead of the set rate
    qint32 reportedRate = 0;
    QByteArray input;  // bytes waiting on the open port
    // Bytes that join the input once the clock reaches their time; sio_waitinput needs clock.
    std::multimap<quint32, QByteArray> arriving;
    FakeClock *clock = nullptr;
    bool lost = false;
    std::optional<int> writeResult;  // what sio_write answers in place of the length
    // Called for every write to an open port, with the rate it was opened at.
    std::function<void(int port, int rate, const QByteArray &bytes)> onWrite;

    // Seen by the test.
    QStringList calls;
    QList<qint32> writeTimeoutsSet;
    QByteArray written;
    qint32 writeTimeout = 1000;
    std::set<int> open;
    // The mode word of the last sio_ioctl: stop bits and parity.
    int LineMode() const { return mode_; }

private:
    void TakeArrivals();

    int rate_ = 0;
    int mode_ = 0;
};
