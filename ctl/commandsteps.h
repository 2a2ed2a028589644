#pragma once
// What several of kt84v-ctl's commands do alike: results on stdout and problems on stderr, the
// session opened with the common options, registers read by name, and samples on a steady grid.

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QString>

#include "ctl/commands.h"
#include "device/records.h"
#include "device/registermap.h"

// Results on stdout, flushed at once so that a script reading a pipe has each as it comes; false
// when they could not be written (said on stderr once).
bool Print(const QString &text);
void PrintJson(const QJsonDocument &document);
// "cannot write FILE: " and this.
QString OutputErrorText(const OutputError &error);

// The message on stderr, and ExitUsage.
int Usage(const QString &message);
// "COMMAND: cannot write PATH: why" on stderr, and ExitOutput.
int CannotWrite(const QString &command, const QString &path, const OutputError &error);

// The registers' names, blank-separated; those of them that block reads.
QString Names(const QList<const ModuleRegister *> &registers);
QList<const ModuleRegister *> InBlock(const QList<const ModuleRegister *> &registers,
                                      const ReadBlock &block);

// Opens the session with the options' line, time-out and retries; the exit status, the reason
// said.
int OpenSession(Session &session, const CtlOptions &options);
// "station 1 on COM3 (/dev/ttyUSB0) at 9600 baud, 1 stop bit, parity none".
QString Where(const Session &session, int station);

// Reads the registers into values (register -> value); the exit status, the reason said. A stop
// request ends the reads between two blocks, unless they are the last step of a command that has
// been stopped already.
enum class OnStop { Interrupt, Finish };
int ReadValues(Session &session, int station, const QList<const ModuleRegister *> &registers,
               QMap<quint16, quint16> &values, OnStop onStop = OnStop::Interrupt);

// Samples on a steady grid of intervalMs from its start (0: each as soon as the one before has
// ended); a slot that a sample ran past is left out, and that is said once.
class SampleGrid
{
public:
    SampleGrid(const QString &command, int intervalMs);
    // Until the next slot, or a stop request.
    void WaitForNext();

private:
    QString command_;
    int intervalMs_;
    QElapsedTimer clock_;
    qint64 slot_ = 0;
    bool toldTooSlow_ = false;
};
