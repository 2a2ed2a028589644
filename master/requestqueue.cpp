/*
 * Shares one port between single requests whose owners handle the answer (OwnedRequest) and runs
 * of requests carried out by a MasterLine (Transactions), one turn at a time. Put adds to
 * waiting_, SendNext starts the first entry once the line is free, and onLine_ says whose turn it
 * is. One timer serves as the wait before an owned request, the limit for its answer and the poll
 * of a transaction, told apart by onLine_. Callbacks may change the queue, so StartTurn and
 * PollTransaction compare turn_ and onLine_ again after calling out.
 */
#include "master/requestqueue.h"

#include <algorithm>

#include "platform/timers.h"
#include "serial/ccomm.h"

RequestQueue::RequestQueue(cComm &port, TimerSource &time, QObject *parent)
    : QObject(parent), port_(port), time_(time), lineTimer_(new Timer(time, this))
{
    lineTimer_->setObjectName("LineTimer");
    connect(lineTimer_, &Timer::timeout, this, &RequestQueue::LineTimer_Timer);
}

MasterLine RequestQueue::Line(int timeoutMs, int retries) const
{
    MasterLine line(port_);
    line.SetTimeoutMs(timeoutMs);
    line.SetRetries(retries);
    return line;
}

void RequestQueue::Put(OwnedRequest request)
{
    const auto same = [&](const Waiting &w) {
        const auto *owned = std::get_if<OwnedRequest>(&w);
        return owned && owned->key == request.key;
    };
    // A request whose key is on the line or waiting already is dropped, so repeated ones do not
    // pile up.
    if ((OwnedOnLine() && owned_.key == request.key) ||
        std::any_of(waiting_.cbegin(), waiting_.cend(), same))
        return;
    const auto firstTransactions = std::find_if(waiting_.begin(), waiting_.end(), [](auto &w) {
        return std::holds_alternative<Transactions>(w);
    });
    // Owned requests go ahead of waiting transactions but keep their own order: with A and
    // transactions T waiting, B makes it A, B, T. Without transactions this is the end of the
    // list.
    waiting_.insert(firstTransactions, std::move(request));
    SendNext();
}

void RequestQueue::Put(Transactions request)
{
    waiting_.append(std::move(request));
    SendNext();
}

void RequestQueue::PutSequence(const QObject *owner, QList<QByteArray> requests, SequenceDone done)
{
    if (requests.isEmpty()) {
        done({});
        return;
    }
    struct Sequence {
        QList<QByteArray> requests;
        QList<TransactionResult> results;
    };
    // Shared because both functions below work on the same lists and may run after this call has
    // returned.
    auto sequence = std::make_shared<Sequence>(Sequence{std::move(requests), {}});
    Put(Transactions{owner,
                     [sequence] { return sequence->requests.takeFirst(); },
                     [sequence, done](const TransactionResult &result) {
                         sequence->results << result;
                         // Stops at the first result that is not Ok: if the second of three
                         // requests fails, done gets two results. The empty array then ends the
                         // turn. Until that happens the line is still taken, so what done puts
                         // into the queue waits.
                         if (result.outcome != Outcome::Ok || sequence->requests.isEmpty()) {
                             done(sequence->results);
                             return QByteArray();
                         }
                         return sequence->requests.takeFirst();
                     },
                     {}});
}

void RequestQueue::SendNext()
{
    if (onLine_ != OnLine::Nothing) return;
    lineTimer_->stop();
    // Loops because an owned request that could not be sent leaves the line free at once for the
    // next entry.
    while (onLine_ == OnLine::Nothing && !waiting_.isEmpty() && port_.PortOpen()) {
        // What has come meanwhile is no answer; the next request waits for the gap after it.
        DropStray();
        if (!port_.PortOpen()) return;  // gone: what waited is dropped
        // A transaction waits for the guard itself.
        const auto *owned = std::get_if<OwnedRequest>(&waiting_.first());
        LineGuard &guard = port_.Guard();
        // The longer wait wins: with 40 ms and 5 ms left, the timer runs for 40 ms.
        const int wait = owned ? qMax(guard.LateAnswerMsLeft(owned->frame),
                                      guard.QuietMsLeft(InterFrameGapMs(port_.CharTimeMs())))
                               : 0;
        if (wait > 0) {
            lineTimer_->setSingleShot(true);
            // The entry stays in waiting_ and onLine_ stays Nothing, so the timeout leads back
            // here and the wait is worked out anew.
            lineTimer_->start(wait);
            return;
        }
        StartTurn(waiting_.takeFirst());
    }
}

void RequestQueue::StartTurn(Waiting next)
{
    // Tells this turn from a later one of the same kind, which onLine_ alone could not, if send
    // leads back into the queue.
    const quint64 turn = ++turn_;
    if (auto *owned = std::get_if<OwnedRequest>(&next)) {
        onLine_ = OnLine::Owned;
        owned_ = std::move(*owned);
        // The extended limit is kept in owned_ because End hands it to the guard as well.
        owned_.noAnswerMs += port_.Allowance().answerMs;
        const bool sent = owned_.send();
        if (turn != turn_ || onLine_ != OnLine::Owned) return;  // dropped meanwhile
        if (!sent) {
            onLine_ = OnLine::Nothing;  // a request not sent whole is answered by nothing
            return;
        }
        lineTimer_->setSingleShot(true);
        lineTimer_->start(owned_.noAnswerMs);
        return;
    }
    onLine_ = OnLine::Transactions;
    transactions_ = std::get<Transactions>(std::move(next));
    master_ = std::make_unique<MasterLine>(Line(0, 0));
    master_->SetSentHandler(transactions_.sent);
    master_->SetHearStationZero(transactions_.hearStationZero);
    master_->Start(transactions_.start());
    lineTimer_->setSingleShot(false);
    lineTimer_->start(PollIntervalMs);
    PollTransaction();
}

void RequestQueue::PollTransaction()
{
    const quint64 turn = turn_;
    // While Poll runs, FreeLine must not destroy the MasterLine it runs in. It moves that object
    // to freed_, which is cleared once Poll has returned.
    polling_ = true;
    const std::optional<TransactionResult> result = master_->Poll();
    polling_ = false;
    freed_.reset();
    if (turn != turn_ || onLine_ != OnLine::Transactions) return;  // dropped meanwhile
    if (!result) return;
    const QByteArray next = transactions_.answered(*result);
    if (turn != turn_ || onLine_ != OnLine::Transactions) return;  // withdrawn meanwhile
    // The turn keeps the line from one request to the next, so nothing waiting gets in between.
    if (!next.isEmpty()) {
        master_->Start(next);
        return;
    }
    FreeLine();
    SendNext();
}

void RequestQueue::LineTimer_Timer()
{
    switch (onLine_) {
        case OnLine::Nothing:
            SendNext();
            break;
        case OnLine::Owned:
            // Bytes on their way in are an answer whose reception is not complete yet.
            if (port_.DataLen() > 0) return;
            // Called while the request still holds the line: one put from here with the same key
            // is dropped, and others wait for End.
            owned_.noAnswer();
            End(false);
            break;
        case OnLine::Transactions:
            PollTransaction();
            break;
    }
}

bool RequestQueue::ReceptionEnded()
{
    if (OwnedOnLine()) {
        // With the timer stopped, the limit can no longer end this turn; the line stays taken
        // until End is called.
        lineTimer_->stop();
        return true;
    }
    // No request of an owner's is on the line: a late answer, or noise.
    DropStray();
    SendNext();
    return false;
}

void RequestQueue::End(bool answered)
{
    if (!OwnedOnLine()) return;
    // The guard has to hear of this before SendNext asks it how long to wait.
    port_.Guard().Ended(owned_.frame, answered, owned_.noAnswerMs);
    FreeLine();
    SendNext();
}

void RequestQueue::DropStray()
{
    if (onLine_ == OnLine::Transactions) return;  // the transaction's own
    const QByteArray stray = port_.TakeInput();
    if (!stray.isEmpty()) emit Dropped(stray);
}

void RequestQueue::FreeLine()
{
    onLine_ = OnLine::Nothing;
    if (polling_) freed_ = std::move(master_);
    master_.reset();
    lineTimer_->stop();
}

// Ends the turn under way as well, calls no handler and starts nothing new.
void RequestQueue::DropWaiting()
{
    waiting_.clear();
    FreeLine();
}

void RequestQueue::Withdraw(const QObject *owner)
{
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [owner](const Waiting &w) {
                                      const auto *t = std::get_if<Transactions>(&w);
                                      return t && t->owner == owner;
                                  }),
                   waiting_.end());
    // A transaction under way is cut off without another call of answered. If this happens inside
    // one of its callbacks, PollTransaction notices the change and returns.
    if (onLine_ != OnLine::Transactions || transactions_.owner != owner) return;
    FreeLine();
    SendNext();
}

TransactionResult RequestQueue::Transact(const QByteArray &request, int timeoutMs, int retries,
                                         std::function<bool()> stop, bool hearStationZero)
{
    // Works beside the queue on a MasterLine of its own, without looking at onLine_ or waiting for
    // a turn.
    MasterLine line = Line(timeoutMs, retries);
    line.SetStopRequested(std::move(stop));
    line.SetHearStationZero(hearStationZero);
    return line.Transact(request);
}

int RequestQueue::TimeoutMs(const QByteArray &request, int timeoutMs) const
{
    return Line(timeoutMs, 0).TimeoutMs(request);
}
