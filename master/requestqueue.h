#pragma once
// One line, one queue: every request on an open port waits here for its turn.
// - Only one is on the line at a time, and the next goes out once the line's guard lets it
//   (serial/lineguard.h).
// - How a reception ends stays its owner's: the window collects its answer by the port object's
//   silence rule and says when it has taken it; a transaction ends on its answer
//   (master/transaction.h).
// - What the port object collects while no request of an owner's is on the line is dropped and
//   told.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <variant>

#include "master/transaction.h"

class Timer;
class TimerSource;
class cComm;

class RequestQueue : public QObject
{
    Q_OBJECT
public:
    // While a transaction is on the line, it is looked at this often: it reads the line itself.
    static constexpr int PollIntervalMs = 2;

    // A request whose owner collects its answer. send writes frame, false when it did not go out
    // whole (then no answer is awaited). When nothing has come within noAnswerMs, and the port's
    // allowance for a device server's network, noAnswer is told and the request has ended.
    struct OwnedRequest {
        QString key;       // one put with the key of one waiting or on the line is that one
        QByteArray frame;  // what send writes, as the line's guard judges it
        std::function<bool()> send;
        int noAnswerMs = 0;
        std::function<void()> noAnswer;
    };
    // A turn of transactions on the line: start gives the first request once the turn has come,
    // and answered takes each result and gives the request the same turn sends next, or an empty
    // one to end the turn.
    struct Transactions {
        const QObject *owner = nullptr;  // withdraws them by Withdraw
        std::function<QByteArray()> start;
        std::function<QByteArray(const TransactionResult &)> answered;
        std::function<void(const QByteArray &)> sent;  // each request that went out whole
        bool hearStationZero = false;                  // MasterLine::SetHearStationZero
    };

    // Its timers run on time; port must outlive the queue.
    RequestQueue(cComm &port, TimerSource &time, QObject *parent = nullptr);

    // Owners' requests go before the transactions that wait, as clicks before samples.
    void Put(OwnedRequest request);
    void Put(Transactions request);
    // The requests one after the other in one turn, owned by owner; done gets their results, up
    // to the first that failed (none for no requests).
    using SequenceDone = std::function<void(const QList<TransactionResult> &)>;
    void PutSequence(const QObject *owner, QList<QByteArray> requests, SequenceDone done);

    // The owner's reception has ended: true when its request is on the line, whose no-answer
    // time stops; otherwise what came is dropped.
    bool ReceptionEnded();
    bool OwnedOnLine() const { return onLine_ == OnLine::Owned; }
    // The owner has taken its answer, answered false when it does not fit: then its answer may
    // still come for the request's no-answer time, and the line's guard knows it.
    void End(bool answered);
    // What the port object collected while no request of an owner's is on the line: never an
    // answer, so dropped and told.
    void DropStray();

    // The port closed or went away, or the search takes it: nothing waits any more, and the
    // request on the line is forgotten.
    void DropWaiting();
    // The owner's transactions neither wait nor stay on the line.
    void Withdraw(const QObject *owner);

    // For a program without an event loop, while nothing else is on the line: one transaction
    // at once, blocking (MasterLine::Transact), which stop ends. timeoutMs 0 takes the default.
    TransactionResult Transact(const QByteArray &request, int timeoutMs, int retries,
                               std::function<bool()> stop = {}, bool hearStationZero = false);
    int TimeoutMs(const QByteArray &request, int timeoutMs) const;

signals:
    void Dropped(const QByteArray &bytes);

private:
    enum class OnLine { Nothing, Owned, Transactions };
    using Waiting = std::variant<OwnedRequest, Transactions>;

    MasterLine Line(int timeoutMs, int retries) const;
    // The next waiting request goes out once the line is free and, for an owner's request, its
    // guard lets it; a transaction waits for the guard itself.
    void SendNext();
    void StartTurn(Waiting next);
    void PollTransaction();
    void LineTimer_Timer();
    void FreeLine();

    cComm &port_;
    TimerSource &time_;
    // The one wait of the line's state: the guard's before the next request, an owner's
    // request's no-answer time, or the polling of a transaction.
    Timer *lineTimer_;
    QList<Waiting> waiting_;
    OnLine onLine_ = OnLine::Nothing;
    OwnedRequest owned_;
    Transactions transactions_;
    std::unique_ptr<MasterLine> master_;  // the transaction's, on its turn
    // A transaction freed while it polls (the port went away under it) lives on until the poll
    // has returned.
    std::unique_ptr<MasterLine> freed_;
    bool polling_ = false;
    quint64 turn_ = 0;  // counts the turns, so that a handler's changes are seen after it
};
