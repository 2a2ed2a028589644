#include "master/transaction.h"

#include <QVarLengthArray>
#include <cmath>

#include "codec/frame.h"
#include "device/registermap.h"
#include "device/responses.h"
#include "serial/ccomm.h"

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

// The functions whose answers carry a byte count in their third byte.
bool CountsBytes(quint8 function)
{
    return function >= 0x01 && function <= 0x04;
}

// The lengths a frame starting as bytes may have: its own head's (an exception's, a read
// answer's by its byte count), and a request's or a write's echo, which every function's frames
// have on this bus. 0 where the head is not in yet.
QVarLengthArray<int, 3> HeadLengths(const QByteArray &bytes)
{
    QVarLengthArray<int, 3> lengths;
    const quint8 function = At(bytes, 1);
    if (function & Fn::ExceptionFlag) lengths.append(ExceptionAnswerBytes);
    else if (CountsBytes(function))
        lengths.append(bytes.size() >= 3 ? ReadAnswerOverheadBytes + At(bytes, 2) : 0);
    lengths.append(WriteEchoBytes);
    return lengths;
}

// Keeps piece among what was dropped, as far as MaxAnswerBytes in all allow.
void AddDropped(QList<QByteArray> &dropped, const QByteArray &piece)
{
    int room = MaxAnswerBytes;
    for (const QByteArray &d : dropped) room -= int(d.size());
    if (room > 0 && !piece.isEmpty()) dropped.append(piece.left(room));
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

AnswerMatcher::AnswerMatcher(const QByteArray &request)
    : request_(request), expected_(ExpectedAnswerBytes(request))
{}

bool AnswerMatcher::LooksAsked(const QByteArray &bytes) const
{
    if (request_.size() < 2 || expected_ == 0) return false;
    const bool anyStation = At(request_, 0) == 0;
    if (!anyStation && At(bytes, 0) != At(request_, 0)) return false;
    if (bytes.size() < 2) return true;
    if (At(bytes, 1) != At(request_, 1)) return false;
    if (At(request_, 1) == Fn::ReadRegisters)
        return bytes.size() < 3 || At(bytes, 2) == expected_ - ReadAnswerOverheadBytes;
    // A write's echo repeats the request's head.
    const int head = qMin(int(bytes.size()), WriteEchoBytes - 2);
    return bytes.mid(1, head - 1) == request_.mid(1, head - 1);
}

int AnswerMatcher::CheckedLength(const QByteArray &bytes) const
{
    if (bytes.size() < 2) return 0;
    QVarLengthArray<int, 4> lengths;
    if (expected_ > 0) lengths.append(expected_);
    const QVarLengthArray<int, 3> head = HeadLengths(bytes);
    lengths.append(head.constData(), head.size());
    for (const int length : lengths) {
        if (length >= ExceptionAnswerBytes && length <= bytes.size() && CheckCRC(bytes, length))
            return length;
    }
    return 0;
}

bool AnswerMatcher::Settled(const QByteArray &bytes) const
{
    if (bytes.size() < 3) return false;
    if (expected_ > bytes.size()) return false;
    for (const int length : HeadLengths(bytes)) {
        if (length == 0 || length > bytes.size()) return false;
    }
    return true;
}

void AnswerMatcher::Drop(const QByteArray &frame)
{
    FlushJunk();
    AddDropped(dropped_, frame);
}

void AnswerMatcher::FlushJunk()
{
    AddDropped(dropped_, junk_);
    junk_.clear();
}

void AnswerMatcher::Skip(int count)
{
    if (count <= 0) return;
    const QByteArray skipped = pending_.left(count);
    pending_.remove(0, count);
    unframedCount_ += count;
    unframed_ += skipped.left(MaxAnswerBytes - int(unframed_.size()));
    junk_ += skipped.left(MaxAnswerBytes - int(junk_.size()));
}

std::optional<TransactionResult> AnswerMatcher::Take(const QByteArray &bytes)
{
    pending_ += bytes;
    // A frame at the earliest offset where one checks; what lies before it forms none.
    for (int at = 0; at < pending_.size();) {
        const QByteArray rest = pending_.mid(at);
        // The answer asked for is still coming: nothing inside it may be taken for a frame.
        if (LooksAsked(rest) && rest.size() < expected_) break;
        if (const int length = CheckedLength(rest)) {
            const QByteArray frame = rest.left(length);
            Skip(at);
            pending_.remove(0, length);
            at = 0;
            switch (JudgeFrame(request_, frame)) {
                case FrameFit::Answer:
                    FlushJunk();
                    return Result(Outcome::Ok, frame);
                case FrameFit::Exception: {
                    FlushJunk();
                    TransactionResult result = Result(Outcome::Exception, frame);
                    result.exceptionCode = At(frame, 2);
                    return result;
                }
                case FrameFit::Misfit:
                    misfit_ = frame;
                    Drop(frame);
                    continue;
            }
        }
        ++at;
    }
    // Bytes that no frame can start any more.
    int settled = 0;
    while (settled < pending_.size() && Settled(pending_.mid(settled))) ++settled;
    Skip(settled);
    if (unframedCount_ + pending_.size() <= MaxAnswerBytes) return std::nullopt;
    Skip(int(pending_.size()));
    return Result(Outcome::Malformed);
}

TransactionResult AnswerMatcher::AtTimeout()
{
    Skip(int(pending_.size()));
    // An answer's shape at its whole length, or an exception's, whose CRC did not check.
    for (int at = 0; at + 1 < unframed_.size(); ++at) {
        const QByteArray rest = unframed_.mid(at);
        const bool exception = At(rest, 1) == (At(request_, 1) | Fn::ExceptionFlag) &&
                               rest.size() >= ExceptionAnswerBytes &&
                               (At(request_, 0) == 0 || At(rest, 0) == At(request_, 0));
        if (exception || (LooksAsked(rest) && rest.size() >= expected_))
            return Result(Outcome::Damaged);
    }
    if (!misfit_.isEmpty()) {
        const bool otherStation = At(request_, 0) != 0 && At(misfit_, 0) != At(request_, 0);
        return Result(otherStation ? Outcome::WrongStation : Outcome::Malformed, misfit_);
    }
    return Result(unframedCount_ > 0 ? Outcome::Malformed : Outcome::NoAnswer);
}

QList<QByteArray> AnswerMatcher::TakeDropped()
{
    FlushJunk();
    return std::exchange(dropped_, {});
}

MasterLine::MasterLine(cComm &port) : port_(port) {}

int MasterLine::TimeoutMs(const QByteArray &request) const
{
    return timeoutMs_ > 0
               ? timeoutMs_
               : DefaultTimeoutMs(request, port_.CharTimeMs()) + port_.Allowance().answerMs;
}

TransactionResult MasterLine::Transact(const QByteArray &request)
{
    Start(request);
    for (;;) {
        if (auto result = Poll()) return *result;
        if (stop_ && stop_()) return Stop();
        port_.WaitForInput(qMin(MsLeft(), StopCheckMs));
    }
}

void MasterLine::Start(const QByteArray &request)
{
    request_ = request;
    attempt_ = 0;
    unasked_ = 0;
    waitStart_ = port_.Clock().Now();
    dropped_.clear();
    matcher_.reset();
    heard_.reset();
    phase_ = Phase::Guard;
}

int MasterLine::ElapsedMs() const
{
    return int(TicksElapsed(attemptStart_, port_.Clock().Now()));
}

bool MasterLine::DropInput()
{
    const QByteArray came = port_.TakeInput();
    AddDropped(dropped_, came);
    unasked_ += int(came.size());
    // More than the line can carry since the wait began, and an answer's worth over that.
    const double carried = TicksElapsed(waitStart_, port_.Clock().Now()) / port_.CharTimeMs();
    return unasked_ <= MaxAnswerBytes + carried;
}

int MasterLine::MsLeft()
{
    switch (phase_) {
        case Phase::Guard:
            return port_.Guard().LateAnswerMsLeft(request_);
        case Phase::Gap: {
            const int budget = TimeoutMs(request_) / 2 - ElapsedMs();
            const int quiet = port_.Guard().QuietMsLeft(InterFrameGapMs(port_.CharTimeMs()));
            return qMax(0, qMin(quiet, budget));
        }
        case Phase::Answer:
            break;
    }
    return qMax(0, TimeoutMs(request_) - ElapsedMs());
}

bool MasterLine::Send()
{
    ++attempt_;
    phase_ = Phase::Answer;
    matcher_.emplace(request_);
    if (!port_.SendRequest(request_, TimeoutMs(request_))) return false;
    if (sent_) sent_(request_);
    // What came before the request had left the port is no answer to it.
    DropInput();
    return true;
}

std::optional<TransactionResult> MasterLine::Poll()
{
    for (;;) {
        // What comes before the request is no answer to it; more than a serial line carries is a
        // flood, in which no answer could be told apart.
        if (phase_ == Phase::Guard) {
            if (!DropInput()) return Finish(Result(Outcome::Malformed));
            if (MsLeft() > 0) return std::nullopt;
            phase_ = Phase::Gap;
            attemptStart_ = port_.Clock().Now();
        }
        if (phase_ == Phase::Gap) {
            if (!DropInput()) return Finish(Result(Outcome::Malformed));
            if (MsLeft() > 0) return std::nullopt;
            if (!Send()) return Ended(Result(Outcome::PortLost));
        }
        std::optional<TransactionResult> result = matcher_->Take(port_.TakeInput());
        if (!result && !port_.PortOpen()) result = Result(Outcome::PortLost);
        if (!result && MsLeft() == 0) result = matcher_->AtTimeout();
        if (result) result = HearOut(*result);
        if (!result) return std::nullopt;
        // Unless a retry is due, whose turn has come at once.
        if (auto ended = Ended(*result)) return ended;
    }
}

std::optional<TransactionResult> MasterLine::HearOut(TransactionResult result)
{
    const bool answered = result.outcome == Outcome::Ok || result.outcome == Outcome::Exception;
    if (!heard_) {
        if (!hearStationZero_ || At(request_, 0) != 0 || !answered) return result;
        heard_ = result;
        for (const QByteArray &piece : matcher_->TakeDropped()) AddDropped(dropped_, piece);
        matcher_.emplace(request_);
        attemptStart_ = port_.Clock().Now();
        return std::nullopt;
    }
    const TransactionResult heard = *std::exchange(heard_, std::nullopt);
    switch (result.outcome) {
        case Outcome::NoAnswer:
            return heard;
        case Outcome::PortLost:
        case Outcome::Stopped:
        case Outcome::Damaged:
            return result;
        default:
            // Bytes that form no frame: answers that ran into each other, or noise.
            if (result.answer.isEmpty()) return Result(Outcome::Damaged);
            return Result(Outcome::SecondAnswer, result.answer);
    }
}

std::optional<TransactionResult> MasterLine::Ended(TransactionResult result)
{
    for (const QByteArray &piece : matcher_->TakeDropped()) AddDropped(dropped_, piece);
    matcher_.reset();
    const bool answered = result.outcome == Outcome::Ok || result.outcome == Outcome::Exception;
    if (result.outcome != Outcome::PortLost)
        port_.Guard().Ended(request_, answered, TimeoutMs(request_));
    // No fitting answer: sent again while retries are left; an exception is an answer.
    const bool last = answered || result.outcome == Outcome::PortLost ||
                      result.outcome == Outcome::Stopped ||
                      result.outcome == Outcome::SecondAnswer || attempt_ > retries_;
    if (last) return Finish(result);
    phase_ = Phase::Guard;
    unasked_ = 0;
    waitStart_ = port_.Clock().Now();
    return std::nullopt;
}

TransactionResult MasterLine::Finish(TransactionResult result)
{
    result.attempts = attempt_;
    result.dropped = dropped_;
    return result;
}

TransactionResult MasterLine::Stop()
{
    if (phase_ != Phase::Answer) return Finish(Result(Outcome::Stopped));
    return *Ended(Result(Outcome::Stopped));
}
