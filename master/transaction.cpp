#include "master/transaction.h"

#include <cmath>

#include "codec/frame.h"
#include "device/registermap.h"
#include "device/responses.h"

namespace {

quint8 At(const QByteArray &bytes, int i)
{
    return quint8(bytes.at(i));
}

TransactionResult Result(Outcome outcome, const QByteArray &frame = {})
{
    TransactionResult result;
    result.outcome = outcome;
    result.answer = frame;
    return result;
}

// A frame whose CRC checks, taken as the answer to request.
TransactionResult Classify(const QByteArray &request, const QByteArray &frame)
{
    const quint8 station = At(request, 0);
    if (station != 0 && At(frame, 0) != station) return Result(Outcome::WrongStation, frame);
    if (IsExceptionAnswer(request, frame)) {
        TransactionResult result = Result(Outcome::Exception, frame);
        result.exceptionCode = At(frame, 2);
        return result;
    }
    // The window's own rules of a fitting answer.
    return Result(AnswersRequest(request, frame) ? Outcome::Ok : Outcome::Malformed, frame);
}

// True when bytes start as an answer to request would: its station and function, or the
// function's exception.
bool LooksAsked(const QByteArray &request, const QByteArray &bytes)
{
    const quint8 station = At(request, 0);
    const quint8 function = At(request, 1);
    return (station == 0 || At(bytes, 0) == station) &&
           (At(bytes, 1) == function || At(bytes, 1) == (function | Fn::ExceptionFlag));
}

// The length of a frame that starts as bytes (at least five) do, by its own function code: an
// exception's, a read answer's by its byte count, a write's echo; 0 for another function.
int FrameBytes(const QByteArray &bytes)
{
    const quint8 function = At(bytes, 1);
    if (function & Fn::ExceptionFlag) return ExceptionAnswerBytes;
    if (function == Fn::ReadRegisters) return ReadAnswerOverheadBytes + At(bytes, 2);
    if (function == Fn::WriteRegister || function == Fn::WriteRegisters) return WriteEchoBytes;
    return 0;
}

}  // namespace

int ExpectedAnswerBytes(const QByteArray &request)
{
    if (request.size() < 2) return 0;
    const quint8 function = At(request, 1);
    if (function == Fn::ReadRegisters) return ReadAnswerBytes(request);
    if (function == Fn::WriteRegister || function == Fn::WriteRegisters) return WriteEchoBytes;
    return 0;
}

int DefaultTimeoutMs(const QByteArray &request, double charMs)
{
    const int answerBytes = qMax(ExpectedAnswerBytes(request), ExceptionAnswerBytes);
    return int(std::ceil((request.size() + answerBytes) * charMs)) + TurnaroundAllowanceMs;
}

std::optional<TransactionResult> JudgeAnswer(const QByteArray &request, const QByteArray &received)
{
    if (request.size() < 2) return Result(Outcome::Malformed);
    for (int i = 0; i + ExceptionAnswerBytes <= received.size(); ++i) {
        const QByteArray rest = received.mid(i);
        // Past a glitch, only the frame asked for counts.
        if (i > 0 && !LooksAsked(request, rest)) continue;
        // The frame's length by its own head, and the answer's: never five bytes but for an
        // exception, so that data holding the CRC of the first bytes do not end an answer.
        const int lengths[] = {FrameBytes(rest), ExpectedAnswerBytes(request)};
        bool coming = false;
        for (const int length : lengths) {
            if (length < ExceptionAnswerBytes) continue;
            if (rest.size() < length) coming = true;
            else if (CheckCRC(rest, length)) return Classify(request, rest.left(length));
        }
        // The answer asked for is still coming: nothing inside it may end it early.
        if (coming && LooksAsked(request, rest)) break;
    }
    if (received.size() > MaxAnswerBytes) return Result(Outcome::Malformed);
    return std::nullopt;
}

TransactionResult JudgeAtTimeout(const QByteArray &request, const QByteArray &received)
{
    if (received.isEmpty()) return Result(Outcome::NoAnswer);
    const bool exception = received.size() >= 2 && (At(received, 1) & Fn::ExceptionFlag);
    const int whole = exception ? ExceptionAnswerBytes : ExpectedAnswerBytes(request);
    return Result(received.size() >= whole ? Outcome::Damaged : Outcome::Malformed);
}

MasterLine::MasterLine(SioLibrary &sio, int port, TickClock &clock, double charMs, LineGuard &guard)
    : sio_(sio), port_(port), clock_(clock), charMs_(charMs), guard_(guard)
{}

int MasterLine::TimeoutMs(const QByteArray &request) const
{
    return timeoutMs_ > 0 ? timeoutMs_ : DefaultTimeoutMs(request, charMs_) + allowanceMs_;
}

TransactionResult MasterLine::Transact(const QByteArray &request)
{
    Start(request);
    for (;;) {
        if (auto result = Poll()) return *result;
        sio_.sio_waitinput(port_, MsLeft());  // a lost device shows in the next read
    }
}

void MasterLine::Start(const QByteArray &request)
{
    request_ = request;
    attempt_ = 0;
    dropped_.clear();
    notSent_ = false;
    quieting_ = true;
}

bool MasterLine::DropInput()
{
    char chunk[MaxAnswerBytes];
    // No more than a buffer's worth at a time, so that a line that never stops cannot hold the
    // caller here; the guard keeps waiting.
    for (int i = 0; i < 64; ++i) {
        const int n = sio_.sio_read(port_, chunk, int(sizeof chunk));
        if (n < 0) return false;
        if (n == 0) break;
        dropped_.append(chunk, qMin(n, MaxAnswerBytes - int(dropped_.size())));
        guard_.HeardUnasked(charMs_);
    }
    return true;
}

void MasterLine::SendAttempt()
{
    ++attempt_;
    received_.clear();
    notSent_ = sio_.sio_write(port_, request_.constData(), int(request_.size())) != request_.size();
    sentAt_ = clock_.Now();
    if (!notSent_ && sent_) sent_(request_);
}

int MasterLine::MsLeft()
{
    if (quieting_) return guard_.MsLeft();
    const qint64 left = qint64(TimeoutMs(request_)) - TicksElapsed(sentAt_, clock_.Now());
    return int(qMax<qint64>(0, left));
}

QByteArray MasterLine::Settle()
{
    dropped_.clear();
    while (DropInput()) {
        const int left = guard_.MsLeft();
        if (left == 0) break;
        sio_.sio_waitinput(port_, left);
    }
    return dropped_;
}

std::optional<TransactionResult> MasterLine::Poll()
{
    std::optional<TransactionResult> result;
    if (quieting_) {
        // What comes before the request is no answer to it.
        if (!DropInput()) result = Result(Outcome::PortLost);
        else if (guard_.MsLeft() > 0) return std::nullopt;
        else {
            quieting_ = false;
            SendAttempt();
        }
    }
    if (!result && notSent_) result = Result(Outcome::PortLost);
    char chunk[MaxAnswerBytes + 1];
    while (!result) {
        const int n = sio_.sio_read(port_, chunk, int(sizeof chunk));
        if (n < 0) result = Result(Outcome::PortLost);
        if (n <= 0) break;
        received_.append(chunk, n);
        result = JudgeAnswer(request_, received_);
    }
    if (!result && MsLeft() == 0) result = JudgeAtTimeout(request_, received_);
    if (!result) return std::nullopt;
    result->attempts = attempt_;
    const Outcome outcome = result->outcome;
    const bool answered = outcome == Outcome::Ok || outcome == Outcome::Exception;
    // Its answer may still come: the line must be quiet for a time-out before it is used again.
    if (!answered && outcome != Outcome::PortLost) guard_.Hold(TimeoutMs(request_));
    // No fitting answer: sent again while retries are left; an exception is an answer.
    if (answered || outcome == Outcome::PortLost || attempt_ > retries_) {
        result->dropped = dropped_;
        return result;
    }
    quieting_ = true;
    return std::nullopt;
}
