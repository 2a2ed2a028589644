#include "serial/lineguard.h"

#include <QtGlobal>
#include <cmath>

namespace {

constexpr int kWaitLimitGuards = 10;
constexpr int kAdapterLatencyMs = 20;  // a USB adapter may hold bytes back this long

}  // namespace

int WaitLimitMs(int quietMs)
{
    return kWaitLimitGuards * quietMs;
}

int ShortGuardMs(double charMs)
{
    return int(std::ceil(3.5 * charMs)) + kAdapterLatencyMs;
}

void LineGuard::Hold(int ms)
{
    const quint32 now = clock_.Now();
    if (!held_) {
        held_ = true;
        heldAt_ = now;
        quietMs_ = ms;
    }
    quietMs_ = qMax(quietMs_, ms);
    since_ = now;
}

void LineGuard::HeardUnasked(double charMs)
{
    Hold(ShortGuardMs(charMs));
}

void LineGuard::Heard()
{
    if (held_) since_ = clock_.Now();
}

int LineGuard::MsLeft()
{
    if (!held_) return 0;
    const quint32 now = clock_.Now();
    const qint64 quiet = qint64(quietMs_) - TicksElapsed(since_, now);
    const qint64 limit = qint64(WaitLimitMs(quietMs_)) - TicksElapsed(heldAt_, now);
    const qint64 left = qMin(quiet, limit);
    if (left > 0) return int(left);
    held_ = false;
    return 0;
}
