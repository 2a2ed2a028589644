#pragma once
// "报告...": asks who makes the test report and for a comment, offering those of the last one.

#include <QDialog>
#include <memory>

namespace Ui {
class frmReport;
}

class frmReport : public QDialog
{
    Q_OBJECT
public:
    explicit frmReport(QWidget *parent = nullptr);
    ~frmReport() override;

    // Fills the fields with the last report's, from the settings store.
    void OfferLast();
    QString By() const;
    QString Comment() const;
    // Keeps the fields for the next report; nothing when the store cannot take them.
    void Remember() const;

private:
    std::unique_ptr<Ui::frmReport> ui_;
};
