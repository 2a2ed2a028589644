#pragma once
// One request and its answer, as fast as the line allows: the request goes out and the
// transaction ends the moment a whole answer is in. The answer's length follows from the
// request (5 + 2N bytes for a read of N registers, 8 for the echo of a write, 5 for an
// exception), so no silence is waited for. This is the fast path beside the window's own, which
// ends a reception on the port object's silence rule.

#include <QByteArray>
#include <functional>
#include <optional>

#include "platform/tickclock.h"
#include "serial/lineguard.h"
#include "serial/sio.h"

enum class Outcome {
    Ok,            // the answer the request asked for
    NoAnswer,      // nothing came before the time-out
    Damaged,       // as many bytes as an answer has, but no frame whose CRC checks
    WrongStation,  // a checked frame from a station other than the one asked
    Exception,     // the module refused the request: exceptionCode says why
    Malformed,     // a checked frame that does not fit the request, or a part of an answer
    PortLost,      // the request did not go out whole, or the device went away
};

struct TransactionResult {
    Outcome outcome = Outcome::NoAnswer;
    QByteArray answer;  // the frame judged (Ok, WrongStation, Exception, Malformed), else empty
    quint8 exceptionCode = 0;
    int attempts = 0;  // requests sent
    // What came while the line was waited on to fall quiet (before the request and between its
    // attempts), dropped: a late answer, or noise. At most MaxAnswerBytes of it.
    QByteArray dropped;
};

// Room left for the module's turnaround and the adapter's latency in the default time-out.
constexpr int TurnaroundAllowanceMs = 100;
// Past this many bytes, what comes is no answer of the module's but a line that floods.
constexpr int MaxAnswerBytes = 256;

// The length of the answer to a read (03) or write (06, 10) request frame; 0 for anything else.
int ExpectedAnswerBytes(const QByteArray &request);

// The default time-out, counted from the end of the write: the request's and its answer's wire
// time at charMs per character, and TurnaroundAllowanceMs.
int DefaultTimeoutMs(const QByteArray &request, double charMs);

// What the bytes received so far make of the answer to request; nothing while more bytes could
// still complete it. Only an exception ends an answer at five bytes; an answer of the expected
// length whose CRC checks is the answer, whatever its data. A checked frame may follow bytes that
// were not (a glitch as the line turns round), so every offset is tried.
std::optional<TransactionResult> JudgeAnswer(const QByteArray &request, const QByteArray &received);

// What came, judged at the time-out: nothing, too little, or enough that does not check.
TransactionResult JudgeAtTimeout(const QByteArray &request, const QByteArray &received);

// The master's end of an open port of a serial library. Each attempt goes out once the line's
// guard lets it (see serial/lineguard.h), and an attempt that gets no fitting answer holds the
// guard for its time-out.
class MasterLine
{
public:
    // charMs: one character's time at the port's line settings (cComm::CharTimeMs); guard: the
    // line's (cComm::Guard).
    MasterLine(SioLibrary &sio, int port, TickClock &clock, double charMs, LineGuard &guard);

    // 0 (the default) takes DefaultTimeoutMs for each request, with the line's allowance.
    void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
    // What the line needs on top of DefaultTimeoutMs (a device server's LineAllowance).
    void SetAllowanceMs(int ms) { allowanceMs_ = ms; }
    // Requests sent again after an attempt that got no fitting answer; not after an exception.
    void SetRetries(int retries) { retries_ = retries; }
    int TimeoutMs(const QByteArray &request) const;
    // Called with the request each time it has gone out whole.
    void SetSentHandler(std::function<void(const QByteArray &)> sent) { sent_ = std::move(sent); }

    // Sends request (a whole frame, CRC included) once the line is quiet, and waits for its
    // answer. Blocks at most (retries + 1) time-outs, and the guard before each attempt.
    TransactionResult Transact(const QByteArray &request);

    // The same without blocking, for an event loop: Start begins the transaction, and Poll,
    // called every few ms, reads what has come and gives the result once it has ended.
    void Start(const QByteArray &request);
    std::optional<TransactionResult> Poll();
    // Until the guard lets the next attempt go, or until the time-out of the attempt on the line.
    int MsLeft();

    // Blocks while the guard holds the line, dropping what comes: before the port is let go, so
    // that a late answer does not reach the next program on the line. What it dropped.
    QByteArray Settle();

private:
    bool DropInput();
    void SendAttempt();

    SioLibrary &sio_;
    int port_;
    TickClock &clock_;
    double charMs_;
    LineGuard &guard_;
    int timeoutMs_ = 0;
    int allowanceMs_ = 0;
    int retries_ = 0;
    std::function<void(const QByteArray &)> sent_;
    QByteArray request_;
    QByteArray received_;
    QByteArray dropped_;
    quint32 sentAt_ = 0;
    int attempt_ = 0;        // requests sent
    bool quieting_ = false;  // the next attempt waits for the guard
    bool notSent_ = false;
};
