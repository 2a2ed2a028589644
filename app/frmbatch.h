#pragma once
// "批量配置...": a box of new modules, one after the other on the line, each given a profile and
// the next station address (master/batch.h), its result a row of the table, saved as CSV.

#include <QDialog>
#include <QList>
#include <optional>

#include "device/profile.h"
#include "master/batch.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class RequestQueue;
class cComm;

class frmBatch : public QDialog
{
    Q_OBJECT
public:
    // Its requests go through queue, on port's line; both must outlive it.
    frmBatch(RequestQueue &queue, const cComm &port, QWidget *parent = nullptr);
    ~frmBatch() override;

    // The port closed or went away: the module under way is left as it is.
    void PortClosed();

private:
    void Profile_Click();
    void Next_Click();  // the module on the line now
    void Save_Click();
    void Ended();
    // Rewrites the CSV file once chosen; false, said, when it cannot be written.
    bool WriteCsv();
    QString VerdictText() const;

    RequestQueue &queue_;
    const cComm &port_;
    QLineEdit *txtProfile_;
    QSpinBox *spnAddress_;
    QTableWidget *tblModules_;
    QLabel *lblStatus_;
    QPushButton *cmdNext_;
    QList<Assignment> profile_;
    QList<int> given_;
    std::optional<ModuleBatch> batch_;  // the module under way
    QString csvPath_;
};
