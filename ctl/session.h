#pragma once
// kt84v-ctl's line to the module: a port named as the user names it, opened with the same port
// object and the same causes of failure as the window's, and its requests through the same
// request queue, blocking. A stop request (platform/stopsignals.h) ends the wait of the request
// on the line at once; the program ends as soon as its last request has, and what may still come
// on the line is left for the port's next user (platform/lateanswers.h).

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "device/names.h"
#include "device/profile.h"
#include "master/outcometext.h"
#include "master/requestqueue.h"
#include "serial/siorouter.h"

class cComm;

// kt84v-ctl's exit statuses.
enum Exit : int {
    ExitOk = 0,
    ExitUsage = 1,           // a bad command line or value: nothing was sent
    ExitPort = 2,            // the port cannot be opened, or went away
    ExitNoAnswer = 3,        // no answer within the time-out
    ExitBadAnswer = 4,       // an exception, or an answer that is damaged or does not fit
    ExitMismatch = 5,        // a written value read back differently
    ExitOutOfTolerance = 6,  // a calibrated channel misses its reference by more than allowed
    ExitOutput = 7,          // an output (standard output, a --csv file) could not be written
    ExitInterrupted = 130,
};

// Messages on stderr, "kt84v-ctl: " first.
void PrintError(const QString &message);

class Session
{
public:
    // port: "COMn" (1-100, case as it comes), mapped as the window maps it, a device path, or a
    // device server (tcp://HOST:PORT, rfc2217://HOST:PORT).
    explicit Session(const QString &port);
    ~Session();

    // "COM3 (/dev/ttyUSB0)", or the path given.
    QString Label() const;
    QString Device() const { return device_; }
    bool IsComName() const { return number_ != kPathPort; }
    // What the port's device is: a raw device server's rate is set in the server.
    PortKind Kind() const { return sio_->Kind(number_); }

    // ExitOk, or ExitPort with the reason in error. An open port is closed first.
    int Open(const LineSettings &line, QString &error);
    // True when the open failed only because nothing is at the port's device.
    bool NoDevice() const { return noDevice_; }
    void Close();
    bool PortOpen() const;
    const LineSettings &Line() const { return line_; }

    void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
    void SetRetries(int retries) { retries_ = retries; }
    // False: a stop request no longer ends a request's wait (the last reads of a command that
    // has been stopped already); true by default.
    void SetStoppable(bool stoppable) { stoppable_ = stoppable; }
    // MasterLine::SetHearStationZero
    void SetHearStationZero(bool hear) { hearStationZero_ = hear; }
    // What went wrong in the latest transaction, for a message (see Failure).
    QString Failed(const TransactionResult &result) const
    {
        return Failure(result, lastTimeoutMs_);
    }

    TransactionResult Transact(const QByteArray &request);

    // Reads block from station; values gets one per register when the outcome is Ok.
    TransactionResult Read(int station, const ReadBlock &block, QList<quint16> &values);
    TransactionResult Write(int station, quint16 reg, quint16 value);

private:
    static constexpr int kPathPort = 0;  // the number a path is opened under

    // Says on stderr what came and answered no request.
    void ReportDropped(const QList<QByteArray> &dropped) const;

    std::unique_ptr<cComm> comm_;
    SioRouter *sio_ = nullptr;             // owned by comm_
    std::unique_ptr<RequestQueue> queue_;  // on comm_'s line
    int number_ = kPathPort;
    QString device_;
    LineSettings line_;
    bool noDevice_ = false;
    int timeoutMs_ = 0;
    int retries_ = 0;
    bool stoppable_ = true;
    bool hearStationZero_ = false;
    int lastTimeoutMs_ = 0;
};

// The exit status an outcome gives.
int ExitFor(Outcome outcome);
