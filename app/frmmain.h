#pragma once
// The tool's working window: the port panel, the station address, one panel per group of the
// module's registers, and the traffic log.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "serial/sio.h"

class Timer;
class TimerSource;

enum class Field;
struct ComposedRequest;
struct FieldUpdate;
struct PanelValues;
struct RegisterWrite;
struct RequestSpec;

class QComboBox;
class RequestQueue;
class cAutoComm;
class cComm;
class frmBatch;
class frmMonitor;
namespace Ui {
class frmMain;
}

class frmMain : public QWidget
{
    Q_OBJECT
public:
    // From the end of a reception (OnComm) to its decoding: the interval of Timer1.
    static constexpr int ResponseDelayMs = 300;

    // The port object drives the real ports unless a test hands in a library of its own, and
    // the window's timers run on the system's clock unless a test hands in a source of its own
    // (which must outlive the window).
    explicit frmMain(std::unique_ptr<SioLibrary> library = {}, TimerSource *time = nullptr,
                     QWidget *parent = nullptr);
    ~frmMain() override;

    // Appends a line to the traffic log and scrolls to it.
    void AddMonitorLine(const QString &text);
    // Port controls follow the port object: the list and "打开" while closed, "关闭" while open
    // or opening.
    void SetButtonState();

    // Frames the request, writes it to the open port and logs it; false when it did not go out
    // whole.
    bool SendCommand(const QString &text);
    // Takes what the port collected and shows the answer the last request waits for.
    void ProcessResponse();

    // "实时曲线" (Ctrl+T, the "实时温度" panel's menu): opens the monitor on the open port for the
    // station in "地址", or says why not.
    void OpenMonitor();
    frmMonitor *Monitor() const;  // the monitor once opened
    // "校准..." (the "偏移值设置" panel's menu): the monitor as OpenMonitor opens it, and its
    // calibration assistant.
    void OpenCalibration();
    // The log's "保存...": writes the lines it holds to a file the user picks.
    void SaveLog();
    // The window's menu: "保存配置...", "载入配置..." (app/profilejob.h) for the station in "地址",
    // and "批量配置..." (app/frmbatch.h), on the open port.
    void SaveProfile();
    void LoadProfile(bool lineSettings);
    void OpenBatch();
    frmBatch *Batch() const;  // the batch once opened

    // When set, sent and received frames are echoed to the log.
    bool AllowMonitor = false;
    // The answer the last request button waits for.
    int PendingRequest = 0;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The window's making, step by step.
    void PrepareWindow();
    void PrepareTimers();
    void PrepareLocalControls();  // the lists, the baud guard, "Reset" and "CLR"
    void ConnectPortPanel();
    void ConnectRequests();
    void ConnectSearch();
    void ConnectMonitor();
    void ConnectProfiles();
    // The station in "地址" on the open port, or nothing once it is said why not.
    std::optional<int> OpenStation();
    void Form_Load(std::unique_ptr<SioLibrary> library);
    void Form_Unload();
    void cmdOpenPort_Click();
    void cmdClosePort_Click();
    // The end of an open that "打开" left connecting.
    void oComm_OnOpened();
    // How the open of "打开" ended: the panel, and the log line or the message.
    void ShowOpenOutcome();
    void ShowOpenFailure();
    void oComm_OnPortLost();
    void oComm_OnComm();
    void Timer1_Timer();
    // Decodes the answer to the request that went out last into its fields, and logs it; false
    // when it is no answer the request can have.
    bool ShowResponse(const QByteArray &frame);
    // After a write of a line setting or the address: what the module uses now.
    void ShowNewLineSetting(const RegisterWrite &written);
    void SearchKey_Pressed();
    void Command1_Click();
    void oAC_OnlyPanelRate(int CurCommPort, int CurBaudrate);
    void oAC_StartDetect(int CurCommPort, int CurBaudrate);
    void oAC_EndDetect(int CurCommPort, int CurBaudrate, bool isOK);
    void oAC_RecvData(const QByteArray &outData, bool &isContinue);
    void oAC_AllOK();
    void ReleaseSearch();
    void RunRequest(const RequestSpec &request);
    // The request composed from the fields, or nothing once the field that cannot be sent is
    // named.
    std::optional<ComposedRequest> ComposeOrSay(const RequestSpec &request);
    // Clears the request's fields and sends it: the answer awaited is now its. False when it did
    // not go out whole.
    bool SendRequest(const RequestSpec &request, const QString &text);
    // The panel, and the row where the panel has two, that a list is known by.
    QString ListTitle(const QComboBox *list) const;
    void TypeList_TextChanged(QComboBox *list, const QString &text);
    PanelValues CurrentValues() const;
    // The field's box or list; every field has one.
    QWidget *FieldControl(Field field) const;
    void ClearField(Field field);
    void ApplyUpdate(const FieldUpdate &update);

    std::unique_ptr<Ui::frmMain> ui_;
    TimerSource &time_;
    Timer *timerPCComm;
    Timer *Timer1;
    QByteArray lastRequest_;  // the latest frame that went out whole
    QString awaitedCaption_;  // of the latest request
    std::unique_ptr<cComm> oComm;
    // The open port's requests, the window's and the monitor's, one on the line at a time.
    RequestQueue *queue_ = nullptr;
    // The running search; deleted later, never inside its own handlers.
    QPointer<cAutoComm> oAC;
    std::optional<int> foundStation_;  // of the module the running search has found
    QPointer<frmMonitor> monitor_;
    QPointer<frmBatch> batch_;
};
