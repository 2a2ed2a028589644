/*
 * Carries the tool's blocking requests over one serial or network port. A session sets up a
 * router, a port object on it and a request queue on that; Open applies line settings, and Read
 * and Write build a request and hand it to Transact, through which all traffic passes. Losing the
 * port closes the session, so later calls report PortLost until Open succeeds again. Outcomes
 * become exit statuses at the end, in ExitFor.
 */
#include "ctl/session.h"

#include <cstdio>

#include "codec/frame.h"
#include "device/requests.h"
#include "device/responses.h"
#include "platform/stopsignals.h"
#include "platform/timers.h"
#include "serial/ccomm.h"
#include "serial/openfailures.h"
#include "serial/porttable.h"
#include "serial/siorouter.h"

void PrintError(const QString &message)
{
    std::fprintf(stderr, "kt84v-ctl: %s\n", message.toUtf8().constData());
}

Session::Session(const QString &port)
{
    auto sio = std::make_unique<SioRouter>();
    // Kept before ownership moves into the port object, because Kind and SetDevice still need the
    // router. The pointer is valid as long as comm_ lives.
    sio_ = sio.get();
    comm_ = std::make_unique<cComm>(std::move(sio));
    // The program may end at any request, by a stop or a kill.
    comm_->SetLeaveDueOnEachRequest(true);
    // The queue refers to the port object, so it is made after it; the order of the members in the
    // class also destroys it first.
    queue_ = std::make_unique<RequestQueue>(*comm_, SystemTimers());
    // A number above 0 means a COM name. Anything else is taken as a path or server address and
    // opened under kPathPort, which the router is told to lead to that device.
    const int number = PortNumberOf(port);
    if (number > 0) {
        number_ = number;
        device_ = PortDevice(number);
    } else {
        device_ = port;
        sio_->SetDevice(kPathPort, port);
    }
}

Session::~Session()
{
    Close();
}

QString Session::Label() const
{
    return IsComName() ? PortLabel(number_, device_) : device_;
}

int Session::Open(const LineSettings &line, QString &error)
{
    Close();
    line_ = line;
    // Reset on each try, so that NoDevice speaks of the latest open and not of an earlier failure.
    noDevice_ = false;
    // The stop bits go in as a code, 0 for one and 1 for two. Parity is clamped to the known range
    // before it is passed on.
    const int result = comm_->OpenComm(number_, line.rate, line.twoStopBits ? 1 : 0,
                                       qBound(0, line.parity, ParityCount - 1));
    if (result == cComm::OpenOk) return ExitOk;
    noDevice_ = comm_->LastOpenError() == SIO_NODEVICE;
    error = OpenFailureText(comm_->LastOpenError(),
                            {Label(), device_, number_, line.rate, LineText(line)},
                            OpenFailureLanguage::Ctl);
    return ExitPort;
}

void Session::Close()
{
    comm_->CloseComm();
}

void Session::ReportDropped(const QList<QByteArray> &dropped) const
{
    for (const QByteArray &piece : dropped) {
        PrintError(QStringLiteral("%1: dropped %2: it answers no request of this one's (late, "
                                  "unasked, another station's or no frame)")
                       .arg(Label(), GetHEXString(piece)));
    }
}

bool Session::PortOpen() const
{
    return comm_->PortOpen();
}

TransactionResult Session::Transact(const QByteArray &request)
{
    if (!comm_->PortOpen()) return TransactionResult{Outcome::PortLost, {}, 0, 0, {}};
    // Remembered for Failed, whose message names the time-out that applied to this request.
    lastTimeoutMs_ = queue_->TimeoutMs(request, timeoutMs_);
    // A null function means the wait cannot be cut short; otherwise the queue is given
    // StopRequested to ask.
    const TransactionResult result = queue_->Transact(
        request, timeoutMs_, retries_, stoppable_ ? std::function<bool()>(StopRequested) : nullptr,
        hearStationZero_);
    ReportDropped(result.dropped);
    // Makes PortOpen false, which is how callers such as the scan tell a lost port from a silent
    // module.
    if (result.outcome == Outcome::PortLost) Close();
    return result;
}

TransactionResult Session::Read(int station, const ReadBlock &block, QList<quint16> &values)
{
    // Cleared before asking, so values is empty after any outcome but Ok and nothing from an
    // earlier read can pass for this one's answer.
    values.clear();
    const TransactionResult result =
        Transact(RegisterRequest(station, Fn::ReadRegisters, block.first, quint16(block.count)));
    if (result.outcome != Outcome::Ok) return result;
    for (int i = 0; i < block.count; ++i) values << ReadAnswerRegister(result.answer, i);
    return result;
}

TransactionResult Session::Write(int station, quint16 reg, quint16 value)
{
    return Transact(RegisterRequest(station, Fn::WriteRegister, reg, value));
}

// The outcomes that reach the last line have in common that something arrived but could not be
// used. The switch has no default, so a compiler that warns about unhandled enum values points out
// a new outcome.
int ExitFor(Outcome outcome)
{
    switch (outcome) {
        case Outcome::Ok:
            return ExitOk;
        case Outcome::NoAnswer:
            return ExitNoAnswer;
        case Outcome::PortLost:
            return ExitPort;
        case Outcome::Stopped:
            return ExitInterrupted;
        case Outcome::Damaged:
        case Outcome::WrongStation:
        case Outcome::Exception:
        case Outcome::Malformed:
        case Outcome::SecondAnswer:
            break;
    }
    return ExitBadAnswer;
}
