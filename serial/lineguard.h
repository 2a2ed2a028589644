#pragma once
// When the line may carry the next request. The port object keeps one for its line, and the
// window, the monitor and kt84v-ctl all go by it:
// - A request that got no fitting answer may still be answered, late. That frame can only be
//   taken for the answer to a request it could fit: one of the same function to the same station
//   or to station 0 (which takes any station's answer), or, after a request to station 0, one of
//   that function to any station. A late exception is five bytes whatever was asked, so another
//   register or count fits it all the same; the very same request is rightly answered by it.
// - Only such a request waits until that late answer's time is over: a fixed deadline, a time-out
//   after the request's own, which no byte puts off.
// - Every request goes once the line has been quiet for the inter-frame gap since the last byte
//   heard.
// What is still due when the port closes is left for its next user (platform/lateanswers.h).

#include <QByteArray>
#include <QList>

#include "platform/lateanswers.h"
#include "platform/tickclock.h"

// The silence that ends a frame: 3.5 characters of charMs, at least 2 ms.
int InterFrameGapMs(double charMs);

// True when next must wait for a late answer to unanswered, which it could take for its own.
bool LateAnswerCouldMislead(const QByteArray &unanswered, const QByteArray &next);

class LineGuard
{
public:
    explicit LineGuard(TickClock &clock) : clock_(clock) {}

    // The request goes out now, with timeoutMs for its answer: until it has ended, its answer may
    // come until a time-out after its own.
    void Sent(const QByteArray &request, int timeoutMs);
    // It has ended. Answered, the oldest answer due to it is in: a repeat may have been answered
    // by the late answer to an attempt before it, and then its own is still due, until a
    // time-out after its own. Otherwise its answer may still come for timeoutMs from now.
    void Ended(const QByteArray &request, bool answered, int timeoutMs);
    // Bytes came now.
    void Heard();

    // Until the late answers that could mislead next are over; 0 when none could.
    int LateAnswerMsLeft(const QByteArray &next);
    // Until the line has been quiet for gapMs since the last byte heard.
    int QuietMsLeft(int gapMs);

    // The late answers still due: for the port's next user.
    QList<DueAnswer> Due();
    // Nothing heard and nothing due but what due says: for a port just opened.
    void Reset(const QList<DueAnswer> &due);

private:
    struct Entry {
        QByteArray request;
        quint32 until;  // its answer can no longer come from then on
        int timeoutMs;
        bool onLine;  // sent and not ended
    };
    // Forgets the entries whose time is over.
    void Prune();
    int MsUntil(quint32 until);

    TickClock &clock_;
    QList<Entry> entries_;
    bool heard_ = false;
    quint32 lastHeard_ = 0;
};
