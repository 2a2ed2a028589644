#pragma once
// "校准": a channel's probe calibrated against a reference thermometer from the monitor's
// samples. It proposes the offset that brings the readings' mean to the reference, writes it
// only when asked, and then samples again to judge the result against a tolerance. The figures
// and the offset before and after the write stand side by side.

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

#include "app/monitorsampler.h"
#include "device/calibration.h"

namespace Ui {
class frmCalibrate;
}

class frmCalibrate : public QDialog
{
    Q_OBJECT
public:
    // Takes the sampler's samples; its own requests go through queue, on the sampler's station.
    frmCalibrate(MonitorSampler &sampler, RequestQueue &queue, TimerSource &time,
                 QWidget *parent = nullptr);
    ~frmCalibrate() override;

    // Sampling has ended under a calibration (the monitor paused, the port closed): it stops.
    void SamplingStopped(const QString &reason);

signals:
    void Calibrated(const CalibrationRecord &record);

private:
    enum class Phase { Idle, ReadingOffset, Before, Writing, After };

    void Start_Click();
    void Write_Click();
    void OnSampled(const MonitorReading &reading);
    void OnOffsetRead(const QList<TransactionResult> &results);
    void OnWritten(const QList<TransactionResult> &results);
    void Finish();
    // Ends the calibration under way, with why.
    void Stop(const QString &reason);
    void StartSampling(Phase phase);
    // The figures of the samples so far, in the column of the phase sampling.
    void ShowFigures();
    void ShowOffset(Phase phase, int tenths);
    void ClearFigures();
    void ShowPhase(Phase phase);
    quint16 OffsetRegister() const;

    std::unique_ptr<Ui::frmCalibrate> ui_;
    MonitorSampler &sampler_;
    RequestQueue &queue_;
    TimerSource &time_;
    Phase phase_ = Phase::Idle;
    int count_ = 0;  // samples asked
    QList<qint16> tenths_;
    OffsetProposal proposal_;
    CalibrationRecord record_;  // the one under way
};
