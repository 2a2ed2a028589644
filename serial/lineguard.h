#pragma once
// When a line may carry the next request. A request that got no fitting answer may still be
// answered, late; taken for the answer to the request after it, that late frame would show a
// wrong value. So after such a request the line is not used again until it has been quiet for a
// guard time (at least that request's own time-out), and what comes meanwhile is dropped. An
// open, and bytes nobody asked for, hold it for a short guard. The port object keeps one for its
// line, and the window, the monitor and kt84v-ctl all go by it.

#include "platform/tickclock.h"

// How long a line that keeps talking is waited for, for a guard of quietMs: then it is used all
// the same, so that no request waits forever.
int WaitLimitMs(int quietMs);
// The short guard: the end of a frame (3.5 characters) and an adapter's latency.
int ShortGuardMs(double charMs);

class LineGuard
{
public:
    explicit LineGuard(TickClock &clock) : clock_(clock) {}

    // The line must be quiet for ms before the next request: from now, and again from each byte
    // heard meanwhile. A guard already held keeps the longer time.
    void Hold(int ms);
    // Bytes came while no request was on the line: a guard held starts again, and without one
    // the short guard (charMs: the line's character time) is held.
    void HeardUnasked(double charMs);
    // Bytes came that may be an answer: a guard held starts again.
    void Heard();
    // Until the line may be used; 0 once it may.
    int MsLeft();
    bool Held() const { return held_; }

private:
    TickClock &clock_;
    bool held_ = false;
    int quietMs_ = 0;
    quint32 since_ = 0;   // the hold, or the latest byte heard since
    quint32 heldAt_ = 0;  // when the hold began
};
