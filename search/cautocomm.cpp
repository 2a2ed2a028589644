#include "search/cautocomm.h"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>

#include "codec/frame.h"
#include "device/registermap.h"
#include "device/responses.h"
#include "platform/timers.h"
#include "serial/ccomm.h"
#include "serial/commtables.h"
#include "serial/porttable.h"

namespace {

constexpr int kStartIntervalMs = 300;
constexpr int kAnsweredIntervalMs = 300;
constexpr int kStepIntervalMs = 10;
constexpr int kMinimumWaitMs = 100;
// Every attempt's line besides its rate: one stop bit, no parity (the port object's codes).
constexpr int kAttemptStopBits = 0;
constexpr int kAttemptParity = 0;

bool IsAnswer(const QByteArray &data)
{
    return CheckCRC(data, int(data.size()));
}

}  // namespace

cAutoComm::cAutoComm(QObject *parent) : QObject(parent)
{
    for (int i = 0; i < ModuleBaudRateCount; ++i) {
        if (ModuleBaudRate(i) != ShunnedModuleRate) baudList_.append(ModuleBaudRate(i));
    }
}

void cAutoComm::InitComm(cComm *oFrmComm, Timer *oFrmTimer, const QByteArray &arrSendBuff)
{
    if (oFrmComm) oFrmComm->CloseComm();
    if (oFrmTimer) {
        oFrmTimer->stop();
        oFrmTimer->setInterval(kStartIntervalMs);
    }
    if (oComm_) disconnect(oComm_, nullptr, this, nullptr);
    if (oTimer_) disconnect(oTimer_, nullptr, this, nullptr);
    oComm_ = oFrmComm;
    oTimer_ = oFrmTimer;
    if (oComm_) {
        connect(oComm_, &cComm::OnComm, this, &cAutoComm::oComm_OnComm);
        connect(oComm_, &cComm::OnOpened, this, &cAutoComm::oComm_OnOpened);
    }
    if (oTimer_) connect(oTimer_, &Timer::timeout, this, &cAutoComm::oTimer_Timer);
    probe_ = arrSendBuff;
    detectState_ = Idle;
    comPort_ = 0;
    baudIndex_ = -1;
}

void cAutoComm::StartAutoDetect()
{
    detectState_ = NextAttempt;
    comPort_ = 0;
    baudIndex_ = -1;
    stopped_ = false;
    if (oTimer_) oTimer_->start();
}

void cAutoComm::Stop()
{
    stopped_ = true;
    detectState_ = Idle;
    if (oTimer_) oTimer_->stop();
    if (oComm_) oComm_->CloseComm();
}

QByteArray cAutoComm::ProbeFrame()
{
    return MakeFrame(QStringLiteral("00 03 00 00 00 05"));
}

int cAutoComm::Baudrate() const
{
    return ratesHere_.value(baudIndex_, 0);
}

int cAutoComm::StopBits() const
{
    return kAttemptStopBits;
}

int cAutoComm::Parity() const
{
    return kAttemptParity;
}

int cAutoComm::AttemptWaitMs(int rate, const LineAllowance &allowance) const
{
    const int allowed = allowance.silenceMs + allowance.answerMs;
    if (rate <= 0) return kMinimumWaitMs + allowed;
    // The wait the probe's length alone asks for...
    const double charMs = CharTimeMs(rate, 1, false);  // the search tries 8N1 only
    const int own = qMax(kMinimumWaitMs, int(std::nearbyint(probe_.size() * charMs * 4.5)));
    // ...and what an answer needs before the port object reports it: the probe and the answer
    // on the wire, the module's turnaround, then the silence rule checked at the next poll.
    const double reported = (probe_.size() + ReadAnswerBytes(probe_) + 3.5) * charMs +
                            ModuleTurnaroundMs + cComm::SilenceTimeoutMs + cComm::PollIntervalMs;
    return qMax(own, int(std::ceil(reported))) + allowed;
}

void cAutoComm::RunTimer(int ms)
{
    oTimer_->setInterval(ms);
    oTimer_->start();
}

bool cAutoComm::LetEventsThrough()
{
    // The owner may stop the search, close its window or drop this engine meanwhile.
    const QPointer<cAutoComm> self(this);
    QCoreApplication::processEvents();
    return self && !stopped_ && oComm_ && oTimer_;
}

void cAutoComm::oComm_OnComm()
{
    if (stopped_ || !oComm_ || !oTimer_) return;
    // Only the answer to this attempt's probe counts: a reception outside the wait, or one whose
    // CRC fails, is dropped and changes nothing.
    const QByteArray data = oComm_->GetData();
    if (detectState_ != Waiting || !IsAnswer(data)) return;
    Accept(data);
}

void cAutoComm::oComm_OnOpened()
{
    if (stopped_ || !oComm_ || !oTimer_ || detectState_ != Connecting) return;
    ProbeOpenedPort();
}

void cAutoComm::Accept(const QByteArray &answer)
{
    received_ = answer;
    RunTimer(kAnsweredIntervalMs);
    detectState_ = Answered;
}

void cAutoComm::oTimer_Timer()
{
    if (stopped_ || !oTimer_ || !oComm_) return;
    oTimer_->stop();
    switch (detectState_) {
        case NextAttempt:
            StartNextAttempt();
            break;
        case Waiting:
            WaitRanOut();
            break;
        case Answered:
            ReportAnswer();
            break;
        default:
            break;
    }
}

int cAutoComm::LastBaudIndex() const
{
    return int(ratesHere_.size()) - 1;
}

bool cAutoComm::MoveToNextAttempt()
{
    do {
        if (baudIndex_ == LastBaudIndex() || comPort_ == 0) {
            baudIndex_ = -1;
            if (++comPort_ > LastSearchedPort) return false;
            rawHere_ = oComm_->Kind(comPort_) == PortKind::RawTcp;
            ratesHere_ = rawHere_ ? QVector<int>{panelRate_} : baudList_;
        }
        ++baudIndex_;
        // A rate the serial library has no code for cannot be tried: no attempt is made at it.
    } while (GetBaudCode(Baudrate()) < 0);
    return true;
}

void cAutoComm::StartNextAttempt()
{
    if (!MoveToNextAttempt()) {
        detectState_ = Idle;
        emit AllOK();  // the owner may drop this engine now: nothing follows
        return;
    }
    if (rawHere_) emit OnlyPanelRate(comPort_, Baudrate());
    emit StartDetect(comPort_, Baudrate());

    oComm_->CloseComm();
    if (!LetEventsThrough()) return;
    // A device server's connect must not hold the window: the attempt goes on at OnOpened.
    if (oComm_->StartOpen(comPort_, Baudrate(), kAttemptStopBits, kAttemptParity) ==
        cComm::OpenPending) {
        detectState_ = Connecting;
        return;
    }
    ProbeOpenedPort();
}

void cAutoComm::ProbeOpenedPort()
{
    if (oComm_->PortOpen()) {
        // Whatever an earlier attempt left is no answer to this probe.
        oComm_->DiscardInput();
        oComm_->SendData(probe_);
        if (!LetEventsThrough()) return;
        detectState_ = Waiting;
        RunTimer(AttemptWaitMs(Baudrate(), oComm_->Allowance()));
        return;
    }
    emit EndDetect(comPort_, Baudrate(), false);
    baudIndex_ = LastBaudIndex();  // a port that does not open is left
    StepAgainSoon();
}

void cAutoComm::WaitRanOut()
{
    // The answer may be collected while its report still waits for the silence rule.
    const QByteArray data = oComm_->GetData();
    if (IsAnswer(data)) {
        Accept(data);
        return;
    }
    oComm_->CloseComm();
    RunTimer(kStepIntervalMs);
    detectState_ = NextAttempt;
    emit EndDetect(comPort_, Baudrate(), false);
}

void cAutoComm::ReportAnswer()
{
    oComm_->CloseComm();
    bool isContinue = false;
    emit RecvData(received_, isContinue);
    emit EndDetect(comPort_, Baudrate(), true);
    if (!isContinue) {
        detectState_ = Idle;
        emit AllOK();  // the owner may drop this engine now: nothing follows
        return;
    }
    StepAgainSoon();
}

void cAutoComm::StepAgainSoon()
{
    RunTimer(kStepIntervalMs);
    detectState_ = NextAttempt;
}
