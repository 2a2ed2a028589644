#pragma once
// One line of the plant: its port, with its own request queue, in a thread of its own, so that
// lines never wait on each other while the requests on one go one at a time.
// - Its stations are sampled in turn (serve/schedule.h): CH1 and CH2 in one read, the module's
//   temperature in another. At first contact, and again after a station was away, the whole
//   module is read first: its ID and settings, said in the log.
// - A port that cannot be opened, or goes away, is reopened on the schedule's back-off; its
//   stations are down meanwhile.
// - Every request's outcome and duration, and each station's readings, go to PlantReadings; each
//   sample, contact and loss also to the events, in the line's thread.
// - Writes asked for from another thread go between two samples, each read back.
// - Stop ends the wait of the request on the line, or of the open, within 50 ms, and the thread
//   closes the port.

#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "device/profile.h"
#include "serve/readings.h"
#include "serve/serveconfig.h"
#include "serve/stationevents.h"

class QThread;

// How a write went: what was written and read back, or why it stopped (the rest not written).
struct WriteOutcome {
    QMap<quint16, quint16> written;  // register -> value
    QString error;                   // empty: all written
};

class LinePoller
{
public:
    static constexpr size_t MaxWritesWaiting = 16;

    // line is readings' line at index; intervalMs between two samples of a station.
    LinePoller(const LineConfig &line, int index, qint64 intervalMs, PlantReadings &readings,
               const StationEvents &events = {});
    ~LinePoller();  // stops and waits for the thread

    void Start();
    // Asks the thread to end; Wait returns once it has, its port closed.
    void Stop();
    void Wait();

    // Writes todo (no line settings) to the station at index, in turn, each read back; done is
    // called in the line's thread, or at once with the reason when MaxWritesWaiting wait already.
    // From any thread.
    void Write(int station, const QList<Assignment> &todo,
               std::function<void(const WriteOutcome &)> done);

private:
    class Run;
    struct WriteJob {
        int station;
        QList<Assignment> todo;
        std::function<void(const WriteOutcome &)> done;
    };

    // Sleeps until stopped or ms have passed, or a write is asked for when forWrites; false when
    // stopped.
    bool Sleep(qint64 ms, bool forWrites = false);
    bool Stopped() const { return stop_.load(); }
    std::optional<WriteJob> NextWrite();

    const LineConfig line_;
    const int index_;
    const qint64 intervalMs_;
    PlantReadings &readings_;
    const StationEvents events_;
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> stop_{false};
    std::mutex sleepLock_;
    std::condition_variable wake_;
    std::deque<WriteJob> writes_;  // under sleepLock_
};
