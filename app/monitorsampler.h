#pragma once
// The monitor window's sampling: CH1 and CH2, and the module temperature when asked, read at an
// interval with the master transaction on the line the main window's port object has open. Each
// sample takes its turn in the line's request queue, behind the window's own requests.

#include <QList>
#include <QObject>

#include "device/monitorhistory.h"
#include "master/requestqueue.h"

class Timer;
class TimerSource;

// What a frame of the monitor's is: a request, an answer, or what came and answered none.
enum class FrameKind { Sent, Received, Dropped };

// A sample as it was read.
struct MonitorReading {
    MonitorSample sample;
    QList<TransactionResult> failures;  // the requests that got no fitting answer
};

class MonitorSampler : public QObject
{
    Q_OBJECT
public:
    MonitorSampler(RequestQueue &queue, TimerSource &time, QObject *parent = nullptr);
    ~MonitorSampler() override;

    void SetStation(int station) { station_ = station; }
    int Station() const { return station_; }
    void SetIntervalMs(int ms);
    void SetModuleTemperature(bool on) { moduleTemperature_ = on; }

    // Start takes a sample at once and then one per interval, and reads the module's ID after
    // the first sample answered in full; Stop ends a sample waiting or on the line.
    void Start();
    void Stop();
    bool Running() const { return running_; }

public slots:
    // The interval's tick: a sample is due, and waits its turn in the queue.
    void Tick();

signals:
    void Sampled(const MonitorReading &reading);
    void Frame(const QByteArray &frame, FrameKind kind);
    // A sample was due while the one before was still on the line; said once per Start.
    void BehindInterval();
    // The module's ID, read once per Start.
    void ModuleIdRead(quint16 id);

private:
    // The sample's turn has come: its first request.
    QByteArray StartSample();
    // The request that follows in the same sample, or none once the sample is complete.
    QByteArray TakeAnswer(const TransactionResult &result);
    QByteArray RequestFrame() const;
    // The read of the Channels or the ModuleTemp step.
    const MonitorRead &StepRead() const;

    TimerSource &time_;
    RequestQueue &queue_;
    Timer *intervalTimer_;
    int station_ = 1;
    bool moduleTemperature_ = false;
    bool running_ = false;
    bool due_ = false;  // waiting in the queue
    bool onLine_ = false;
    bool toldBehind_ = false;
    bool idWanted_ = false;
    enum Step { Channels, ModuleTemp, ModuleId } step_ = Channels;
    MonitorReading reading_;
};
