#pragma once
// How modules that share a line hear a request and time their answer: one rule, and one
// responder that follows it, for the server on a pseudo-terminal (SimPort) and for the tests'
// module in virtual time.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <functional>
#include <vector>

#include "sim/simmodulecore.h"

class Timer;
class TimerSource;

// Time from the end of a request to the first byte of its answer.
constexpr int SimTurnaroundMs = 5;

// One character on the wire at the module's own line settings.
double SimCharTimeMs(const SimModuleCore &module);

// The silence that ends a request: 3.5 character times, long enough for the slowest module.
int RequestEndSilenceMs(const std::vector<SimModuleCore> &modules);

// A request heard so far, once more bytes have joined it: no request is longer than 256 bytes,
// so a longer run of bytes is noise, and only its tail can still be the start of one.
void KeepRequestTail(QByteArray &request);

// Whether the module hears a master at rate with one or two stop bits: bytes sent at another
// rate or format reach a real module garbled, and it stays silent. Parity is not compared, as
// it does not pass through a pseudo-terminal.
bool ModuleHears(const SimModuleCore &module, int rate, bool twoStopBits);

// What the line sends back for a request frame.
struct SimBurst {
    QByteArray bytes;   // empty: silence
    double charMs = 0;  // the pace of the whole burst
    int delayMs = 0;    // from the request's end to the burst's first byte
};

// Every module that hears the request (several for address 0) adds its answer, with any noise
// before it, to one burst, back to back. On a real bus they would collide and garble; here they
// stay readable. They all passed the line check, so the first one's character time paces the
// whole burst, and the latest one's extra delay holds for it.
SimBurst AnswerBurst(std::vector<SimModuleCore> &modules, const QByteArray &frame,
                     const std::function<bool(const SimModuleCore &)> &hears);

// The bytes of the burst that are out elapsedMs after its first started: each once its last
// bit would have crossed the wire.
int BytesOnWire(const SimBurst &burst, double elapsedMs);

// The modules' side of the line, step by step: the bytes heard make a request once the line
// falls silent after them, and its answer goes out after its delay, each byte at the line's
// pace. Its owner feeds it the master's bytes and says how the line reaches the modules.
class SimResponder : public QObject
{
public:
    struct Line {
        // Whether the module hears the master's line settings as they are now.
        std::function<bool(const SimModuleCore &)> hears;
        // Writes answer bytes to the master: how many went out.
        std::function<int(const QByteArray &)> write;
    };

    // The modules are shared with other threads: every use of them, and of requests and sent,
    // holds lock. The steps are timed on time.
    SimResponder(std::vector<SimModuleCore> &modules, QMutex &lock, TimerSource &time, Line line,
                 QObject *parent = nullptr);

    // Bytes from the master.
    void Hear(const QByteArray &bytes);
    // The line went: what was heard and what was being answered are dropped.
    void Reset();

    // Every request frame heard and every burst sent so far.
    QList<QByteArray> requests;
    QList<QByteArray> sent;

private:
    void OnRequestEnd();
    void StartAnswer();
    void OnPaceTick();

    std::vector<SimModuleCore> &modules_;
    QMutex &lock_;
    TimerSource &time_;
    Line line_;
    Timer *silence_;
    Timer *turnaround_;
    Timer *pace_;
    QByteArray request_;
    SimBurst answer_;
    int written_ = 0;
    quint32 answerStart_ = 0;
};

// The modules on one line and what passed on it, as the program serving them and the tests set
// and read them. Every use holds the lock that the line's responder shares.
class SimLineModules
{
public:
    // Puts another module on the line, after those there; its index is the number of modules
    // before it. There is always the first one, index 0.
    void AddModule(const SimModuleCore &module);

    // Runs f on the module at index while it is not answering.
    void Update(int index, const std::function<void(SimModuleCore &)> &f);
    SimModuleCore State(int index) const;
    // The same for the first module.
    void Update(const std::function<void(SimModuleCore &)> &f);
    SimModuleCore State() const;

    // The request frames heard, and the bursts sent (answers, with any noise), since the last
    // call.
    QList<QByteArray> TakeRequests();
    QList<QByteArray> TakeSent();

protected:
    // The responder that answers on the line; it must outlive every Take.
    void Serve(SimResponder &responder) { responder_ = &responder; }

    mutable QMutex lock_;
    std::vector<SimModuleCore> modules_ = std::vector<SimModuleCore>(1);

private:
    SimResponder *responder_ = nullptr;
};
