#pragma once
// The monitor window's sampling: CH1 and CH2, and the module temperature when asked, read at an
// interval with the master transaction on the line the main window's port object has open. The
// line is borrowed between the window's own requests, so that never two are on it at once.

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

#include "app/monitorhistory.h"
#include "master/transaction.h"

class Timer;
class TimerSource;
class cComm;

// What a frame of the monitor's is: a request, an answer, or what the line's guard dropped.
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
    // What the sampler needs of the line's owner: borrow is false while the owner's own request
    // is on the line or the port is closed; giveBack ends a borrow.
    struct Line {
        std::function<bool()> borrow;
        std::function<void()> giveBack;
    };
    // While a sample is due or on the line, the transaction is looked at this often.
    static constexpr int PollIntervalMs = 2;

    MonitorSampler(cComm &port, Line line, TimerSource &time, QObject *parent = nullptr);
    ~MonitorSampler() override;

    void SetStation(int station) { station_ = station; }
    int Station() const { return station_; }
    void SetIntervalMs(int ms);
    void SetModuleTemperature(bool on) { moduleTemperature_ = on; }

    // Start takes a sample at once and then one per interval, and reads the module's ID after
    // the first sample answered in full; Stop ends a sample on the line.
    void Start();
    void Stop();
    bool Running() const { return running_; }

public slots:
    // The interval's tick: a sample is due.
    void Tick();
    // The poll tick: a due sample borrows the line, one on the line reads what has come.
    void Poll();

signals:
    void Sampled(const MonitorReading &reading);
    void Frame(const QByteArray &frame, FrameKind kind);
    // The device went away under a sample; sampling has stopped.
    void PortLost();
    // A sample was due while the one before was still on the line; said once per Start.
    void BehindInterval();
    // The module's ID, read once per Start.
    void ModuleIdRead(quint16 id);

private:
    void StartRequest();
    void TakeAnswer(const TransactionResult &result);
    QByteArray RequestFrame() const;

    cComm &port_;
    Line line_;
    TimerSource &time_;
    Timer *intervalTimer_;
    Timer *pollTimer_;
    std::unique_ptr<MasterLine> master_;
    int station_ = 1;
    bool moduleTemperature_ = false;
    bool running_ = false;
    bool due_ = false;
    bool onLine_ = false;
    bool toldBehind_ = false;
    bool idWanted_ = false;
    enum Step { Channels, ModuleTemp, ModuleId } step_ = Channels;
    MonitorReading reading_;
};
