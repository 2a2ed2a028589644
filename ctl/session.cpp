#include "ctl/session.h"

#include <cstdio>

#include "codec/frame.h"
#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"
#include "platform/stopsignals.h"
#include "platform/timers.h"
#include "serial/ccomm.h"
#include "serial/openfailures.h"
#include "serial/porttable.h"
#include "serial/siorouter.h"

namespace {

QString ExceptionMeaning(quint8 code)
{
    const ExceptionMeaningText *meaning = FindExceptionMeaning(code);
    return QString::fromLatin1(meaning ? meaning->english : "unknown exception");
}

}  // namespace

void PrintError(const QString &message)
{
    std::fprintf(stderr, "kt84v-ctl: %s\n", message.toUtf8().constData());
}

QString LineText(const LineSettings &line)
{
    return QStringLiteral("%1 baud, %2 stop bit%3, parity %4")
        .arg(line.rate)
        .arg(line.twoStopBits ? 2 : 1)
        .arg(line.twoStopBits ? "s" : "")
        .arg(ParityNames[qBound(0, line.parity, ParityCount - 1)]);
}

Session::Session(const QString &port)
{
    auto sio = std::make_unique<SioRouter>();
    sio_ = sio.get();
    comm_ = std::make_unique<cComm>(std::move(sio));
    // The program may end at any request, by a stop or a kill.
    comm_->SetLeaveDueOnEachRequest(true);
    queue_ = std::make_unique<RequestQueue>(*comm_, SystemTimers());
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
    noDevice_ = false;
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
    lastTimeoutMs_ = queue_->TimeoutMs(request, timeoutMs_);
    const TransactionResult result = queue_->Transact(
        request, timeoutMs_, retries_, stoppable_ ? std::function<bool()>(StopRequested) : nullptr,
        hearStationZero_);
    ReportDropped(result.dropped);
    if (result.outcome == Outcome::PortLost) Close();
    return result;
}

TransactionResult Session::Read(int station, const ReadBlock &block, QList<quint16> &values)
{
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

QString Failure(const TransactionResult &result, int timeoutMs)
{
    switch (result.outcome) {
        case Outcome::Ok:
            return QStringLiteral("ok");
        case Outcome::NoAnswer:
            return QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        case Outcome::Damaged:
            return QStringLiteral("a damaged answer (its CRC does not check)");
        case Outcome::WrongStation:
            return QStringLiteral("an answer from station %1").arg(quint8(result.answer.at(0)));
        case Outcome::Exception:
            return QStringLiteral("exception %1 (%2)")
                .arg(result.exceptionCode, 2, 16, QLatin1Char('0'))
                .arg(ExceptionMeaning(result.exceptionCode));
        case Outcome::Malformed:
            return result.answer.isEmpty()
                       ? QStringLiteral("an answer cut short or garbled")
                       : QStringLiteral("an answer that does not fit the request: %1")
                             .arg(GetHEXString(result.answer));
        case Outcome::Stopped:
            return result.attempts > 0 ? QStringLiteral(
                                             "interrupted while waiting for the answer "
                                             "(the request went out)")
                                       : QStringLiteral("interrupted before the request went out");
        case Outcome::SecondAnswer:
            return QStringLiteral("more than one module answered: %1 came after the answer")
                .arg(GetHEXString(result.answer));
        case Outcome::PortLost:
            break;
    }
    return QStringLiteral("the port went away");
}
