#pragma once
// SimModuleCores sharing one line on a pseudo-terminal, as modules share an RS-485 bus. The tool
// opens the slave side as it would a serial device; the modules read and answer on the master
// side. Runs in the thread it lives in.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <vector>

#include "sim/simline.h"

class QSocketNotifier;
class QTimer;
class SimModuleCore;

class SimPort : public QObject
{
    Q_OBJECT
public:
    // The modules are shared with other threads; every use of them holds lock. The first one's
    // line settings are the line's until the tool sets its own.
    SimPort(std::vector<SimModuleCore> &modules, QMutex &lock);
    ~SimPort() override;

    // Opens a new pseudo-terminal and serves it; the device path is the slave's.
    bool Open(QString *error);
    // Closes both sides: to the tool the device has vanished.
    void Close();
    QString DevicePath() const { return devicePath_; }

    // Every request frame heard and every burst sent so far (taken under the lock).
    QList<QByteArray> requests;
    QList<QByteArray> sent;

private:
    void OnReadable();
    void OnRequestEnd();
    void StartAnswer();
    void OnPaceTick();
    bool LineMatches(const SimModuleCore &module) const;

    std::vector<SimModuleCore> &modules_;
    QMutex &lock_;
    int master_ = -1;
    int slave_ = -1;
    QString devicePath_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *silence_ = nullptr;
    QTimer *turnaround_ = nullptr;
    QTimer *pace_ = nullptr;
    QByteArray request_;
    SimBurst answer_;
    int written_ = 0;
    QElapsedTimer paceClock_;
};
