#pragma once
// One request and its answer, as fast as the line allows, read through the port object, the
// line's one reader (serial/ccomm.h). This is the fast path beside the window's own, which ends a
// reception on the port object's silence rule.
// - The request goes out once the line's guard lets it (serial/lineguard.h), and the transaction
//   ends the moment its answer is in: a frame whose station, function (or its exception), length
//   and CRC fit the request. The length follows from the request (5 + 2N bytes for a read of N
//   registers, 8 for a write's echo of its register and value, 5 for an exception), so no
//   silence is waited for.
// - A whole frame that checks but does not fit (another station, function or length) is dropped
//   and the request waits on for its own answer; bytes that form no frame are skipped.
// - Its time-out holds the wait for a quiet line and the wait for the answer together. One that
//   saw only frames that do not fit ends as a bad answer, one that saw nothing as no answer.
// - Every module on the line answers station 0: a request to it may hear the line out
//   (SetHearStationZero), listening for a whole time-out more after its answer, so that a second
//   frame, fitting or not, or bytes that form none, turn it into a failure.

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

class cComm;

enum class Outcome {
    Ok,            // the answer the request asked for
    NoAnswer,      // nothing came before the time-out
    Damaged,       // an answer's shape and length, but its CRC does not check
    WrongStation,  // only a checked frame from a station other than the one asked
    Exception,     // the module refused the request: exceptionCode says why
    Malformed,     // only frames that do not fit the request, part of an answer, or a flood
    PortLost,      // the request did not go out whole, or the device went away
    Stopped,       // a stop request ended it before its answer came
    SecondAnswer,  // a whole frame came after the answer, heard out: more than one module answered
};

struct TransactionResult {
    Outcome outcome = Outcome::NoAnswer;
    // The frame judged: the answer (Ok, Exception), or the last that did not fit (WrongStation,
    // Malformed); else empty.
    QByteArray answer;
    quint8 exceptionCode = 0;
    int attempts = 0;  // requests sent
    // What came and answers no request of this one's, dropped piece by piece: what came before
    // it went out (a late answer, noise), frames that did not fit, bytes that formed no frame.
    // At most MaxAnswerBytes of it in all.
    QList<QByteArray> dropped;
};

// Room left for the module's turnaround and the adapter's latency in the default time-out.
constexpr int TurnaroundAllowanceMs = 100;
// Past this many bytes that form no frame, what comes is no answer of the module's but a line
// that floods.
constexpr int MaxAnswerBytes = 256;

// The length of the answer to a read (03) or write (06, 10) request frame; 0 for anything else.
int ExpectedAnswerBytes(const QByteArray &request);

// The default time-out: the request's and its answer's wire time at charMs per character, and
// TurnaroundAllowanceMs.
int DefaultTimeoutMs(const QByteArray &request, double charMs);

// Finds the answer to a request in the bytes that come, in whatever pieces they come.
class AnswerMatcher
{
public:
    explicit AnswerMatcher(const QByteArray &request);

    // Takes the bytes that came: the result once the answer or the module's refusal is in, or
    // once more has come that forms no frame than an answer could be (a flood); nothing while
    // the answer may still come.
    std::optional<TransactionResult> Take(const QByteArray &bytes);
    // What came, judged at the time-out.
    TransactionResult AtTimeout();
    // The pieces dropped since the last call.
    QList<QByteArray> TakeDropped();

private:
    // The length of a frame at the start of bytes whose CRC checks, the answer's own length
    // first; 0 when there is none (yet).
    int CheckedLength(const QByteArray &bytes) const;
    // True when bytes may start the answer asked for.
    bool LooksAsked(const QByteArray &bytes) const;
    // True when no frame could start the bytes but one already come and checked.
    bool Settled(const QByteArray &bytes) const;
    // A checked frame that does not fit, after the bytes skipped before it.
    void Drop(const QByteArray &frame);
    void Skip(int count);  // pending's first count bytes form no frame
    void FlushJunk();      // the bytes skipped in a row are dropped as one piece

    QByteArray request_;
    int expected_;
    QByteArray pending_;   // not a frame yet, nor known to form none
    QByteArray unframed_;  // skipped, at most MaxAnswerBytes of them
    int unframedCount_ = 0;
    QByteArray junk_;    // skipped since the last frame
    QByteArray misfit_;  // the last checked frame that did not fit
    QList<QByteArray> dropped_;
};

// A request and its answer on the port object's open line.
class MasterLine
{
public:
    // How often a blocking transaction looks for a stop request.
    static constexpr int StopCheckMs = 50;

    explicit MasterLine(cComm &port);

    // 0 (the default) takes DefaultTimeoutMs for each request, with the line's allowance (a
    // device server's LineAllowance).
    void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
    // Requests sent again after an attempt that got no fitting answer; not after an exception.
    void SetRetries(int retries) { retries_ = retries; }
    int TimeoutMs(const QByteArray &request) const;
    // Called with the request each time it has gone out whole.
    void SetSentHandler(std::function<void(const QByteArray &)> sent) { sent_ = std::move(sent); }
    // After a fitting answer, a request to station 0 listens on for a whole time-out: a frame
    // that checks ends it as SecondAnswer, bytes that form none as Damaged; silence keeps the
    // answer.
    void SetHearStationZero(bool hear) { hearStationZero_ = hear; }
    // Looked at by a blocking Transact while it waits: true ends it as Stopped.
    void SetStopRequested(std::function<bool()> stop) { stop_ = std::move(stop); }

    // Sends request (a whole frame, CRC included) once the guard lets it, and waits for its
    // answer: at most the guard, and a time-out for each attempt.
    TransactionResult Transact(const QByteArray &request);

    // The same without blocking, for an event loop: Start begins the transaction, and Poll,
    // called every few ms, reads what has come and gives the result once it has ended.
    void Start(const QByteArray &request);
    std::optional<TransactionResult> Poll();
    // Until the next step is due: the guard's end, the gap's, or the attempt's time-out.
    int MsLeft();
    // Ends it now, before its answer has come: Stopped.
    TransactionResult Stop();

private:
    enum class Phase { Guard, Gap, Answer };

    // Drops what came before the attempt went out; false once more has come than the line can
    // carry, and an answer's worth over that.
    bool DropInput();
    // False when the request did not go out whole.
    bool Send();
    int ElapsedMs() const;
    // The attempt on the line has ended with result: its end is told to the guard, and the
    // transaction ends unless a retry is due.
    std::optional<TransactionResult> Ended(TransactionResult result);
    // The transaction ends with result.
    TransactionResult Finish(TransactionResult result);
    // What a result of the matcher makes of the attempt: the answer heard out begins a time-out
    // more, with a matcher of its own, whose result judges it.
    std::optional<TransactionResult> HearOut(TransactionResult result);

    cComm &port_;
    int timeoutMs_ = 0;
    int retries_ = 0;
    std::function<void(const QByteArray &)> sent_;
    std::function<bool()> stop_;
    QByteArray request_;
    Phase phase_ = Phase::Guard;
    quint32 attemptStart_ =
        0;                   // when its wait for a quiet line began: its time-out counts from then
    int attempt_ = 0;        // requests sent
    int unasked_ = 0;        // bytes dropped before the attempt went out
    quint32 waitStart_ = 0;  // when the attempt began to wait to go out
    std::optional<AnswerMatcher> matcher_;
    QList<QByteArray> dropped_;
    bool hearStationZero_ = false;
    std::optional<TransactionResult> heard_;  // the answer being heard out
};
