/*
 * Runs a calibration as a sequence of phases held in phase_: Start_Click reads the present offset,
 * samples are gathered until count_ is reached, and Finish proposes a new offset and returns to
 * Idle. Write_Click writes the proposal and reads it back, a second set of samples is gathered,
 * and Finish judges it and emits Calibrated. Samples arrive from the sampler, offsets through the
 * queue, and the results are kept in record_, tenths_ and proposal_. A failed request or sample
 * ends the run through Stop. ShowPhase must come before the code that sets a final status or
 * enables the write button.
 */
#include "app/frmcalibrate.h"

#include <QLabel>

#include "app/messagebox.h"
#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"
#include "master/outcometext.h"
#include "platform/timers.h"
#include "ui_frmcalibrate.h"

namespace {

// A mean or deviation of the module's tenths in degrees, to the reference's hundredths.
QString DegreesFromTenths(double tenths)
{
    // For example, 253.4 tenths become "25.34".
    return QString::number(tenths / 10, 'f', 2);
}

// A column of the readings: before the write or after it.
struct FigureLabels {
    QLabel *count, *mean, *deviation, *lowest, *highest, *stable, *offset;
};

// The braces fill FigureLabels by position, so both lists must follow its member order.
FigureLabels Column(Ui::frmCalibrate &ui, bool after)
{
    if (after) {
        return {ui.lblCountAfter,   ui.lblMeanAfter,   ui.lblDeviationAfter, ui.lblLowestAfter,
                ui.lblHighestAfter, ui.lblStableAfter, ui.lblOffsetAfter};
    }
    return {ui.lblCountBefore,   ui.lblMeanBefore,   ui.lblDeviationBefore, ui.lblLowestBefore,
            ui.lblHighestBefore, ui.lblStableBefore, ui.lblOffsetBefore};
}

}  // namespace

frmCalibrate::frmCalibrate(MonitorSampler &sampler, RequestQueue &queue, TimerSource &time,
                           QWidget *parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::frmCalibrate>()),
      sampler_(sampler),
      queue_(queue),
      time_(time)
{
    ui_->setupUi(this);
    ui_->cboChannel->addItems({QStringLiteral("CH1"), QStringLiteral("CH2")});
    ui_->spnSamples->setRange(MinCalibrationSamples, MaxCalibrationSamples);
    ui_->spnSamples->setValue(DefaultCalibrationSamples);
    ui_->spnTolerance->setDecimals(2);
    ui_->spnTolerance->setSingleStep(0.1);
    // Dividing by 100.0 keeps the fraction that an integer division would cut off.
    ui_->spnTolerance->setRange(MinToleranceHundredths / 100.0, MaxToleranceHundredths / 100.0);
    ui_->spnTolerance->setValue(DefaultToleranceHundredths / 100.0);
    connect(ui_->cmdStart, &QPushButton::clicked, this, &frmCalibrate::Start_Click);
    connect(ui_->cmdWrite, &QPushButton::clicked, this, &frmCalibrate::Write_Click);
    connect(ui_->cmdClose, &QPushButton::clicked, this, &QDialog::close);
    // Connected for the dialog's whole life; OnSampled itself ignores samples outside the two
    // sampling phases.
    connect(&sampler_, &MonitorSampler::Sampled, this, &frmCalibrate::OnSampled);
    ShowPhase(Phase::Idle);
}

frmCalibrate::~frmCalibrate()
{
    // Pending sequences hold callbacks that capture this, and the queue may outlive the dialog.
    queue_.Withdraw(this);
}

void frmCalibrate::SamplingStopped(const QString &reason)
{
    // When idle, the last result or proposal stays on show instead of a stop notice.
    if (phase_ != Phase::Idle) Stop(reason);
}

quint16 frmCalibrate::OffsetRegister() const
{
    return record_.channel == 2 ? Reg::Ch2Offset : Reg::Ch1Offset;
}

void frmCalibrate::Start_Click()
{
    int reference = 0;
    switch (CheckReference(ui_->txtReference->text(), reference)) {
        case ReferenceCheck::NotANumber:
            ShowMessage(this, tr("参考温度不是数字!"), QMessageBox::Warning);
            return;
        case ReferenceCheck::OutOfRange:
            ShowMessage(this,
                        tr("参考温度超出范围 (%1 至 %2 ℃)!")
                            .arg(MinSensorTenths / 10)
                            .arg(MaxSensorTenths / 10),
                        QMessageBox::Warning);
            return;
        case ReferenceCheck::Ok:
            break;
    }
    // The sampler supplies both the samples and the station, so nothing can start without it.
    if (!sampler_.Running()) {
        ShowMessage(this, tr("实时曲线未在采样, 请先继续监视."), QMessageBox::Information);
        return;
    }
    // The settings are copied here because the controls unlock again before the write: a channel
    // changed then does not redirect it.
    record_ = CalibrationRecord();
    record_.channel = ui_->cboChannel->currentIndex() + 1;
    record_.referenceHundredths = reference;
    record_.toleranceHundredths = Hundredths(ui_->spnTolerance->value());
    count_ = ui_->spnSamples->value();
    ClearFigures();
    ShowPhase(Phase::ReadingOffset);
    queue_.PutSequence(
        this, {RegisterRequest(sampler_.Station(), Fn::ReadRegisters, OffsetRegister(), 1)},
        [this](const QList<TransactionResult> &results) { OnOffsetRead(results); });
}

void frmCalibrate::OnOffsetRead(const QList<TransactionResult> &results)
{
    const TransactionResult &result = results.last();
    if (result.outcome != Outcome::Ok) {
        Stop(tr("读取偏移值失败: %1").arg(FailureText(result)));
        return;
    }
    // The register holds a signed number of tenths: 65521 (0xFFF1) reads as -15, an offset of -1.5
    // degrees.
    record_.offsetBefore = qint16(ReadAnswerRegister(result.answer, 0));
    ShowOffset(Phase::Before, record_.offsetBefore);
    StartSampling(Phase::Before);
}

void frmCalibrate::StartSampling(Phase phase)
{
    // Emptied so that readings taken after the write never mix with those before it; the phase is
    // set before ShowFigures, which picks its column by it.
    tenths_.clear();
    ShowPhase(phase);
    ShowFigures();
}

void frmCalibrate::OnSampled(const MonitorReading &reading)
{
    if (phase_ != Phase::Before && phase_ != Phase::After) return;
    if (!reading.failures.isEmpty()) {
        Stop(tr("采样失败: %1").arg(FailureText(reading.failures.first())));
        return;
    }
    const int channel = record_.channel == 2 ? Ch2 : Ch1;
    if (reading.sample.sensorOpen[channel]) {
        Stop(tr("CH%1 传感器故障 (探头开路或损坏)").arg(record_.channel));
        return;
    }
    // The sample is in degrees; rounding turns a product such as 252.9999 into 253, where a plain
    // cast would give 252.
    tenths_ << qint16(qRound(*reading.sample.values[channel] * 10));
    ShowFigures();
    if (tenths_.size() >= count_) Finish();
}

// Called once count_ readings are in, from either sampling phase. The record is filled in before
// Calibrated is emitted, since receivers are handed it as it stands then.
void frmCalibrate::Finish()
{
    const ReadingStatistics readings = Statistics(tenths_);
    if (phase_ == Phase::After) {
        record_.after = readings;
        record_.error = RemainingError(record_.referenceHundredths, readings);
        record_.passed =
            WithinTolerance(record_.referenceHundredths, readings, record_.toleranceHundredths);
        record_.msecsSinceEpoch = time_.MSecsSinceEpoch();
        const QString verdict = record_.passed ? tr("合格") : tr("不合格");
        ui_->lblResult->setText(tr("误差 %1 ℃, %2").arg(record_.error, 0, 'f', 2).arg(verdict));
        ShowPhase(Phase::Idle);
        ui_->lblStatus->setText(tr("校准完成: %1").arg(verdict));
        emit Calibrated(record_);
        return;
    }
    record_.before = readings;
    ShowPhase(Phase::Idle);
    // No proposal is made from unstable readings, and the write button stays disabled as ShowPhase
    // left it.
    if (!IsStable(readings)) {
        ui_->lblStatus->setText(tr("读数不稳定, 请等待探头稳定后重新开始"));
        return;
    }
    proposal_ = ProposeOffset(record_.offsetBefore, record_.referenceHundredths, readings);
    ui_->lblProposal->setText(DegreesText(proposal_.tenths / 10.0));
    if (!proposal_.fits) {
        const QString text =
            tr("建议偏移 %1 ℃ 超出偏移值范围 (%2 至 %3 ℃)!")
                .arg(DegreesText(proposal_.tenths / 10.0), DegreesText(MinOffsetTenths / 10.0),
                     DegreesText(MaxOffsetTenths / 10.0));
        ui_->lblStatus->setText(text);
        ShowMessage(this, text, QMessageBox::Warning);
        return;
    }
    ui_->lblStatus->setText(tr("点击\"写入\"将偏移值写入模块"));
    // Must follow ShowPhase, which disables the button in every phase.
    ui_->cmdWrite->setEnabled(true);
}

void frmCalibrate::Write_Click()
{
    const int station = sampler_.Station();
    ShowPhase(Phase::Writing);
    // The write and the read-back go as one sequence, so the offset judged is the one the module
    // reports. An offset of -15 tenths goes out as 65521 and comes back through qint16 as -15.
    queue_.PutSequence(this,
                       {RegisterRequest(station, Fn::WriteRegister, OffsetRegister(),
                                        quint16(qint16(proposal_.tenths))),
                        RegisterRequest(station, Fn::ReadRegisters, OffsetRegister(), 1)},
                       [this](const QList<TransactionResult> &results) { OnWritten(results); });
}

void frmCalibrate::OnWritten(const QList<TransactionResult> &results)
{
    // The last request of the sequence is the read-back, so an Ok here carries the module's own
    // offset.
    const TransactionResult &result = results.last();
    if (result.outcome != Outcome::Ok) {
        Stop(tr("写入偏移值失败: %1").arg(FailureText(result)));
        return;
    }
    record_.offsetAfter = qint16(ReadAnswerRegister(result.answer, 0));
    // The offset in force, whether or not it is the one written.
    ShowOffset(Phase::After, record_.offsetAfter);
    if (record_.offsetAfter != proposal_.tenths) {
        // The module holds another offset than the one written: said in a message too.
        const QString text =
            tr("读回偏移值 %1 ℃, 与写入的 %2 ℃ 不符")
                .arg(DegreesText(record_.offsetAfter / 10.0), DegreesText(proposal_.tenths / 10.0));
        Stop(text);
        ShowMessage(this, text, QMessageBox::Warning);
        return;
    }
    StartSampling(Phase::After);
}

void frmCalibrate::Stop(const QString &reason)
{
    // Withdrawn first, so that an answer still due does not carry the stopped calibration on.
    queue_.Withdraw(this);
    ShowPhase(Phase::Idle);
    ui_->lblStatus->setText(reason + tr(", 校准已停止"));
}

void frmCalibrate::ShowFigures()
{
    const FigureLabels column = Column(*ui_, phase_ == Phase::After);
    const ReadingStatistics s = Statistics(tenths_);
    column.count->setText(QStringLiteral("%1 / %2").arg(s.count).arg(count_));
    // With no sample yet the figures are blank rather than zero, and a word on stability needs at
    // least two.
    const bool any = s.count > 0;
    column.mean->setText(any ? DegreesFromTenths(s.mean) : QString());
    column.deviation->setText(any ? DegreesFromTenths(s.deviation) : QString());
    column.lowest->setText(any ? DegreesText(s.lowest / 10.0) : QString());
    column.highest->setText(any ? DegreesText(s.highest / 10.0) : QString());
    column.stable->setText(s.count < 2   ? QString()
                           : IsStable(s) ? tr("稳定")
                                         : tr("不稳定, 请等待"));
}

void frmCalibrate::ShowOffset(Phase phase, int tenths)
{
    Column(*ui_, phase == Phase::After).offset->setText(DegreesText(tenths / 10.0));
}

void frmCalibrate::ClearFigures()
{
    for (const bool after : {false, true}) {
        const FigureLabels c = Column(*ui_, after);
        for (QLabel *label :
             {c.count, c.mean, c.deviation, c.lowest, c.highest, c.stable, c.offset})
            label->clear();
    }
    ui_->lblProposal->clear();
    ui_->lblResult->clear();
}

// The one place where phase_ changes. Settings are open only when idle, and Idle sets no status
// text, so the caller writes its own afterwards.
void frmCalibrate::ShowPhase(Phase phase)
{
    phase_ = phase;
    const bool idle = phase == Phase::Idle;
    // The element type is spelled out because the controls are of different classes, from which no
    // common list type is deduced.
    for (QWidget *setting : std::initializer_list<QWidget *>{
             ui_->cboChannel, ui_->txtReference, ui_->spnSamples, ui_->spnTolerance, ui_->cmdStart})
        setting->setEnabled(idle);
    ui_->cmdWrite->setEnabled(false);
    switch (phase) {
        case Phase::ReadingOffset:
            ui_->lblStatus->setText(tr("正在读取偏移值..."));
            break;
        case Phase::Before:
            ui_->lblStatus->setText(tr("正在采样..."));
            break;
        case Phase::Writing:
            ui_->lblStatus->setText(tr("正在写入偏移值..."));
            break;
        case Phase::After:
            ui_->lblStatus->setText(tr("已写入, 正在校验..."));
            break;
        case Phase::Idle:
            break;
    }
}
