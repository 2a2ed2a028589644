/*
 * Configures one module per press of the next button. Next_Click checks the profile and the line,
 * creates batch_ and puts a turn in the queue; the turn's callbacks hand each result to the batch
 * and fetch its next request until none is left. Ended then makes the verdict a table row, moves
 * the address on after a pass, drops batch_ and rewrites the CSV file if one is chosen. batch_ is
 * both the running module's state and the sign that one is running, so it must be empty whenever
 * the button is enabled.
 */
#include "app/frmbatch.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableWidget>

#include "app/messagebox.h"
#include "app/profilejob.h"
#include "device/names.h"
#include "device/records.h"
#include "device/registermap.h"
#include "master/outcometext.h"
#include "master/requestqueue.h"

frmBatch::frmBatch(RequestQueue &queue, const cComm &port, QWidget *parent)
    : QDialog(parent),
      queue_(queue),
      port_(port),
      txtProfile_(new QLineEdit(this)),
      spnAddress_(new QSpinBox(this)),
      tblModules_(new QTableWidget(0, 3, this)),
      lblStatus_(new QLabel(this)),
      cmdNext_(new QPushButton(tr("下一个 (空格)"), this))
{
    setWindowTitle(tr("批量配置"));
    txtProfile_->setObjectName("txtProfile");
    txtProfile_->setReadOnly(true);
    spnAddress_->setObjectName("spnAddress");
    spnAddress_->setRange(MinStationAddress, MaxStationAddress);
    tblModules_->setObjectName("tblModules");
    tblModules_->setHorizontalHeaderLabels({QStringLiteral("ID"), tr("地址"), tr("结果")});
    tblModules_->horizontalHeader()->setStretchLastSection(true);
    tblModules_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lblStatus_->setObjectName("lblStatus");
    lblStatus_->setText(tr("选择配置文件, 放上一个模块后按空格"));
    cmdNext_->setObjectName("cmdNext");
    cmdNext_->setShortcut(Qt::Key_Space);
    auto *cmdProfile = new QPushButton(tr("选择..."), this);
    cmdProfile->setObjectName("cmdProfile");
    auto *cmdSave = new QPushButton(tr("保存..."), this);
    cmdSave->setObjectName("cmdSave");
    auto *cmdClose = new QPushButton(tr("关闭"), this);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("配置文件:"), this), 0, 0);
    grid->addWidget(txtProfile_, 0, 1);
    grid->addWidget(cmdProfile, 0, 2);
    grid->addWidget(new QLabel(tr("下一个地址:"), this), 1, 0);
    grid->addWidget(spnAddress_, 1, 1, 1, 2, Qt::AlignLeft);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdNext_);
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(tblModules_);
    layout->addWidget(lblStatus_);
    layout->addLayout(buttons);
    resize(520, 380);

    connect(cmdProfile, &QPushButton::clicked, this, &frmBatch::Profile_Click);
    connect(cmdNext_, &QPushButton::clicked, this, &frmBatch::Next_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmBatch::Save_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
}

frmBatch::~frmBatch()
{
    // The queue outlives the dialog and holds callbacks that capture this.
    queue_.Withdraw(this);
}

// Adds no row and leaves spnAddress_ and given_ alone, so the interrupted address is offered again
// for the next module.
void frmBatch::PortClosed()
{
    if (!batch_) return;
    batch_.reset();
    cmdNext_->setEnabled(true);
    lblStatus_->setText(tr("串口已关闭, 该模块未配置完"));
}

void frmBatch::Profile_Click()
{
    QList<Assignment> profile;
    QStringList skipped;
    // Read into locals: an empty path leaves the earlier profile and its shown path in force.
    const QString path = ProfileJob::AskProfile(this, tr("选择配置文件"), true, profile, skipped);
    if (path.isEmpty()) return;
    profile_ = profile;
    txtProfile_->setText(path);
}

void frmBatch::Next_Click()
{
    if (batch_) return;
    if (txtProfile_->text().isEmpty()) {
        ShowMessage(this, tr("请先选择配置文件"), QMessageBox::Information);
        return;
    }
    // Checked on every click, since the port may have been reopened with other settings after the
    // profile was chosen.
    const QString refused = ProfileJob::LineChangeRefusal(port_, profile_);
    if (!refused.isEmpty()) {
        ShowMessage(this, refused, QMessageBox::Warning);
        return;
    }
    batch_.emplace(profile_, spnAddress_->value(), given_, OpenLine(port_));
    cmdNext_->setEnabled(false);
    lblStatus_->setText(tr("正在配置地址 %1...").arg(spnAddress_->value()));
    RequestQueue::Transactions turn;
    turn.owner = this;
    turn.start = [this] { return batch_->Next(); };
    // Next must be asked before Ended, which destroys the batch; an empty request means this
    // module is done.
    turn.answered = [this](const TransactionResult &result) {
        batch_->Take(result);
        const QByteArray next = batch_->Next();
        if (next.isEmpty()) Ended();
        return next;
    };
    turn.hearStationZero = true;
    queue_.Put(turn);
}

// Needs a batch in batch_, so Ended calls it before the reset. A Failed verdict without a failed
// assignment is worded as a failed read; Mismatch relies on FailedAt being set.
QString frmBatch::VerdictText() const
{
    const Assignment *at = batch_->FailedAt();
    const QString setting = at ? AssignmentText(*at, QLatin1String(" = ")) : QString();
    switch (batch_->Verdict()) {
        case BatchVerdict::Running:
        case BatchVerdict::Passed:
            break;
        case BatchVerdict::NoModule:
            return tr("无应答, 请放上一个模块");
        case BatchVerdict::NotAlone:
            return tr("不止一个模块应答或应答损坏, 请只放一个模块");
        case BatchVerdict::Configured:
            return tr("已配置, 请取下");
        case BatchVerdict::Failed:
            return tr("%1失败: %2")
                .arg(setting.isEmpty() ? tr("读取") : setting, FailureText(batch_->Failure()));
        case BatchVerdict::Mismatch:
            return tr("%1 读回 %2, 不符").arg(setting, ValueText(*at->reg, batch_->ReadBack()));
    }
    return tr("合格");
}

void frmBatch::Ended()
{
    const bool passed = batch_->Verdict() == BatchVerdict::Passed;
    const int row = tblModules_->rowCount();
    tblModules_->insertRow(row);
    // The address column shows the address given after a pass, else the one the module was found
    // at, else nothing.
    const QStringList fields = {batch_->Id() ? QString::number(*batch_->Id()) : QString(),
                                passed              ? QString::number(batch_->Address())
                                : batch_->FoundAt() ? QString::number(*batch_->FoundAt())
                                                    : QString(),
                                VerdictText()};
    for (int column = 0; column < fields.size(); ++column)
        tblModules_->setItem(row, column, new QTableWidgetItem(fields.at(column)));
    tblModules_->scrollToBottom();
    if (passed) {
        // After a pass at 12, given_ gains 12 and the box shows 13; at MaxStationAddress the box's
        // range keeps it where it is. A failed module leaves both unchanged, so its address is
        // offered again.
        given_ << batch_->Address();
        spnAddress_->setValue(batch_->Address() + 1);
    }
    lblStatus_->setText(passed ? tr("地址 %1 合格, 放上下一个模块后按空格").arg(batch_->Address())
                               : fields.last());
    batch_.reset();
    cmdNext_->setEnabled(true);
    // A failure here keeps csvPath_, so the whole table is tried again after the next module.
    WriteCsv();
}

void frmBatch::Save_Click()
{
    const QString suffix = QStringLiteral("csv");
    const QString path = AskSaveFileName(
        this, {tr("保存批量配置结果"), tr("CSV 文件 (*.csv)"), suffix,
               DatedFileName({QStringLiteral("batch")}, QDate::currentDate(), suffix)});
    if (path.isEmpty()) return;
    csvPath_ = path;
    // A path that failed at once is forgotten, so later modules do not repeat the message.
    if (!WriteCsv()) csvPath_.clear();
}

bool frmBatch::WriteCsv()
{
    if (csvPath_.isEmpty()) return true;
    QString text = CsvRow({"id", "address", "result"});
    for (int row = 0; row < tblModules_->rowCount(); ++row) {
        QStringList fields;
        // Every cell has an item, because Ended fills all three columns of a row.
        for (int column = 0; column < tblModules_->columnCount(); ++column)
            fields << tblModules_->item(row, column)->text();
        text += CsvRow(fields);
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves the earlier file
    // whole.
    QSaveFile file(csvPath_);
    const QByteArray bytes = text.toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    ShowMessage(this, tr("无法写入 %1: %2").arg(csvPath_, file.errorString()),
                QMessageBox::Warning);
    return false;
}
