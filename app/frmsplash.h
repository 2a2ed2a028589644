#pragma once
// The splash screen: counts 100 ms ticks, shows the main window at the fifteenth and closes
// itself at the twentieth. A click closes it at once, showing the main window first if it is
// not shown yet.

#include <QPointer>
#include <QWidget>
#include <memory>

class QTimer;
class frmMain;
namespace Ui {
class frmSplash;
}

class frmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);
    ~frmSplash() override;

    // The main window once the splash has shown it.
    frmMain *MainWindow() const;

public slots:
    // The tick of the splash's 100 ms timer; public so that tests drive it directly.
    void Timer1_Timer();

protected:
    bool event(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Activate();
    void ShowMainWindow();

    std::unique_ptr<Ui::frmSplash> ui_;
    QTimer *Timer1;
    int ticks_ = 0;
    QPointer<frmMain> main_;
};
