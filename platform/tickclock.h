#pragma once
// The system's 32-bit millisecond tick counter. It wraps after about 49.7 days, so elapsed time
// is always taken as the unsigned difference of two readings.

#include <QtGlobal>

class TickClock
{
public:
    virtual ~TickClock() = default;
    virtual quint32 Now() = 0;
};

class SystemTickClock : public TickClock
{
public:
    quint32 Now() override;
};

inline quint32 TicksElapsed(quint32 since, quint32 now)
{
    return now - since;
}
