/*
 * Shows live temperature curves of a module and keeps the state behind them. Each reading from the
 * sampler enters OnSampled, which adds it to the history and the miss counts, writes a row if a
 * record is open, then redraws chart, table and status line from that shared state. Ending
 * sampling goes through StopSampling, so the history, the pause button and the calibration dialog
 * stay in step. A report takes its own path: the dialog, the file, a read of the module through
 * the queue, then OnModuleRead, which fills and writes it. DropReport ends that path early.
 */
#include "app/frmmonitor.h"

#include <QCloseEvent>
#include <QFileInfo>

#include "app/messagebox.h"
#include "app/placement.h"
#include "device/records.h"
#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"
#include "master/outcometext.h"
#include "platform/timers.h"
#include "report/testreport.h"
#include "serial/ccomm.h"
#include "serial/porttable.h"
#include "ui_frmmonitor.h"

namespace {

// The record's columns; the module temperature's stays empty while it is not sampled. A sample
// leaves the calibration empty, a finished calibration is a row of its own with only that.
const QStringList kRecordHeader = {"time", "ch1", "ch2", "module-temp", "error", "calibration"};

// A missing value gives an empty string, so a table cell or CSV field stays blank and cannot be
// taken for 0 degrees.
QString ValueText(const std::optional<double> &value)
{
    return value ? DegreesText(*value) : QString();
}

// Why the record could not be written, for a message.
QString RecordErrorText(const OutputError &error)
{
    // A system error has no wording of its own here: it leaves the switch and its own reason is
    // returned.
    switch (error.kind) {
        case OutputError::NoReader:
            return frmMonitor::tr("没有程序读取该命名管道");
        case OutputError::NotAFile:
            return frmMonitor::tr("不是文件、字符设备或命名管道");
        case OutputError::System:
            break;
    }
    return error.reason;
}

}  // namespace

// The order here is the order in the combo box. The constructor looks up 1000 in the list, so that
// value must stay in it: indexOf would otherwise give -1 and leave nothing selected.
const QList<int> &frmMonitor::Intervals()
{
    static const QList<int> intervals = {200, 500, 1000, 2000, 5000, 10000, 60000};
    return intervals;
}

frmMonitor::frmMonitor(cComm &port, RequestQueue &queue, TimerSource &time, QWidget *parent)
    : QWidget(parent, Qt::Window),
      ui_(std::make_unique<Ui::frmMonitor>()),
      port_(port),
      queue_(queue),
      time_(time),
      sampler_(new MonitorSampler(queue, time, this))
{
    ui_->setupUi(this);
    // The text is in seconds, the item's data in milliseconds: 200 shows as 0.2 and 60000 as 60.
    for (const int ms : Intervals()) ui_->cboInterval->addItem(tr("%1 秒").arg(ms / 1000.0), ms);
    // Filled and selected before the signal is connected, so the sampler is not told yet;
    // StartSampling hands it the interval.
    ui_->cboInterval->setCurrentIndex(int(Intervals().indexOf(1000)));
    ui_->tblStats->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Exactly its three rows: no scroll bar.
    ui_->tblStats->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_->tblStats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_->tblStats->setFixedHeight(ui_->tblStats->horizontalHeader()->sizeHint().height() +
                                  ui_->tblStats->verticalHeader()->length() +
                                  2 * ui_->tblStats->frameWidth());
    connect(ui_->cboInterval, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { sampler_->SetIntervalMs(ui_->cboInterval->currentData().toInt()); });
    // Redrawn at once from the history, since the next sample may be a minute away or, while
    // paused, not come at all.
    connect(ui_->chkModuleTemp, &QCheckBox::toggled, this, [this](bool on) {
        sampler_->SetModuleTemperature(on);
        ui_->chart->Show(history_, on);
        ShowStats();
    });
    connect(ui_->cmdPause, &QPushButton::clicked, this, &frmMonitor::Pause_Click);
    connect(ui_->cmdClear, &QPushButton::clicked, this, &frmMonitor::Clear_Click);
    connect(ui_->cmdRecord, &QPushButton::clicked, this, &frmMonitor::Record_Click);
    connect(ui_->cmdSavePicture, &QPushButton::clicked, this, &frmMonitor::SavePicture_Click);
    connect(ui_->cmdCalibrate, &QPushButton::clicked, this, &frmMonitor::OpenCalibration);
    connect(ui_->cmdReport, &QPushButton::clicked, this, &frmMonitor::OpenReport);
    connect(sampler_, &MonitorSampler::Sampled, this, &frmMonitor::OnSampled);
    // The box is looked at for each frame, so ticking it takes effect from the next frame on
    // without restarting the sampler.
    connect(sampler_, &MonitorSampler::Frame, this,
            [this](const QByteArray &frame, FrameKind kind) {
                if (ui_->chkShowTraffic->isChecked()) emit Traffic(frame, kind);
            });
    connect(sampler_, &MonitorSampler::ModuleIdRead, this, [this](quint16 id) { moduleId_ = id; });
    // The note stays on the status line until another replaces it or Clear or a new start empties
    // it.
    connect(sampler_, &MonitorSampler::BehindInterval, this, [this] {
        note_ = tr("线路跟不上此间隔, 按最快速度采样");
        ShowStatus();
    });
    ui_->chart->Show(history_, false);
    ShowStats();
    ShowStatus();
    if (parent) MoveBeside(this, parent);
}

frmMonitor::~frmMonitor() = default;

// Also used to resume after a pause: the history, the miss counts and an open record are kept, and
// only the ID and the note are reset. The sampler gets its station, interval and channels before
// Start.
void frmMonitor::StartSampling(int station)
{
    // The port or the station may have changed since the last start: the ID is read again.
    sampler_->SetStation(station);
    moduleId_.reset();
    // Watched() takes the station from the sampler, so the title has to follow SetStation.
    setWindowTitle(tr("实时曲线 - %1").arg(Watched()));
    sampler_->SetIntervalMs(ui_->cboInterval->currentData().toInt());
    sampler_->SetModuleTemperature(ui_->chkModuleTemp->isChecked());
    note_.clear();
    ShowStatus();
    sampler_->Start();
    ShowSampling(true);
}

void frmMonitor::PortClosed(bool lost)
{
    // Comes before the test for running, because a report can be waiting for its read while
    // sampling is paused. Its note is then replaced below if sampling was on.
    DropReport(lost ? tr("串口已断开") : tr("串口已关闭"));
    if (!sampler_->Running()) return;
    StopSampling(lost ? SamplingEnd::PortLost : SamplingEnd::PortClosed);
    note_ = lost ? tr("串口已断开, 监视已停止!") : tr("串口已关闭, 监视已停止");
    ShowStatus();
}

void frmMonitor::StopSampling(SamplingEnd why)
{
    // Running() has to be asked before Stop(). When sampling is already paused, closing the window
    // adds no second end to the history.
    if (sampler_->Running()) history_.Stop(time_.MSecsSinceEpoch(), why);
    sampler_->Stop();
    ShowSampling(false);
}

void frmMonitor::ShowSampling(bool on)
{
    ui_->cmdPause->setText(on ? tr("暂停") : tr("继续"));
    // The calibration dialog lives on these samples, so it is told as soon as they end. It does
    // not exist until it is first opened.
    if (!on && calibrate_) calibrate_->SamplingStopped(tr("监视已停止"));
}

void frmMonitor::closeEvent(QCloseEvent *event)
{
    StopSampling(SamplingEnd::Stopped);
    StopRecording();
    // OnModuleRead uses reportFile_ without testing it, so the pending read is withdrawn together
    // with the file.
    queue_.Withdraw(this);
    reportFile_.reset();
    event->accept();
}

// The history and the counts are updated first because the displays read them. The row is written
// before ShowStatus, so the row count shown already includes it.
void frmMonitor::OnSampled(const MonitorReading &reading)
{
    history_.Add(reading.sample);
    // One reading can carry several failures, and each counts: two unanswered requests add 2 to
    // NoAnswer. A kind not seen before starts at 0.
    for (const TransactionResult &failure : reading.failures) ++misses_[failure.outcome];
    Record(reading);
    ui_->chart->Show(history_, ui_->chkModuleTemp->isChecked());
    ShowStats();
    ShowStatus();
}

void frmMonitor::ShowStats()
{
    // "当前" is the newest sample's, not the last value read: a broken sensor or a missed answer
    // must not leave an old value looking current.
    const MonitorSample newest = History().Newest().value_or(MonitorSample());
    for (int channel = 0; channel < MonitorChannelCount; ++channel) {
        const ChannelStats stats = History().Stats(MonitorChannel(channel));
        // An unticked module temperature blanks its whole row, even when the history still holds
        // values for it.
        const bool shown = channel != ModuleTemperature || ui_->chkModuleTemp->isChecked();
        const QString current = !shown                       ? QString()
                                : newest.sensorOpen[channel] ? tr("错误")
                                                             : ValueText(newest.values[channel]);
        // Without a value, minimum, maximum and mean would mean nothing, so they stay blank and
        // only the count shows 0. A hidden row does not even show that.
        const QStringList cells =
            stats.count == 0 || !shown
                ? QStringList{current, "", "", "", shown ? "0" : ""}
                : QStringList{current, ValueText(stats.min), ValueText(stats.max),
                              QString::number(stats.mean, 'f', 2), QString::number(stats.count)};
        for (int column = 0; column < int(cells.size()); ++column) {
            auto *item = ui_->tblStats->item(channel, column);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                ui_->tblStats->setItem(channel, column, item);
            }
            item->setText(cells.at(column));
        }
    }
}

void frmMonitor::ShowStatus()
{
    // Two rarer kinds share one figure: 2 answers from a wrong station and 1 malformed show as 3.
    const int others = Misses(Outcome::WrongStation) + Misses(Outcome::Malformed);
    QString text = tr("未应答 %1    校验错误 %2    异常应答 %3    应答错误 %4")
                       .arg(Misses(Outcome::NoAnswer))
                       .arg(Misses(Outcome::Damaged))
                       .arg(Misses(Outcome::Exception))
                       .arg(others);
    if (Recording()) {
        text += QStringLiteral("    ") +
                tr("记录 %1: %2 行").arg(QFileInfo(record_.Path()).fileName()).arg(recordRows_);
    }
    if (!note_.isEmpty()) text += QStringLiteral("    ") + note_;
    ui_->lblStatus->setText(text);
}

void frmMonitor::Pause_Click()
{
    // The same button pauses and continues. Continuing is only asked for here; sampling starts
    // again when StartSampling is called.
    if (!sampler_->Running()) {
        emit ContinueAsked();
        return;
    }
    StopSampling(SamplingEnd::Stopped);
}

// Clears what is on display. An open record goes on with its row count, and the finished
// calibrations and the module's ID are kept for the report and the file names.
void frmMonitor::Clear_Click()
{
    history_.Clear();
    misses_.clear();
    note_.clear();
    ui_->chart->Show(history_, ui_->chkModuleTemp->isChecked());
    ShowStats();
    ShowStatus();
}

void frmMonitor::Record_Click()
{
    if (Recording()) {
        StopRecording();
        return;
    }
    const QString path =
        AskSavePath(tr("记录到文件"), tr("CSV 文件 (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty()) return;
    OutputError error;
    if (!record_.Open(path, kRecordHeader, error)) {
        ShowMessage(this, tr("无法写入 %1: %2").arg(path, RecordErrorText(error)),
                    QMessageBox::Warning);
        return;
    }
    // Counts data rows only, so it starts at 0 for each file opened; the header is not counted.
    recordRows_ = 0;
    ui_->cmdRecord->setText(tr("停止记录"));
    ShowStatus();
}

void frmMonitor::OpenCalibration()
{
    // Made and connected once, then reused. Connecting at each opening would list every
    // calibration several times.
    if (!calibrate_) {
        calibrate_ = new frmCalibrate(*sampler_, queue_, time_, this);
        connect(calibrate_, &frmCalibrate::Calibrated, this,
                [this](const CalibrationRecord &record) {
                    // Kept for the report whether or not a record is open; AppendToRecord ignores
                    // the row when none is. The four empty fields keep the text in the sixth
                    // column.
                    calibrations_ << record;
                    AppendToRecord({IsoTimestamp(record.msecsSinceEpoch), "", "", "", "",
                                    CalibrationText(record)});
                    ShowStatus();
                });
    }
    calibrate_->show();
    calibrate_->raise();
    calibrate_->activateWindow();
}

void frmMonitor::OpenReport()
{
    if (!report_) {
        report_ = new frmReport(this);
        connect(report_, &QDialog::accepted, this, &frmMonitor::MakeReport);
    }
    // Done at each opening, so text typed into a dialog that was then cancelled does not come
    // back.
    report_->OfferLast();
    report_->open();
}

void frmMonitor::MakeReport()
{
    // Before anything can fail, so the technician need not type the fields again when no report
    // comes of it.
    report_->Remember();
    if (!port_.PortOpen()) {
        ShowMessage(this, tr("串口未打开, 无法读取模块, 报告未保存!"), QMessageBox::Warning);
        return;
    }
    const QString path = AskSavePath(tr("保存报告"), tr("PDF 文件 (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty()) return;
    // The file is taken hold of first, so that one that cannot be written is said before the
    // module is read; it is written only once the report is whole.
    auto file = std::make_unique<TableFile>();
    OutputError error;
    if (!file->Open(path, error, TableFile::Document)) {
        ShowMessage(this, tr("无法写入 %1: %2").arg(path, RecordErrorText(error)),
                    QMessageBox::Warning);
        return;
    }
    reportFile_ = std::move(file);
    reportPath_ = path;
    // Only one report can wait at a time, since reportFile_ and reportPath_ hold just one. The
    // button comes back in OnModuleRead or DropReport.
    ui_->cmdReport->setEnabled(false);
    note_ = tr("正在读取模块...");
    ShowStatus();
    const QList<ReadBlock> blocks = PlanReads(AllModuleRegisters());
    QList<QByteArray> requests;
    // One request for each block, in the same order, so that result b answers block b in
    // OnModuleRead.
    for (const ReadBlock &block : blocks) {
        requests << RegisterRequest(sampler_->Station(), Fn::ReadRegisters, block.first,
                                    quint16(block.count));
    }
    // The blocks are copied into the callback, as it runs after this method has returned.
    queue_.PutSequence(this, requests, [this, blocks](const QList<TransactionResult> &results) {
        OnModuleRead(blocks, results);
    });
}

void frmMonitor::OnModuleRead(const QList<ReadBlock> &blocks,
                              const QList<TransactionResult> &results)
{
    // Only the last result is tested: this relies on a sequence ending at its first failure, so
    // that an Ok at the end means every block was read.
    const TransactionResult &last = results.last();
    if (last.outcome != Outcome::Ok) {
        DropReport(tr("读取模块失败: %1").arg(FailureText(last)));
        return;
    }
    TestReportContent content;
    for (int b = 0; b < blocks.size(); ++b) {
        for (int i = 0; i < blocks.at(b).count; ++i) {
            // Keyed by register address: in a block that starts at 16, the register at index 3 is
            // stored under 19.
            content.module.insert(quint16(blocks.at(b).first + i),
                                  ReadAnswerRegister(results.at(b).answer, i));
        }
    }
    content.made = QDateTime::fromMSecsSinceEpoch(time_.MSecsSinceEpoch());
    content.program = QStringLiteral("kt84v-tool " KT84V_VERSION);
    content.by = report_->By();
    content.comment = report_->Comment();
    content.port = PortLabel(port_.PortNumber(), PortDevice(port_.PortNumber()));
    content.rate = port_.Baudrate();
    // StopBit() is a code, not a count: 1 stands for two stop bits.
    content.twoStopBits = port_.StopBit() == 1;
    content.parity = port_.Parity();
    content.station = sampler_->Station();
    // The history, misses and calibrations are taken as they stand now, so samples that came in
    // during the read are in the report too.
    content.history = history_;
    content.moduleTemperature = ui_->chkModuleTemp->isChecked();
    content.misses = misses_;
    content.calibrations = calibrations_;
    OutputError error;
    const bool written = reportFile_->Commit(TestReport::Pdf(content), error);
    reportFile_.reset();
    ui_->cmdReport->setEnabled(true);
    if (!written) {
        // DropReport would return at once here, because reportFile_ is already empty; the message
        // is therefore given directly.
        DropReportMessage(tr("写入 %1 失败: %2").arg(reportPath_, RecordErrorText(error)));
        return;
    }
    note_ = tr("报告已保存: %1").arg(QFileInfo(reportPath_).fileName());
    ShowStatus();
}

void frmMonitor::DropReport(const QString &reason)
{
    // Does nothing when no report is waiting, so PortClosed can call it unconditionally.
    if (!reportFile_) return;
    reportFile_.reset();
    queue_.Withdraw(this);
    ui_->cmdReport->setEnabled(true);
    DropReportMessage(reason);
}

void frmMonitor::DropReportMessage(const QString &reason)
{
    // The status line keeps the short form; the reason appears only in the message box.
    note_ = tr("报告未保存");
    ShowStatus();
    ShowMessage(this, tr("%1, 报告未保存!").arg(reason), QMessageBox::Warning);
}

void frmMonitor::Record(const MonitorReading &reading)
{
    // All failures of one reading go into the single error field, joined by "; ", so a sample
    // stays one row.
    QStringList reasons;
    for (const TransactionResult &failure : reading.failures) reasons << FailureText(failure);
    QStringList fields = {IsoTimestamp(reading.sample.msecsSinceEpoch)};
    for (int channel = 0; channel < MonitorChannelCount; ++channel) {
        fields << (reading.sample.sensorOpen[channel] ? QStringLiteral("open")
                                                      : ValueText(reading.sample.values[channel]));
    }
    // The fields must match kRecordHeader in number and order: time, the channels, the errors,
    // then an empty calibration.
    fields << reasons.join(QLatin1String("; ")) << QString();
    AppendToRecord(fields);
}

void frmMonitor::AppendToRecord(const QStringList &fields)
{
    if (!Recording()) return;
    OutputError error;
    // The row counts only once it is written, so the status line never shows more rows than were
    // accepted.
    if (record_.Append(fields, error)) {
        ++recordRows_;
        return;
    }
    // Stopped before the message, so later samples do not try the same file again and raise one
    // message after another.
    StopRecording();
    ShowMessage(this,
                tr("写入 %1 失败: %2. 已停止记录, 已写入的行保留.")
                    .arg(record_.Path(), RecordErrorText(error)),
                QMessageBox::Warning);
}

void frmMonitor::StopRecording()
{
    record_.Close();
    ui_->cmdRecord->setText(tr("记录..."));
    ShowStatus();
}

void frmMonitor::SavePicture_Click()
{
    const QString path = AskSavePath(tr("保存图片"), tr("PNG 图片 (*.png)"), QStringLiteral("png"));
    if (path.isEmpty()) return;
    if (!ui_->chart->SavePng(path, PictureTitle()))
        ShowMessage(this, tr("无法写入 %1!").arg(path), QMessageBox::Warning);
}

QString frmMonitor::AskSavePath(const QString &caption, const QString &filter,
                                const QString &suffix)
{
    const QStringList id = moduleId_ ? QStringList{QString::number(*moduleId_)} : QStringList();
    // Taken from the same time source as the end of sampling and the report's own time.
    const QDate date = QDateTime::fromMSecsSinceEpoch(time_.MSecsSinceEpoch()).date();
    return AskSaveFileName(this, {caption, filter, suffix, DatedFileName(id, date, suffix)});
}

QString frmMonitor::PictureTitle() const
{
    QStringList parts = {moduleId_ ? tr("KT84-V ID %1").arg(*moduleId_) : QStringLiteral("KT84-V"),
                         Watched()};
    // Without samples the title has no time span. If there is an oldest sample there is also a
    // newest, so that one is read without a test.
    if (const std::optional<MonitorSample> oldest = history_.Oldest()) {
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(oldest->msecsSinceEpoch);
        const QDateTime to = QDateTime::fromMSecsSinceEpoch(history_.Newest()->msecsSinceEpoch);
        const QString dateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        const QString time = QStringLiteral("HH:mm:ss");
        // The end repeats the date only when it differs: a span within one day ends in 10:30:00
        // alone, one past midnight in date and time.
        parts << tr("%1 至 %2")
                     .arg(from.toString(dateTime),
                          to.toString(to.date() == from.date() ? time : dateTime));
    }
    return parts.join(QStringLiteral("    "));
}

QString frmMonitor::Watched() const
{
    return tr("%1, 站地址 %2").arg(PortName(port_.PortNumber())).arg(sampler_->Station());
}
