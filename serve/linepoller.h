#pragma once
// One line of the plant: its port, with its own request queue, in a thread of its own, so that
// lines never wait on each other while the requests on one go one at a time.
// - Its stations are sampled in turn (serve/schedule.h): CH1 and CH2 in one read, the module's
//   temperature in another. At first contact, and again after a station was away, the whole
//   module is read first: its ID and settings, said in the log.
// - A port that cannot be opened, or goes away, is reopened on the schedule's back-off; its
//   stations are down meanwhile.
// - Every request's outcome and duration, and each station's readings, go to PlantReadings.
// - Stop ends the wait of the request on the line, or of the open, within 50 ms, and the thread
//   closes the port.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "serve/readings.h"
#include "serve/serveconfig.h"

class QThread;

class LinePoller
{
public:
    // line is readings' line at index; intervalMs between two samples of a station.
    LinePoller(const LineConfig &line, int index, qint64 intervalMs, PlantReadings &readings);
    ~LinePoller();  // stops and waits for the thread

    void Start();
    // Asks the thread to end; Wait returns once it has, its port closed.
    void Stop();
    void Wait();

private:
    class Run;

    // Sleeps until stopped or ms have passed; false when stopped.
    bool Sleep(qint64 ms);
    bool Stopped() const { return stop_.load(); }

    const LineConfig line_;
    const int index_;
    const qint64 intervalMs_;
    PlantReadings &readings_;
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> stop_{false};
    std::mutex sleepLock_;
    std::condition_variable wake_;
};
