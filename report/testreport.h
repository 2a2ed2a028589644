#pragma once
// The test report handed to a customer: a PDF page by page (A4) in the window's language, with
// who made it and where, the module's settings as read when it was made, the monitored period's
// chart, statistics and misses, and every calibration with its verdict. Its text is text, so
// that it can be searched and copied.

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include "device/calibration.h"
#include "device/monitorhistory.h"
#include "master/transaction.h"

// What a report holds.
struct TestReportContent {
    QDateTime made;
    QString program;  // "kt84v-tool 1.2"
    QString by;       // the technician
    QString comment;
    QString port;  // "COM3 (/dev/ttyUSB0)"
    int rate = 9600;
    bool twoStopBits = false;
    int parity = 0;  // 0 none, 1 odd, 2 even
    int station = 1;
    // The module's registers (ModuleRegisters) by address, as read for the report.
    QMap<quint16, quint16> module;
    MonitorHistory history;
    bool moduleTemperature = false;  // sampled, and so charted
    QMap<Outcome, int> misses;       // samples' requests without a fitting answer, by kind
    QList<CalibrationRecord> calibrations;
};

// The longest name and comment a report takes: a line and a short paragraph.
constexpr int MaxReportByLength = 100;
constexpr int MaxReportCommentLength = 500;

class TestReport
{
    Q_DECLARE_TR_FUNCTIONS(TestReport)
public:
    // The report as the bytes of a PDF file.
    static QByteArray Pdf(const TestReportContent &content);
};
