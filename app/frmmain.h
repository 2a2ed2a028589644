#pragma once
// The tool's working window: the port panel, the station address, one panel per group of the
// module's registers, and the traffic log.

#include <QWidget>
#include <memory>

#include "app/trafficlog.h"
#include "serial/sio.h"

class QTimer;
class cComm;
namespace Ui {
class frmMain;
}

class frmMain : public QWidget
{
    Q_OBJECT
public:
    // The port object drives the real ports unless a test hands in a library of its own.
    explicit frmMain(std::unique_ptr<SioLibrary> library = {}, QWidget *parent = nullptr);
    ~frmMain() override;

    // Appends a line to the traffic log and scrolls to it.
    void AddMonitorLine(const QString &text);
    // Port controls follow the port object: the list and "打开" while closed, "关闭" while open.
    void SetButtonState();

    // When set, sent and received frames are echoed to the log.
    bool AllowMonitor = false;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load(std::unique_ptr<SioLibrary> library);
    void Form_Unload();
    void ApplyFonts();
    void FillPortList();
    void ShowPortDevice();  // the list's own tooltip names the selected entry's device
    void cmdOpenPort_Click();
    void cmdClosePort_Click();
    void ShowOpenFailure(int port, int result);
    void oComm_OnPortLost();

    std::unique_ptr<Ui::frmMain> ui_;
    QTimer *timerPCComm;
    QTimer *Timer1;
    std::unique_ptr<cComm> oComm;
    TrafficLog log_;
    bool centred_ = false;
};
