#pragma once
// kt84v-ctl's commands, a file for each family (ctl/*command*.cpp). Each returns its exit status
// (ctl/session.h), prints its results on stdout and every problem on stderr, in English.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "ctl/session.h"
#include "device/calibration.h"

struct CtlOptions {
    QString port = QStringLiteral("COM1");
    LineSettings line;
    int address = 1;    // 0 reaches whichever module is on the line
    int timeoutMs = 0;  // 0: by the rate (DefaultTimeoutMs)
    int retries = 0;
    bool json = false;
};

struct WriteOptions {
    QStringList assignments;    // NAME=VALUE
    QString fromFile;           // a JSON object as `read all --json` prints it
    bool lineSettings = false;  // the file's address, rate, stop and parity too
    bool verify = true;
    bool force = false;  // a new address that another module answers at is written all the same
    // Not 0: the single module on the line gets the file and this address (master/batch.h).
    int addressFrom = 0;
};

struct ScanOptions {
    QStringList ports;  // COMn, COMa-b or device paths
    QList<int> rates;
    QList<int> addresses;
    QString csvFile;
    bool serveConfig = false;  // stdout gets kt84v-serve's [line] sections in place of the table
};

struct MonitorOptions {
    QStringList names;
    int intervalMs = 1000;  // 0: each sample as soon as the one before has ended
    int count = 0;          // 0: until Ctrl+C
    QString csvFile;
};

struct CalibrateOptions {
    int channel = 1;  // 1 or 2
    int referenceHundredths = 0;
    int samples = DefaultCalibrationSamples;
    int intervalMs = 1000;  // as the monitor's
    int toleranceHundredths = DefaultToleranceHundredths;
    bool write = false;  // and check the channel afterwards
};

struct ReportOptions {
    QString out;                     // the PDF file
    std::optional<QString> by;       // the technician; none: the last report's
    std::optional<QString> comment;  // none: the last report's
    int intervalMs = 1000;
    int count = 20;  // samples of the channels and the module temperature; 0: until Ctrl+C
};

// A stop request (platform/stopsignals.h: Ctrl+C, SIGTERM, SIGHUP, the console closed) ends a
// command at once, the wait of the request on the line too (a sample it cuts short is none), so
// that the port is closed, and its lock file removed, on every way out. A reader of the output
// that goes away (`| head -1`) is an output error, not a death by SIGPIPE.

// Closes standard output, the last of the outputs: status, or ExitOutput when the command did
// well but a write of standard output failed (said on stderr).
int CloseOutput(int status);

int ReadCommand(const CtlOptions &options, const QStringList &names);
int WriteCommand(const CtlOptions &options, const WriteOptions &write);
int EnterSetupCommand(const CtlOptions &options);
int ScanCommand(const CtlOptions &options, const ScanOptions &scan);
int MonitorCommand(const CtlOptions &options, const MonitorOptions &monitor);
// Reads the channel's offset, then its readings; proposes the offset that brings them to the
// reference and, with write, writes it, reads it back and measures again: ExitOutOfTolerance when
// the channel then misses the reference by more than the tolerance. A broken probe, unsteady
// readings or an offset the module cannot hold are ExitBadAnswer before anything is written.
int CalibrateCommand(const CtlOptions &options, const CalibrateOptions &calibrate);

// Parsers of the command line's lists; false with error set.
bool ParseRates(const QString &text, QList<int> &rates, QString &error);          // all | R,R...
bool ParseAddresses(const QString &text, QList<int> &addresses, QString &error);  // 1-247,300
