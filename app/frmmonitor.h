#pragma once
// "实时曲线": CH1 and CH2 (and the module temperature when ticked) sampled at an interval on
// the main window's open port, charted over clock time, with statistics, a count of misses by
// kind, and a CSV record of every sample.

#include <QMap>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/frmcalibrate.h"
#include "app/frmreport.h"
#include "app/monitorsampler.h"
#include "device/monitorhistory.h"
#include "device/records.h"
#include "device/registermap.h"

namespace Ui {
class frmMonitor;
}

class frmMonitor : public QWidget
{
    Q_OBJECT
public:
    // The intervals offered, in ms; 1 s is the default.
    static const QList<int> &Intervals();

    // Samples on the window's port through its request queue, and on its timers.
    frmMonitor(cComm &port, RequestQueue &queue, TimerSource &time, QWidget *parent = nullptr);
    ~frmMonitor() override;

    // Samples station from now on.
    void StartSampling(int station);
    // The main window's port has closed, or gone away (lost): sampling stops.
    void PortClosed(bool lost);

    const MonitorHistory &History() const { return history_; }
    // Misses of a kind since the last clear.
    int Misses(Outcome outcome) const { return misses_.value(outcome); }
    bool Recording() const { return record_.IsOpen(); }
    MonitorSampler &Sampler() { return *sampler_; }
    // "校准...": the calibration assistant on the monitor's samples.
    void OpenCalibration();
    frmCalibrate *Calibration() const { return calibrate_; }
    // The calibrations finished since the window opened, oldest first.
    const QList<CalibrationRecord> &Calibrations() const { return calibrations_; }
    // "报告...": asks for the technician and a comment, then for the file, reads the module and
    // writes the test report there.
    void OpenReport();
    frmReport *ReportDialog() const { return report_; }

    // The line above the chart in a saved picture: the module's ID once read, the port, the
    // station and the time the samples span.
    QString PictureTitle() const;

signals:
    // A frame of the monitor's, for the traffic log while "显示通讯" is ticked.
    void Traffic(const QByteArray &frame, FrameKind kind);
    // "继续": the main window checks its port and address and calls StartSampling.
    void ContinueAsked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void OnSampled(const MonitorReading &reading);
    // Sampling ends; the history keeps when and why, so that nothing joins it to what follows.
    void StopSampling(SamplingEnd why);
    void ShowSampling(bool on);
    void ShowStats();
    void ShowStatus();
    // The file chosen, proposed as "KT84-V_<ID>_<date>.<suffix>"; empty when none was chosen.
    QString AskSavePath(const QString &caption, const QString &filter, const QString &suffix);
    QString Watched() const;  // the port and the station sampled
    void Pause_Click();
    void Clear_Click();
    void Record_Click();
    void SavePicture_Click();
    void Record(const MonitorReading &reading);
    // A row of the record while it records; a row that cannot be written stops it.
    void AppendToRecord(const QStringList &fields);
    void StopRecording();
    void MakeReport();
    void OnModuleRead(const QList<ReadBlock> &blocks, const QList<TransactionResult> &results);
    // The report waiting for the module's read is given up, with why.
    void DropReport(const QString &reason);
    // Says that the report was not saved, and why.
    void DropReportMessage(const QString &reason);

    std::unique_ptr<Ui::frmMonitor> ui_;
    cComm &port_;
    RequestQueue &queue_;
    TimerSource &time_;
    MonitorSampler *sampler_;
    frmCalibrate *calibrate_ = nullptr;
    QList<CalibrationRecord> calibrations_;
    frmReport *report_ = nullptr;
    // The file of the report waiting for the module's read; written only once it is read.
    std::unique_ptr<TableFile> reportFile_;
    QString reportPath_;
    MonitorHistory history_;
    QMap<Outcome, int> misses_;
    QString note_;  // what the status line says beside the counts
    RecordFile record_;
    int recordRows_ = 0;               // written to record_ since it was opened
    std::optional<quint16> moduleId_;  // of the station, once read
};
