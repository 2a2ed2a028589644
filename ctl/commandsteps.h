#pragma once
// What several of kt84v-ctl's commands do alike: problems on stderr, the session opened with the
// common options, registers read by name and written, and samples on a steady grid.

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>

#include "ctl/commands.h"
#include "ctl/output.h"
#include "device/profile.h"
#include "device/records.h"
#include "device/registermap.h"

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

// Writes todo one by one, each read back when verify, following the line a written line setting
// makes (station, lineChanged); what was written goes into written. The exit status, the reason
// said.
int WriteAll(Session &session, const QList<Assignment> &todo, bool verify, int &station,
             bool &lineChanged, QMap<quint16, quint16> &written);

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
