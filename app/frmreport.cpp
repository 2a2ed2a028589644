/*
 * Moves two text fields between the dialog and the user settings: OfferLast loads them, Remember
 * stores them trimmed, and By and Comment give the same trimmed text to the report.
 */
#include "app/frmreport.h"

#include "platform/usersettings.h"
#include "report/testreport.h"
#include "ui_frmreport.h"

frmReport::frmReport(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::frmReport>())
{
    ui_->setupUi(this);
    // Limits typing and also cuts longer text that OfferLast takes from the settings.
    ui_->txtBy->setMaxLength(MaxReportByLength);
    ui_->txtComment->setMaxLength(MaxReportCommentLength);
}

frmReport::~frmReport() = default;

void frmReport::OfferLast()
{
    const UserSettings settings;
    ui_->txtBy->setText(settings.Value(QLatin1String(ReportByKey)));
    ui_->txtComment->setText(settings.Value(QLatin1String(ReportCommentKey)));
}

QString frmReport::By() const
{
    return ui_->txtBy->text().trimmed();
}

QString frmReport::Comment() const
{
    return ui_->txtComment->text().trimmed();
}

void frmReport::Remember() const
{
    UserSettings settings;
    settings.SetValue(QLatin1String(ReportByKey), By());
    settings.SetValue(QLatin1String(ReportCommentKey), Comment());
    // Both values are set first, then saved together.
    settings.Save();
}
