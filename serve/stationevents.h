#pragma once
// What a line's poller tells the outputs as it happens, called in the line's thread: each sample
// whole, a station's contact and its going down.

#include <QtGlobal>
#include <functional>

struct StationSample {
    int line = 0;       // the configuration's line at this index
    int station = 0;    // and its station at this index
    quint16 id = 0;     // the module's random ID
    qint64 timeMs = 0;  // when it was taken, ms since the epoch
    qint16 ch1 = 0;     // the registers: tenths of a degree, or SensorFault
    qint16 ch2 = 0;
    qint16 moduleTemp = 0;
};

struct StationEvents {
    std::function<void(const StationSample &)> sampled;
    std::function<void(int line, int station, quint16 id)> contacted;  // read whole, up
    std::function<void(int line, int station)> down;
};
