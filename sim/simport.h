#pragma once
// SimModuleCores sharing one line on a pseudo-terminal, as modules share an RS-485 bus. The tool
// opens the slave side as it would a serial device; the modules read and answer on the master
// side. Runs in the thread it lives in.

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <vector>

#include "sim/simline.h"

class QSocketNotifier;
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

    // The modules' answering: its requests heard and bursts sent are taken under the lock.
    SimResponder &Responder() { return *responder_; }

private:
    void OnReadable();
    bool LineMatches(const SimModuleCore &module) const;

    std::vector<SimModuleCore> &modules_;
    QMutex &lock_;
    int master_ = -1;
    int slave_ = -1;
    QString devicePath_;
    QSocketNotifier *notifier_ = nullptr;
    SimResponder *responder_;
};
