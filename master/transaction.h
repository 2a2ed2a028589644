#pragma once
// One request and its answer, as fast as the line allows: the request goes out and the
// transaction ends the moment a whole answer is in. The answer's length follows from the
// request (5 + 2N bytes for a read of N registers, 8 for the echo of a write, 5 for an
// exception), so no silence is waited for. This is the fast path beside the window's own, which
// ends a reception on the port object's silence rule.

#include <QByteArray>
#include <optional>

#include "serial/sio.h"
#include "serial/tickclock.h"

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

// The master's end of an open port of a serial library.
class MasterLine
{
public:
    // charMs: one character's time at the port's line settings (cComm::CharTimeMs).
    MasterLine(SioLibrary &sio, int port, TickClock &clock, double charMs);

    // 0 (the default) takes DefaultTimeoutMs for each request.
    void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
    // Requests sent again after an attempt that got no fitting answer; not after an exception.
    void SetRetries(int retries) { retries_ = retries; }
    int TimeoutMs(const QByteArray &request) const;

    // Sends request (a whole frame, CRC included) once input that came before it is dropped, and
    // waits for its answer. Blocks at most (retries + 1) time-outs.
    TransactionResult Transact(const QByteArray &request);

    // The same without blocking, for an event loop: Start sends the request, and Poll, called
    // every few ms, reads what has come and gives the result once the transaction has ended.
    void Start(const QByteArray &request);
    std::optional<TransactionResult> Poll();
    // Until the time-out of the attempt on the line.
    int MsLeft();
    // False when the latest attempt's request did not go out whole.
    bool Sent() const { return !notSent_; }

private:
    void SendAttempt();

    SioLibrary &sio_;
    int port_;
    TickClock &clock_;
    double charMs_;
    int timeoutMs_ = 0;
    int retries_ = 0;
    QByteArray request_;
    QByteArray received_;
    quint32 sent_ = 0;
    int attempt_ = 0;
    bool notSent_ = false;
};
