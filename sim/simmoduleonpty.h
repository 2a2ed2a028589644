#pragma once
// The simulated module on a pseudo-terminal: a SimModuleCore served from a thread of its own, so
// that its timing does not depend on what the tool's thread is doing. More modules can share the
// line, as on an RS-485 bus. Used by the tests and by kt84v-sim.

#include <QString>
#include <QThread>

#include "sim/simline.h"
#include "sim/simmodulecore.h"

class SimPort;

class SimModuleOnPty : public SimLineModules
{
public:
    SimModuleOnPty();
    ~SimModuleOnPty();

    // Opens a new pseudo-terminal and starts answering on it. Settings made with Update before
    // Start are the module's power-on settings.
    bool Start(QString *error = nullptr);
    // Closes the module's side; a tool that has the device open loses it.
    void Stop();
    // The device node the tool opens, for example /dev/pts/3; empty when stopped.
    QString DevicePath() const;

    // Places a symlink at path that points to the device, replacing an earlier symlink there
    // but never another kind of file. Stop removes it and a later Start places it again.
    bool PlaceLink(const QString &path, QString *error = nullptr);

private:
    void RemoveLink();

    QThread thread_;
    SimPort *port_ = nullptr;  // lives in thread_
    QString devicePath_;
    QString linkPath_;    // placed again by a Start after Stop
    QString linkTarget_;  // the device it pointed to when placed
};
