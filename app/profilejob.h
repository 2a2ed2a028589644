#pragma once
// "保存配置..." and "载入配置...": the module's settings to and from a file, as kt84v-ctl's
// `read all --json` and `write --from` keep them (device/profile.h), through the port's queue.
// A job lives as the queue's child until it is done, so that it goes with the port.

#include <QList>
#include <QObject>
#include <functional>

#include "device/profile.h"
#include "master/requestqueue.h"

class QWidget;
class cComm;

// The line the port is open on.
LineSettings OpenLine(const cComm &port);

class ProfileJob : public QObject
{
    Q_OBJECT
public:
    using Log = std::function<void(const QString &)>;

    // Reads every register at station and writes them to a file the user picks.
    static void Save(QWidget *window, RequestQueue &queue, int station, Log log);
    // Writes the settings of a file the user picks to station, each read back before the next,
    // one line in the log for each and a summary. With lineSettings the file's address, rate,
    // stop bits and parity too, last: the address read back at the new one; of the rest only one
    // may change the open line, written last, its echo its only check.
    static void Load(QWidget *window, RequestQueue &queue, const cComm &port, int station,
                     bool lineSettings, Log log);

    // The settings of a profile the user picks (AssignFromFile); its path, or empty when none was
    // picked or it cannot be read, which is said.
    static QString AskProfile(QWidget *window, const QString &caption, bool lineSettings,
                              QList<Assignment> &todo, QStringList &skipped);
    // Why todo cannot be written on port's line: more than one line setting it does not hold
    // (the module would be lost on the way); empty when it can.
    static QString LineChangeRefusal(const cComm &port, const QList<Assignment> &todo);

private:
    struct Step {
        Assignment setting;
        int station;  // written at
        int readAt;   // read back at; -1: the line changes with it
    };

    ProfileJob(QWidget *window, RequestQueue &queue, Log log);
    void Run();  // the next step, or the summary
    void Ended(const Step &step, const QList<TransactionResult> &results);
    void Finish(const QString &summary);

    QWidget *window_;
    RequestQueue &queue_;
    Log log_;
    QList<Step> steps_;
    int done_ = 0;
};
