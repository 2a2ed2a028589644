#include "serial/lineguard.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinGapMs = 2;      // 3.5 characters at 19200 and above, rounded up
constexpr int kMostEntries = 16;  // a line waits on few requests at a time; never a growing list

quint8 At(const QByteArray &frame, int i)
{
    return quint8(frame.at(i));
}

}  // namespace

int InterFrameGapMs(double charMs)
{
    return qMax(kMinGapMs, int(std::ceil(3.5 * charMs)));
}

bool LateAnswerCouldMislead(const QByteArray &unanswered, const QByteArray &next)
{
    if (unanswered.size() < 2 || next.size() < 2 || unanswered == next) return false;
    if (At(next, 1) != At(unanswered, 1)) return false;
    // Station 0 is answered by a module with its own address, and takes whichever comes.
    const quint8 asked = At(unanswered, 0);
    return asked == 0 || At(next, 0) == asked || At(next, 0) == 0;
}

void LineGuard::Sent(const QByteArray &request, int timeoutMs)
{
    Prune();
    if (entries_.size() >= kMostEntries) entries_.removeFirst();
    entries_.append({request, clock_.Now() + quint32(2 * timeoutMs), timeoutMs, true});
}

void LineGuard::Ended(const QByteArray &request, bool answered, int timeoutMs)
{
    Prune();
    const quint32 lateUntil = clock_.Now() + quint32(timeoutMs);
    int onLine = -1;
    for (int i = int(entries_.size()) - 1; i >= 0 && onLine < 0; --i) {
        if (entries_.at(i).onLine && entries_.at(i).request == request) onLine = i;
    }
    if (onLine < 0) {
        // Sent by an owner without a word here (the window's requests).
        if (entries_.size() >= kMostEntries) entries_.removeFirst();
        entries_.append({request, lateUntil, timeoutMs, true});
        onLine = int(entries_.size()) - 1;
    }
    Entry &own = entries_[onLine];
    own.onLine = false;
    if (!answered) {
        own.until = lateUntil;
        return;
    }
    // The oldest answer due to it is in; if that was an earlier attempt's, this one's answer
    // may still come as long as it could since it went out.
    const auto oldest = std::find_if(entries_.begin(), entries_.end(),
                                     [&](const Entry &e) { return e.request == request; });
    entries_.erase(oldest);
}

void LineGuard::Heard()
{
    heard_ = true;
    lastHeard_ = clock_.Now();
}

int LineGuard::MsUntil(quint32 until)
{
    // Wrap-around safe: a deadline behind now is a negative difference.
    return qMax(0, qint32(until - clock_.Now()));
}

void LineGuard::Prune()
{
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [this](const Entry &e) { return MsUntil(e.until) == 0; }),
                   entries_.end());
}

int LineGuard::LateAnswerMsLeft(const QByteArray &next)
{
    Prune();
    int left = 0;
    for (const Entry &e : entries_) {
        if (!e.onLine && LateAnswerCouldMislead(e.request, next))
            left = qMax(left, MsUntil(e.until));
    }
    return left;
}

int LineGuard::QuietMsLeft(int gapMs)
{
    if (!heard_) return 0;
    const qint64 quiet = qint64(TicksElapsed(lastHeard_, clock_.Now()));
    return int(qMax<qint64>(0, gapMs - quiet));
}

QList<DueAnswer> LineGuard::Due()
{
    Prune();
    QList<DueAnswer> due;
    for (const Entry &e : entries_) due.append({e.request, MsUntil(e.until), e.timeoutMs});
    return due;
}

void LineGuard::Reset(const QList<DueAnswer> &due)
{
    entries_.clear();
    heard_ = false;
    for (const DueAnswer &d : due) {
        if (entries_.size() >= kMostEntries) break;
        entries_.append({d.request, clock_.Now() + quint32(d.msLeft), d.timeoutMs, false});
    }
    Prune();
}
