#include "app/frmmain.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>

#include "app/appinfo.h"
#include "app/classicframes.h"
#include "app/controlnames.h"
#include "app/frmbatch.h"
#include "app/frmmonitor.h"
#include "app/mainfonts.h"
#include "app/messagebox.h"
#include "app/placement.h"
#include "app/portpanel.h"
#include "app/profilejob.h"
#include "app/trafficlog.h"
#include "codec/frame.h"
#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"
#include "master/requestqueue.h"
#include "platform/portlock.h"
#include "platform/timers.h"
#include "platform/usersettings.h"
#include "search/cautocomm.h"
#include "serial/ccomm.h"
#include "serial/commtables.h"
#include "serial/openfailures.h"
#include "serial/porttable.h"
#include "serial/systemports.h"
#include "ui_frmmain.h"

namespace {

// Texts this window shows.
constexpr char kVersion[] = "V" KT84V_VERSION;
constexpr char kInitialLog[] =
    QT_TRANSLATE_NOOP("frmMain", "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n");
constexpr char kTypeListPrompt[] = QT_TRANSLATE_NOOP("frmMain", "请选择");
constexpr char kSensorFault[] =
    QT_TRANSLATE_NOOP("frmMain", "错误");  // a temperature whose sensor is open
constexpr char kWarningCaption[] = QT_TRANSLATE_NOOP("frmMain", "警告");
constexpr char kNoPortFound[] = QT_TRANSLATE_NOOP("frmMain", "未发现串口!");
constexpr char kPortHolder[] = QT_TRANSLATE_NOOP("frmMain", "占用程序: %1 (进程号 %2)");
constexpr char kPortLost[] = QT_TRANSLATE_NOOP("frmMain", "串口已断开!");
constexpr char kOpenedLine[] = QT_TRANSLATE_NOOP("frmMain", "串口已打开: %1, %2, %3, %4");
constexpr char kConnectingLine[] = QT_TRANSLATE_NOOP("frmMain", "正在连接 …");
constexpr char kClosedLine[] = QT_TRANSLATE_NOOP("frmMain", "串口已关闭");
constexpr char kLostLine[] = QT_TRANSLATE_NOOP("frmMain", "串口已断开");
constexpr char kPortNotOpen[] = QT_TRANSLATE_NOOP("frmMain", "串口未打开!");
constexpr char kSelectFirst[] =
    QT_TRANSLATE_NOOP("frmMain", "请先选择\r\n");  // and the list's title
constexpr char kSentLine[] = QT_TRANSLATE_NOOP("frmMain", "发送: \r\n");
constexpr char kSendFailedLine[] = QT_TRANSLATE_NOOP("frmMain", "发送失败: \r\n");
constexpr char kReceivedLine[] = QT_TRANSLATE_NOOP("frmMain", "接收: \r\n");
// What came while no request was on the line: a late answer, or noise.
constexpr char kDroppedLine[] = QT_TRANSLATE_NOOP("frmMain", "已丢弃 (迟到或无关): \r\n");
constexpr char kInvalidAnswerLine[] = QT_TRANSLATE_NOOP("frmMain", "应答无效: %1");
constexpr char kExceptionLine[] = QT_TRANSLATE_NOOP("frmMain", "异常应答: %1 %2");
constexpr char kSearchShortcut[] = "Ctrl+F";
constexpr char kMonitorShortcut[] = "Ctrl+T";
constexpr char kAttemptStarts[] = QT_TRANSLATE_NOOP("frmMain", "开始检测: COM-%1, 波特率 = %2");
constexpr char kAttemptEnds[] = QT_TRANSLATE_NOOP("frmMain", "完成检测: COM-%1, 波特率 = %2, %3");
constexpr char kAnswered[] = QT_TRANSLATE_NOOP("frmMain", "通讯正常");
constexpr char kTimedOut[] = QT_TRANSLATE_NOOP("frmMain", "通讯超时");
constexpr char kFoundLine[] = QT_TRANSLATE_NOOP("frmMain", "收到: \r\n    %1");
constexpr char kSearchDone[] = QT_TRANSLATE_NOOP("frmMain", "检测完成!");
constexpr char kSearchFound[] = QT_TRANSLATE_NOOP("frmMain", "检测完成! 站地址 = %1");
constexpr char kOffsetHint[] = QT_TRANSLATE_NOOP("frmMain", "范围 %1~%2, 例如 %3");
constexpr int kOffsetExampleTenths = 15;

// A field whose text cannot be sent, and what the user is told: for a text that is no number
// it can send, and for a number outside the range the field may send. An offset's message
// adds what the field takes.
struct BadFieldText {
    Field field;
    const char *text;
    const char *outOfRange;
    bool offset;
};
constexpr BadFieldText kBadFields[] = {
    {Field::Station, QT_TRANSLATE_NOOP("frmMain", "地址无效, 请输入数字!"),
     QT_TRANSLATE_NOOP("frmMain", "地址超出范围, 请输入 0-255!"), false},
    {Field::Ch1Offset, QT_TRANSLATE_NOOP("frmMain", "CH1偏移值无效!"), nullptr, true},
    {Field::Ch2Offset, QT_TRANSLATE_NOOP("frmMain", "CH2偏移值无效!"), nullptr, true},
    {Field::StationAddress, QT_TRANSLATE_NOOP("frmMain", "站地址无效, 请输入数字!"),
     QT_TRANSLATE_NOOP("frmMain", "站地址超出范围, 请输入 1-247!"), false},
};

// A message's text, and on a second line what more there is to say (nothing when empty).
QString WithDetail(const QString &text, const QString &detail)
{
    return detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;
}

// Who holds the device by its lock file, when a running process does.
QString PortHolderText(const QString &device)
{
    const LockHolder holder = RunningLockHolder(PortLockFile(device));
    return holder.name.isEmpty() ? QString()
                                 : frmMain::tr(kPortHolder).arg(holder.name).arg(holder.pid);
}

// Meaning of the exception codes a module answers with.
QString ExceptionMeaning(quint8 code)
{
    const ExceptionMeaningText *meaning = FindExceptionMeaning(code);
    return meaning ? ShownExceptionMeaning(*meaning) : QString();
}

// What the module's rate list falls back to from the rate the tool offers no line at.
constexpr int kBaudGuardRate = 9600;

// Beyond the wire time of the longest answer, how long a request waits before it is logged as
// unanswered: room for the module's turnaround and a slow adapter.
constexpr int kNoAnswerGraceMs = 1000;

// A dropped burst is logged up to this many bytes: a line that floods must not flood the log.
constexpr int kDroppedShownBytes = 64;

QString DroppedText(const QByteArray &bytes)
{
    QString text = frmMain::tr(kDroppedLine) + GetHEXString(bytes.left(kDroppedShownBytes));
    if (bytes.size() > kDroppedShownBytes) text += frmMain::tr(" … (共 %1 字节)").arg(bytes.size());
    return text;
}

// The row of a list whose panel has another of the same kind.
struct ListRow {
    const char *list;
    const char *row;
};
constexpr ListRow kListRows[] = {{"Array_type_CH1", "CH1"}, {"Array_type_CH2", "CH2"}};

// A catalogue caption in the window's language: its panel, row and button are the window's own
// texts, translated as they are there.
QString CaptionShown(const char *caption)
{
    QStringList parts = QString::fromUtf8(caption).split(QStringLiteral(" / "));
    for (QString &part : parts) {
        QStringList words = part.split(QLatin1Char(' '));
        for (QString &word : words) word = frmMain::tr(word.toUtf8().constData());
        part = words.join(QLatin1Char(' '));
    }
    return parts.join(QStringLiteral(" / "));
}

}  // namespace

frmMain::frmMain(std::unique_ptr<SioLibrary> library, TimerSource *time, QWidget *parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::frmMain>()),
      time_(time ? *time : SystemTimers()),
      timerPCComm(new Timer(time_, this)),
      Timer1(new Timer(time_, this))
{
    PrepareWindow();
    PrepareTimers();
    PrepareLocalControls();
    ConnectPortPanel();
    ConnectRequests();
    ConnectSearch();
    ConnectMonitor();
    ConnectProfiles();
    Form_Load(std::move(library));
}

void frmMain::PrepareWindow()
{
    ui_->setupUi(this);
    UseClassicFrames(this);
    setWindowTitle(tr("KT84-V 调试软件 %1 %2")
                       .arg(QString::fromLatin1(MakerUrl).toUpper(), QString::fromUtf8(kVersion)));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    CentreOnScreen(this);
    ApplyMainWindowFonts(this);
    PrepareLog(ui_->txtMonitor);
}

void frmMain::PrepareTimers()
{
    timerPCComm->setObjectName("timerPCComm");
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(ResponseDelayMs);
}

void frmMain::PrepareLocalControls()
{
    for (QComboBox *list : {ui_->Combt, ui_->bt}) list->addItems(ShownEntries(Reg::BaudRate));
    ui_->usart_stop->addItems(ShownEntries(Reg::StopBits));
    ui_->usart_PS->addItems(ShownEntries(Reg::Parity));
    ui_->Array_type_CH1->addItems(ShownEntries(Reg::Ch1Type));
    ui_->Array_type_CH2->addItems(ShownEntries(Reg::Ch2Type));
    // Lists without a selection until the user or an answer makes one.
    for (QComboBox *list : {ui_->bt, ui_->usart_stop, ui_->usart_PS}) list->setCurrentIndex(-1);
    for (QComboBox *list : {ui_->Array_type_CH1, ui_->Array_type_CH2}) {
        list->setCurrentIndex(-1);
        list->setEditText(tr(kTypeListPrompt));
        connect(list, &QComboBox::editTextChanged, this,
                [this, list](const QString &text) { TypeList_TextChanged(list, text); });
    }
    connect(ui_->bt, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (ModuleBaudRate(index) == ShunnedModuleRate)
            ui_->bt->setCurrentIndex(ModuleBaudIndex(kBaudGuardRate));
    });
    connect(ui_->Command24, &QPushButton::clicked, this, [this] {
        ui_->just1->setText("0");
        ui_->just2->setText("0");
    });
    connect(ui_->Command10, &QPushButton::clicked, this, [this] {
        ui_->Array_type_CH1->setCurrentIndex(0);
        ui_->Array_type_CH2->setCurrentIndex(0);
    });
    connect(ui_->Command23, &QPushButton::clicked, this,
            [this] { SetLogText(ui_->txtMonitor, " "); });
}

void frmMain::ConnectPortPanel()
{
    connect(ui_->cmdOpenPort, &QPushButton::clicked, this, &frmMain::cmdOpenPort_Click);
    connect(ui_->cmdClosePort, &QPushButton::clicked, this, &frmMain::cmdClosePort_Click);
    connect(ui_->ComboPort, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { ShowPortDevice(ui_->ComboPort); });
}

void frmMain::ConnectRequests()
{
    for (const RequestSpec &request : RequestCatalogue()) {
        auto *button = findChild<QPushButton *>(QLatin1String(RequestButton(request.id)));
        Q_ASSERT(button);
        connect(button, &QPushButton::clicked, this, [this, &request] { RunRequest(request); });
    }
    // Connected here, before any search: during one the engine's handler of the same timer
    // runs after this one.
    connect(Timer1, &Timer::timeout, this, &frmMain::Timer1_Timer);
}

void frmMain::ConnectSearch()
{
    // The search button lies outside its panel where no mouse reaches it: a key does, and
    // says why when the button cannot be used.
    auto *searchKey = new QShortcut(QKeySequence(QString::fromLatin1(kSearchShortcut)), this);
    connect(searchKey, &QShortcut::activated, this, &frmMain::SearchKey_Pressed);
    connect(ui_->Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
}

void frmMain::ConnectMonitor()
{
    auto *monitorKey = new QShortcut(QKeySequence(QString::fromLatin1(kMonitorShortcut)), this);
    connect(monitorKey, &QShortcut::activated, this, &frmMain::OpenMonitor);
    ui_->Frame3->setToolTip(tr("右键或按 %1 打开实时曲线").arg(kMonitorShortcut));
    ui_->Frame3->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->Frame3, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(tr("实时曲线"), QKeySequence(QString::fromLatin1(kMonitorShortcut)), this,
                       &frmMain::OpenMonitor);
        menu.exec(ui_->Frame3->mapToGlobal(at));
    });
    ui_->Frame2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->Frame2, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(tr("校准..."), this, &frmMain::OpenCalibration);
        menu.exec(ui_->Frame2->mapToGlobal(at));
    });
    ui_->txtMonitor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->txtMonitor, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        std::unique_ptr<QMenu> menu(ui_->txtMonitor->createStandardContextMenu());
        menu->addSeparator();
        menu->addAction(tr("保存..."), this, &frmMain::SaveLog);
        menu->exec(ui_->txtMonitor->mapToGlobal(at));
    });
}

void frmMain::ConnectProfiles()
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(tr("保存配置..."), this, &frmMain::SaveProfile);
        menu.addAction(tr("载入配置..."), this, [this] { LoadProfile(false); });
        menu.addAction(tr("载入配置 (含通讯设置)..."), this, [this] { LoadProfile(true); });
        menu.addSeparator();
        menu.addAction(tr("批量配置..."), this, &frmMain::OpenBatch);
        menu.exec(mapToGlobal(at));
    });
}

std::optional<int> frmMain::OpenStation()
{
    if (!oComm->PortOpen()) {
        ShowMessage(this, tr(kPortNotOpen), QMessageBox::Information);
        return std::nullopt;
    }
    // The station as the panel's "读取所有" would ask it.
    const auto composed = ComposeOrSay(FindRequest(RequestId::ReadTemps));
    if (!composed) return std::nullopt;
    return composed->station;
}

void frmMain::SaveProfile()
{
    if (const auto station = OpenStation())
        ProfileJob::Save(this, *queue_, *station,
                         [this](const QString &line) { AddMonitorLine(line); });
}

void frmMain::LoadProfile(bool lineSettings)
{
    if (const auto station = OpenStation())
        ProfileJob::Load(this, *queue_, *oComm, *station, lineSettings,
                         [this](const QString &line) { AddMonitorLine(line); });
}

void frmMain::OpenBatch()
{
    if (!oComm->PortOpen()) {
        ShowMessage(this, tr(kPortNotOpen), QMessageBox::Information);
        return;
    }
    if (!batch_) batch_ = new frmBatch(*queue_, *oComm, this);
    batch_->show();
    batch_->raise();
    batch_->activateWindow();
}

frmBatch *frmMain::Batch() const
{
    return batch_;
}

void frmMain::OpenMonitor()
{
    const auto station = OpenStation();
    if (!station) return;
    if (!monitor_) {
        monitor_ = new frmMonitor(*oComm, *queue_, time_, this);
        connect(monitor_, &frmMonitor::Traffic, this,
                [this](const QByteArray &frame, FrameKind kind) {
                    if (kind == FrameKind::Dropped) AddMonitorLine(DroppedText(frame));
                    else
                        AddMonitorLine(tr(kind == FrameKind::Sent ? kSentLine : kReceivedLine) +
                                       GetHEXString(frame));
                });
        connect(monitor_, &frmMonitor::ContinueAsked, this, &frmMain::OpenMonitor);
    }
    monitor_->StartSampling(*station);
    monitor_->show();
    monitor_->raise();
    monitor_->activateWindow();
}

void frmMain::OpenCalibration()
{
    OpenMonitor();
    if (monitor_ && monitor_->Sampler().Running()) monitor_->OpenCalibration();
}

frmMonitor *frmMain::Monitor() const
{
    return monitor_;
}

void frmMain::SaveLog()
{
    const QString path = AskSaveFileName(
        this, {tr("保存通讯记录"), tr("文本文件 (*.txt)"), QStringLiteral("txt"), QString()});
    if (path.isEmpty()) return;
    QString error;
    if (!SaveLogFile(ui_->txtMonitor, path, error))
        ShowMessage(this, tr("无法写入 %1: %2").arg(path, error), QMessageBox::Warning);
}

frmMain::~frmMain()
{
    Form_Unload();
}

void frmMain::Form_Load(std::unique_ptr<SioLibrary> library)
{
    AllowMonitor = true;
    ui_->StopBit->setCurrentIndex(0);
    ui_->Parity->setCurrentIndex(0);
    oComm = std::make_unique<cComm>(std::move(library), &time_.Clock());
    oComm->InitObject(timerPCComm);
    queue_ = new RequestQueue(*oComm, time_, this);
    connect(queue_, &RequestQueue::Dropped, this,
            [this](const QByteArray &bytes) { AddMonitorLine(DroppedText(bytes)); });
    connect(oComm.get(), &cComm::OnPortLost, this, &frmMain::oComm_OnPortLost);
    connect(oComm.get(), &cComm::OnOpened, this, &frmMain::oComm_OnOpened);
    connect(oComm.get(), &cComm::OnComm, this, &frmMain::oComm_OnComm);
    SetButtonState();
    QVector<int> ports;
    if (oComm->GetComPortList(ports) > 0) FillPortList(ui_->ComboPort, ports);
    else ShowMessage(this, tr(kNoPortFound), QMessageBox::Information, tr(kWarningCaption));

    const int baudrate = SavedIndex(BaudrateKey);
    ui_->Combt->setCurrentIndex(baudrate >= 0 && baudrate < ui_->Combt->count() ? baudrate : 0);
    SetLogText(ui_->txtMonitor, tr(kInitialLog));
    if (!UserSettings().Whole()) {
        ShowMessage(this,
                    tr("设置文件 %1 无法完整读取, 本次不保存设置!").arg(UserSettings::FileName()),
                    QMessageBox::Warning, tr(kWarningCaption));
    }
}

void frmMain::Form_Unload()
{
    // Before the port object goes: the monitor samples on it, and its record is completed.
    if (monitor_) monitor_->close();
    delete monitor_;
    delete batch_;  // before the queue it sends through
    ReleaseSearch();
    if (!oComm) return;
    delete queue_;  // before the port it queues for
    queue_ = nullptr;
    oComm->CloseComm();
    oComm.reset();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

void frmMain::AddMonitorLine(const QString &text)
{
    AppendLogLine(ui_->txtMonitor, text);
}

void frmMain::SetButtonState()
{
    // While a device server connects, "关闭" ends the connect.
    const bool open = oComm && (oComm->PortOpen() || oComm->Opening());
    ui_->ComboPort->setEnabled(!open);
    ui_->cmdOpenPort->setEnabled(!open);
    ui_->cmdClosePort->setEnabled(open);
}

void frmMain::cmdOpenPort_Click()
{
    const QString portText = ui_->ComboPort->currentText();
    if (portText.isEmpty()) {
        ShowMessage(this, tr("请先选择串口"), QMessageBox::Information);
        return;
    }
    const int port = portText.mid(3).toInt();
    const int rate = ui_->Combt->currentText().toInt();
    const int result =
        oComm->StartOpen(port, rate, ui_->StopBit->currentIndex(), ui_->Parity->currentIndex());
    SaveIndex(ComPortKey, ui_->ComboPort->currentIndex());
    SaveIndex(BaudrateKey, ui_->Combt->currentIndex());
    if (result != cComm::OpenPending) {
        ShowOpenOutcome();
        return;
    }
    ui_->Command1->setEnabled(false);
    SetButtonState();
    AddMonitorLine(tr(kConnectingLine));
}

void frmMain::oComm_OnOpened()
{
    if (oAC) return;                  // the search's own attempt
    ui_->Command1->setEnabled(true);  // it waited for the connect's end
    ShowOpenOutcome();
}

void frmMain::ShowOpenOutcome()
{
    SetButtonState();
    if (!oComm->PortOpen()) {
        ShowOpenFailure();
        return;
    }
    // The search would close the port under the user; it waits until "关闭".
    ui_->Command1->setEnabled(false);
    AddMonitorLine(tr(kOpenedLine)
                       .arg(PortName(oComm->PortNumber()), QString::number(oComm->Baudrate()),
                            ui_->StopBit->itemText(oComm->StopBit()),
                            ui_->Parity->itemText(oComm->Parity())));
}

void frmMain::ShowOpenFailure()
{
    const int port = oComm->PortNumber();
    const QString device = PortDevice(port);
    const int error = oComm->LastOpenError();
    OpenFailureFacts facts;
    facts.where = PortName(port);
    facts.device = device;
    facts.port = port;
    facts.rate = oComm->Baudrate();
    QString text = OpenFailureText(error, facts, OpenFailureLanguage::Window);
    if (error == SIO_BUSY) text = WithDetail(text, PortHolderText(device));
    ShowMessage(this, text, QMessageBox::Warning, tr(kWarningCaption));
}

void frmMain::cmdClosePort_Click()
{
    if (monitor_) monitor_->PortClosed(false);
    if (batch_) batch_->PortClosed();
    queue_->DropWaiting();
    oComm->CloseComm();
    SetButtonState();
    ui_->Command1->setEnabled(true);
    AddMonitorLine(tr(kClosedLine));
}

void frmMain::oComm_OnPortLost()
{
    if (monitor_) monitor_->PortClosed(true);
    if (batch_) batch_->PortClosed();
    queue_->DropWaiting();
    SetButtonState();
    if (oAC) return;  // the search's own attempt: it ends as timed out
    ui_->Command1->setEnabled(true);
    AddMonitorLine(tr(kLostLine));
    ShowMessage(this, tr(kPortLost), QMessageBox::Warning, tr(kWarningCaption));
}

PanelValues frmMain::CurrentValues() const
{
    PanelValues values;
    for (Field field : {Field::Station, Field::Ch1Offset, Field::Ch2Offset, Field::StationAddress})
        values.texts.insert(field, qobject_cast<QLineEdit *>(FieldControl(field))->text());
    for (Field field :
         {Field::BaudRate, Field::StopBits, Field::Parity, Field::Ch1Type, Field::Ch2Type})
        values.indexes.insert(field,
                              qobject_cast<QComboBox *>(FieldControl(field))->currentIndex());
    return values;
}

void frmMain::RunRequest(const RequestSpec &request)
{
    for (Field field : request.requiredSelections) {
        const auto *list = qobject_cast<QComboBox *>(FieldControl(field));
        if (list->currentIndex() < 0) {
            ShowMessage(this, tr(kSelectFirst) + ListTitle(list));
            return;
        }
    }
    const auto composed = ComposeOrSay(request);
    if (!composed) return;
    const QString text = composed->text;
    // With the port closed the request says so at once.
    if (!oComm->PortOpen()) {
        SendRequest(request, text);
        return;
    }
    // A repeated click of a request that is out or waiting already is that one request: the
    // same button, and the same text composed with the fields as they were at the click.
    queue_->Put(RequestQueue::OwnedRequest{
        QString::fromLatin1(RequestButton(request.id)) + QLatin1Char(' ') + text, MakeFrame(text),
        [this, &request, text] { return SendRequest(request, text); },
        qRound(LongestAnswerBytes * oComm->CharTimeMs()) + kNoAnswerGraceMs,
        [this] { AddMonitorLine(tr("无应答: %1").arg(awaitedCaption_)); }});
}

std::optional<ComposedRequest> frmMain::ComposeOrSay(const RequestSpec &request)
{
    const ComposedRequest composed = ComposeRequest(request, CurrentValues());
    if (!composed.badField) return composed;
    // Nothing is cleared and nothing sent: the user mends the field and tries again.
    for (const BadFieldText &bad : kBadFields) {
        if (*composed.badField != bad.field) continue;
        const QString text = composed.outOfRange ? tr(bad.outOfRange) : tr(bad.text);
        const QString hint =
            bad.offset ? tr(kOffsetHint)
                             .arg(TenthsText(MinOffsetTenths), TenthsText(MaxOffsetTenths),
                                  TenthsText(kOffsetExampleTenths))
                       : QString();
        ShowMessage(this, WithDetail(text, hint), QMessageBox::Information);
    }
    return std::nullopt;
}

bool frmMain::SendRequest(const RequestSpec &request, const QString &text)
{
    for (Field field : request.cleared) ClearField(field);
    PendingRequest = request.pendingCode;
    awaitedCaption_ = CaptionShown(request.caption);
    return SendCommand(text);
}

QString frmMain::ListTitle(const QComboBox *list) const
{
    const auto *panel = qobject_cast<const QGroupBox *>(list->parentWidget());
    QString title = panel ? panel->title() : list->objectName();
    for (const ListRow &row : kListRows) {
        if (list->objectName() == QLatin1String(row.list))
            title += QLatin1Char(' ') + QLatin1String(row.row);
    }
    return title;
}

void frmMain::TypeList_TextChanged(QComboBox *list, const QString &text)
{
    // The selection is the entry the text names, and no entry when it names none: "设置" sends
    // what the list shows, never an earlier choice behind a typed text.
    const int named = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (named == list->currentIndex()) return;
    const int cursor = list->lineEdit()->cursorPosition();
    list->setCurrentIndex(named);
    if (named >= 0) return;
    list->setEditText(text);  // taking the selection away empties the text
    list->lineEdit()->setCursorPosition(cursor);
}

QWidget *frmMain::FieldControl(Field field) const
{
    auto *control = findChild<QWidget *>(QLatin1String(FieldControlName(field)));
    Q_ASSERT(control);
    return control;
}

void frmMain::ClearField(Field field)
{
    QWidget *control = FieldControl(field);
    if (auto *box = qobject_cast<QLineEdit *>(control)) {
        box->setText(" ");
    } else if (auto *list = qobject_cast<QComboBox *>(control)) {
        list->setCurrentIndex(-1);
        if (list->isEditable()) list->setEditText(" ");
    }
}

bool frmMain::SendCommand(const QString &text)
{
    const QByteArray frame = MakeFrame(text);
    lastRequest_.clear();
    if (!oComm->PortOpen()) {
        ShowMessage(this, tr(kPortNotOpen), QMessageBox::Information);
        return false;
    }
    // Whatever came before this request is no answer to it.
    oComm->DiscardInput();
    // A frame that did not go out whole is logged as such, never as sent.
    const bool sent = oComm->SendData(frame);
    if (AllowMonitor) AddMonitorLine(tr(sent ? kSentLine : kSendFailedLine) + GetHEXString(frame));
    if (!sent) return false;  // a frame not sent whole is answered by nothing
    lastRequest_ = frame;
    return true;
}

void frmMain::oComm_OnComm()
{
    if (PendingRequest == Pending::Search) return;
    // What comes while no request of the window's is on the line the queue drops.
    if (!queue_->ReceptionEnded()) return;
    Timer1->stop();
    Timer1->start();
}

void frmMain::Timer1_Timer()
{
    Timer1->stop();
    if (PendingRequest != Pending::Search) ProcessResponse();
}

void frmMain::ProcessResponse()
{
    // Its request was forgotten meanwhile (the port closed): what came is no answer.
    if (!queue_->OwnedOnLine()) {
        queue_->DropStray();
        return;
    }
    queue_->End(ShowResponse(oComm->GetData()));
}

bool frmMain::ShowResponse(const QByteArray &frame)
{
    const DecodedResponse decoded = DecodeResponse(PendingRequest, lastRequest_, frame);
    for (const FieldUpdate &update : decoded.updates) ApplyUpdate(update);
    if (decoded.valid && AllowMonitor) {
        AddMonitorLine(tr(kReceivedLine) + GetHEXString(frame));
        if (decoded.exceptionCode) {
            const quint8 code = *decoded.exceptionCode;
            const QString hex = QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
            AddMonitorLine(tr(kExceptionLine).arg(hex, ExceptionMeaning(code)).trimmed());
        }
    }
    // Damaged, cut short, from another station or not what was asked: said in one line.
    if (!decoded.valid || decoded.fit == FrameFit::Misfit) {
        AddMonitorLine(tr(kInvalidAnswerLine).arg(awaitedCaption_));
        return false;
    }
    if (PendingRequest == Pending::WriteOnly && decoded.fit == FrameFit::Answer &&
        quint8(frame.at(1)) != Fn::ReadRegisters) {
        AddMonitorLine(tr("设置成功"));
        if (const std::optional<RegisterWrite> written = SingleRegisterWrite(lastRequest_))
            ShowNewLineSetting(*written);
    }
    return true;
}

void frmMain::ShowNewLineSetting(const RegisterWrite &written)
{
    // The module takes these once its answer is out: the port, or the address, must follow.
    const auto entry = [](const QComboBox *list, int index) {
        const QString text = list->itemText(index);
        return text.isEmpty() ? QString::number(index) : text;
    };
    switch (written.reg) {
        case Reg::BaudRate: {
            const int rate = ModuleBaudRate(written.value);
            AddMonitorLine(GetBaudCode(rate) < 0
                               ? tr("模块波特率现为 %1, 本软件不支持此波特率").arg(rate)
                               : tr("模块波特率现为 %1, 请以此波特率重新打开串口").arg(rate));
            break;
        }
        case Reg::StopBits:
            AddMonitorLine(tr("模块停止位现为 %1, 请以此停止位重新打开串口")
                               .arg(entry(ui_->usart_stop, written.value)));
            break;
        case Reg::Parity:
            AddMonitorLine(tr("模块校验现为 %1, 请以此校验重新打开串口")
                               .arg(entry(ui_->usart_PS, written.value)));
            break;
        case Reg::StationAddress:
            AddMonitorLine(tr("模块站地址现为 %1, 请把地址改为 %1").arg(written.value));
            break;
        default:
            break;
    }
}

void frmMain::ApplyUpdate(const FieldUpdate &update)
{
    QWidget *control = FieldControl(update.field);
    if (update.index >= 0) {
        // A selection made here runs the list's own handlers, the baud guard among them.
        auto *list = qobject_cast<QComboBox *>(control);
        Q_ASSERT(list);
        list->setCurrentIndex(update.index);
    } else {
        auto *box = qobject_cast<QLineEdit *>(control);
        Q_ASSERT(box);
        box->setText(update.sensorFault ? tr(kSensorFault) : update.text);
    }
}

void frmMain::Command1_Click()
{
    ui_->CH1->setText(" ");
    ui_->bt->setCurrentIndex(0);
    ui_->just1->setText(" ");
    ui_->fhGPRSaddr->setText(" ");
    ui_->Command1->setEnabled(false);
    PendingRequest = Pending::Search;
    queue_->DropWaiting();  // the search closes the port
    foundStation_.reset();

    ReleaseSearch();
    oAC = new cAutoComm(this);
    connect(oAC, &cAutoComm::OnlyPanelRate, this, &frmMain::oAC_OnlyPanelRate);
    connect(oAC, &cAutoComm::StartDetect, this, &frmMain::oAC_StartDetect);
    connect(oAC, &cAutoComm::EndDetect, this, &frmMain::oAC_EndDetect);
    connect(oAC, &cAutoComm::RecvData, this, &frmMain::oAC_RecvData);
    connect(oAC, &cAutoComm::AllOK, this, &frmMain::oAC_AllOK);
    oAC->InitComm(oComm.get(), Timer1, cAutoComm::ProbeFrame());
    oAC->SetPanelBaudrate(ui_->Combt->currentText().toInt());
    oAC->StartAutoDetect();
}

void frmMain::SearchKey_Pressed()
{
    if (ui_->Command1->isEnabled()) ui_->Command1->click();
    // The button's tooltip says what stands in its way.
    else if (oComm->PortOpen() && !oAC)
        ShowMessage(this, ui_->Command1->toolTip(), QMessageBox::Information);
}

void frmMain::oAC_OnlyPanelRate(int CurCommPort, int CurBaudrate)
{
    AddMonitorLine(tr("COM-%1 为透传设备服务器, 波特率在服务器中设定: 只以 %2 检测一次")
                       .arg(CurCommPort)
                       .arg(CurBaudrate));
}

void frmMain::oAC_StartDetect(int CurCommPort, int CurBaudrate)
{
    AddMonitorLine(tr(kAttemptStarts).arg(CurCommPort).arg(CurBaudrate));
}

void frmMain::oAC_EndDetect(int CurCommPort, int CurBaudrate, bool isOK)
{
    AddMonitorLine(
        tr(kAttemptEnds).arg(CurCommPort).arg(CurBaudrate).arg(tr(isOK ? kAnswered : kTimedOut)));
}

void frmMain::oAC_RecvData(const QByteArray &outData, bool &isContinue)
{
    AddMonitorLine(tr(kFoundLine).arg(GetHEXString(outData)));
    isContinue = false;
    const int port = ui_->ComboPort->findText(PortName(oAC->ComPort()), Qt::MatchExactly);
    if (port >= 0) ui_->ComboPort->setCurrentIndex(port);
    for (int i = 0; i < ui_->Combt->count(); ++i) {
        if (ui_->Combt->itemText(i).toInt() == oAC->Baudrate()) {
            ui_->Combt->setCurrentIndex(i);
            break;
        }
    }
    // The line the module answered on, and its station, which every answer carries first: "打开"
    // and any request reach it at once.
    ui_->StopBit->setCurrentIndex(oAC->StopBits());
    ui_->Parity->setCurrentIndex(oAC->Parity());
    foundStation_ = quint8(outData.at(0));
    ui_->Slaveaddr->setText(QString::number(*foundStation_));
}

void frmMain::oAC_AllOK()
{
    AddMonitorLine(foundStation_ ? tr(kSearchFound).arg(*foundStation_) : tr(kSearchDone));
    ReleaseSearch();
    ui_->Command1->setEnabled(true);
}

void frmMain::ReleaseSearch()
{
    if (!oAC) return;
    // AllOK is raised from inside the engine's own tick handler: it is deleted once that returns.
    oAC->Stop();
    oAC->disconnect(this);
    oAC->deleteLater();
    oAC = nullptr;
}
