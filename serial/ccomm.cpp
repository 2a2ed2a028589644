#include "serial/ccomm.h"

#include <climits>
#include <cmath>
#include <utility>

#include "platform/timers.h"
#include "serial/commtables.h"
#include "serial/porttable.h"
#include "serial/siorouter.h"

namespace {

// Rounds halves to even (2.5 gives 2, 3.5 gives 4).
qint32 RoundHalfEven(double value)
{
    return static_cast<qint32>(std::nearbyint(value));
}

// Milliseconds per bit, at least 1; a rate the library reports as 0 or negative has no
// meaningful bit time and takes that lowest limit instead of being divided by.
double MsPerBit(qint32 rate)
{
    return rate > 0 ? qMax(1000.0 / rate, 1.0) : 1.0;
}

// A device refuses a setting with SIO_FAIL; a device server names its own reason.
int SettingFailure(int result)
{
    return result == SIO_BADPARM ? SIO_FAIL : result;
}

}  // namespace

cComm::cComm(std::unique_ptr<SioLibrary> library, TickClock *clock, QObject *parent)
    : QObject(parent),
      sio_(library ? std::move(library) : std::make_unique<SioRouter>()),
      clock_(clock ? *clock : SystemTimers().Clock()),
      guard_(clock_),
      readChunk_(ReadChunkSize, '\0')
{
    InitCommTables();
}

cComm::~cComm()
{
    SetPolling(false);
    CloseComm();
}

void cComm::InitObject(Timer *oFrmTimer)
{
    if (oTimer_) disconnect(oTimer_, nullptr, this, nullptr);
    oTimer_ = oFrmTimer;
    if (!oTimer_) return;
    oTimer_->stop();
    oTimer_->setInterval(PollIntervalMs);
    connect(oTimer_, &Timer::timeout, this, &cComm::PollTick);
}

void cComm::SetPolling(bool on)
{
    if (!oTimer_) return;
    // An open waits for a device server's answers: it is taken on soon after they come.
    oTimer_->setInterval(Opening() ? OpenPollIntervalMs : PollIntervalMs);
    if (on) oTimer_->start();
    else oTimer_->stop();
}

int cComm::GetComPortList(QVector<int> &outComPortList)
{
    outComPortList.clear();
    for (int port = 1; port <= MaxPortNumber; ++port) {
        // The port this object holds is openable; probing it would close it under its owner.
        if (portOpen_ && port == portNumber_) {
            outComPortList.append(port);
            continue;
        }
        if (sio_->Listed(port)) outComPortList.append(port);
    }
    return int(outComPortList.size());
}

int cComm::OpenComm(int ComPort, int Baudrate, int StopBit, int Parity)
{
    int result = StartOpen(ComPort, Baudrate, StopBit, Parity);
    // Each of the library's waits is bounded by its own time-out.
    while (result == OpenPending) result = StepOpen(sio_->sio_pending(portNumber_, INT_MAX));
    return result;
}

int cComm::StartOpen(int ComPort, int Baudrate, int StopBit, int Parity)
{
    if (portOpen_ || Opening()) return AlreadyOpen;
    portNumber_ = ComPort;
    baudCode_ = static_cast<qint16>(GetBaudCode(Baudrate));
    if (StopBit == 0) stopBitsCode_ = STOP_1;
    else if (StopBit == 1) stopBitsCode_ = STOP_2;
    if (Parity == 0) parityCode_ = P_NONE;
    else if (Parity == 1) parityCode_ = P_ODD;
    else if (Parity == 2) parityCode_ = P_EVEN;
    if (baudCode_ == -1) {
        lastOpenError_ = SIO_BADPARM;
        return NoBaudCode;
    }

    SetPolling(false);
    allowance_ = AllowanceFor(sio_->Kind(portNumber_));
    openStep_ = OpenStep::Open;
    return StepOpen(sio_->sio_open(portNumber_));
}

int cComm::StepOpen(int result)
{
    if (result == SIO_OK && openStep_ == OpenStep::Open) {
        openStep_ = OpenStep::Line;
        result =
            sio_->sio_ioctl(portNumber_, baudCode_, parityCode_ | dataBitsCode_ | stopBitsCode_);
    }
    if (result == SIO_PENDING) {
        SetPolling(true);  // its ticks take the open on
        return OpenPending;
    }
    if (openStep_ == OpenStep::Line) result = SettingFailure(result);
    if (result == SIO_OK) result = SetPortParams();
    openStep_ = OpenStep::None;
    lastOpenError_ = result;
    if (lastOpenError_ == SIO_OK) {
        portOpen_ = true;
        // What the device holds is no answer to anything of this user's; what its last user left
        // due may still come.
        sio_->sio_flush(portNumber_, 0);
        device_ = sio_->DeviceOf(portNumber_);
        guard_.Reset(device_.isEmpty() ? QList<DueAnswer>() : LoadDueAnswers(device_));
        SetPolling(true);
        return OpenOk;
    }
    SetPolling(false);
    sio_->sio_close(portNumber_);
    return OpenFailed;
}

int cComm::SetPortParams()
{
    const int port = portNumber_;
    const int flow = (hardwareFlow_ == 1 ? 3 : 0) | (softwareFlow_ == 1 ? 12 : 0);
    if (const int r = sio_->sio_flowctrl(port, flow)) return SettingFailure(r);
    if (const int r = sio_->sio_DTR(port, dtrState_)) return SettingFailure(r);
    if (hardwareFlow_ == 0) {
        if (const int r = sio_->sio_RTS(port, rtsState_)) return SettingFailure(r);
    }

    const qint32 rate = sio_->sio_getbaud(port);
    qint32 d = rate > 0 ? RoundHalfEven(1000.0 / rate) : 1;
    if (d <= 0) d = 1;
    d *= 3;
    sio_->sio_SetWriteTimeouts(port, d > 99 ? d : 100);
    return SIO_OK;
}

double cComm::CharTimeMs() const
{
    return ::CharTimeMs(Baudrate(), StopBit() + 1, Parity() != 0);
}

int cComm::Baudrate() const
{
    return GetBaudRate(baudCode_);
}

int cComm::StopBit() const
{
    return stopBitsCode_ == STOP_2 ? 1 : 0;
}

int cComm::Parity() const
{
    return parityCode_ == P_ODD ? 1 : parityCode_ == P_EVEN ? 2 : 0;
}

void cComm::CloseComm()
{
    if (portOpen_) LeaveDue();
    if (Opening()) {
        // Given up, as an open that failed: nothing is left to poll.
        openStep_ = OpenStep::None;
        SetPolling(false);
    }
    sio_->sio_close(portNumber_);
    portOpen_ = false;
}

void cComm::LeaveDue()
{
    if (!device_.isEmpty()) SaveDueAnswers(device_, guard_.Due());
}

bool cComm::SendData(const QByteArray &arrData)
{
    const int port = portNumber_;
    qint32 saved = 0;
    sio_->sio_GetWriteTimeouts(port, saved);
    // Room for 256 characters of two bit times each at the port's rate.
    const double t = MsPerBit(sio_->sio_getbaud(port));
    sio_->sio_SetWriteTimeouts(port, RoundHalfEven(t * 256 * 2));
    const int written = sio_->sio_write(port, arrData.constData(), int(arrData.size()));
    sio_->sio_SetWriteTimeouts(port, saved);
    if (written == SIO_LOST) LosePort();
    if (written != arrData.size()) return false;
    emit OnSend(arrData);
    return true;
}

bool cComm::SendRequest(const QByteArray &frame, int timeoutMs)
{
    guard_.Sent(frame, timeoutMs);
    if (leaveDueOnEachRequest_) LeaveDue();
    return SendData(frame);
}

QByteArray cComm::GetData()
{
    return std::exchange(buffer_, QByteArray());
}

void cComm::DiscardInput()
{
    sio_->sio_flush(portNumber_, 0);
    buffer_.clear();
    idle_ = true;
}

QByteArray cComm::TakeInput()
{
    ReadWaiting();
    idle_ = true;
    return GetData();
}

void cComm::WaitForInput(int ms)
{
    if (buffer_.isEmpty() && ms > 0) sio_->sio_waitinput(portNumber_, ms);
}

void cComm::LosePort()
{
    if (!portOpen_) return;  // told once, however often the library repeats it
    CloseComm();
    emit OnPortLost();
}

void cComm::PollTick()
{
    if (Opening()) {
        const int result = StepOpen(sio_->sio_pending(portNumber_, 0));
        if (result != OpenPending) emit OnOpened(result);
        return;
    }
    ReadWaiting();
    if (!idle_ && TicksElapsed(lastReceptionTime_, clock_.Now()) > SilenceMs()) {
        idle_ = true;
        emit OnComm();
    }
}

void cComm::ReadWaiting()
{
    // Chunk after chunk while the library hands over full ones, so that a late tick catches up
    // with the line; no more than the buffer holds, so that a line that never stops cannot hold
    // the interface here.
    int n = 0;
    for (int chunk = 0; chunk < BufferSize / ReadChunkSize; ++chunk) {
        n = sio_->sio_read(portNumber_, readChunk_.data(), ReadChunkSize);
        if (n > 0) {
            // Bytes beyond a full buffer are dropped: the owner takes them far sooner than
            // 20 KiB can arrive in one reception, so only a runaway line gets here.
            const int room = BufferSize - int(buffer_.size());
            buffer_.append(readChunk_.constData(), qMin(n, room));
            idle_ = false;
            lastReceptionTime_ = clock_.Now();
            guard_.Heard();
        }
        if (n < ReadChunkSize) break;
    }
    if (n == SIO_LOST) LosePort();
}
