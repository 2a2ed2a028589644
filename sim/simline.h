#pragma once
// How modules that share a line hear a request and time their answer: one rule for the server
// on a pseudo-terminal (SimPort) and for the tests' module in virtual time.

#include <QByteArray>
#include <functional>
#include <vector>

class SimModuleCore;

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
