// The main window: its layout as loaded, its local controls, the traffic log, and the port
// panel against the simulated module on pseudo-terminals.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionGroupBox>
#include <QTextBlock>
#include <QTimer>

#include "app/controlnames.h"
#include "app/frmmain.h"
#include "app/trafficlog.h"
#include "device/requests.h"
#include "platform/portlock.h"
#include "platform/timers.h"
#include "platform/usersettings.h"
#include "serial/ccomm.h"
#include "serial/porttable.h"
#include "serial/sionetwork.h"
#include "serial/systemports.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/deviceserver.h"
#include "tests/support/failingservers.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testenv.h"
#include "tests/support/windowrig.h"

namespace {

// Positions count here as much as values: the tests pick rates by index (5 is 9600, 8 is 43000, 11
// is 115200), and the settings file keeps the index. An entry put in the middle would shift those
// behind it.
const QStringList kBauds = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                            "19200", "38400", "43000", "56000", "57600", "115200"};

// One row of the layout test. name doubles as the data tag by which layout() finds the control, so
// it has to be unique. The point sizes are whole, half or quarter points, exact in binary, so they
// can be compared directly.
struct Control {
    const char *name;
    const char *parent;
    QRect geometry;
    QString text;  // caption, title or initial text
    QString toolTip;
    QStringList entries;
    qreal points;
};

// Every control of the window: where it is, what it says, how big its font is.
const QList<Control> &Layout()
{
    // Built once, at the first call. Geometry is relative to the parent: CH1 at (7, 21) in Frame3
    // at (18, 144) stands at (25, 165) in the window. Command1 begins at x = 272 in a Frame1 only
    // 254 wide, so none of it shows; searchButtonClippedButEnabled() holds that fixed.
    static const QList<Control> controls = {
        {"Label5", "frmMain", {15, 8, 684, 41}, "KT84-V 调试软件", "", {}, 27.75},
        {"Frame1", "frmMain", {16, 56, 254, 73}, "通迅口", "", {}, 9},
        {"ComboPort", "Frame1", {8, 16, 65, 20}, "", "", {}, 9},
        {"Combt", "Frame1", {80, 16, 81, 22}, "", "不支持43000", kBauds, 10.5},
        {"StopBit", "Frame1", {168, 16, 81, 22}, "", "不支持1.5位", {"1", "2"}, 10.5},
        {"Parity", "Frame1", {168, 40, 81, 22}, "", "", {"None", "Odd", "Even"}, 10.5},
        {"cmdClosePort", "Frame1", {32, 40, 37, 23}, "关闭", "", {}, 9},
        {"cmdOpenPort", "Frame1", {96, 39, 39, 23}, "打开", "", {}, 9},
        {"Command1", "Frame1", {272, 15, 97, 49}, "自动查找", "请先关闭串口", {}, 14.25},
        {"Frame15", "frmMain", {280, 72, 65, 54}, "地址", "", {}, 10.5},
        {"Slaveaddr", "Frame15", {7, 21, 49, 25}, "0", "需要配置的设备的站地址", {}, 14.25},
        {"Command16", "frmMain", {360, 80, 73, 49}, "进入设置", "使模块进入设置模式", {}, 10.5},
        {"Frame3",
         "frmMain",
         {18, 144, 209, 117},
         "实时温度(℃)",
         "右键或按 Ctrl+T 打开实时曲线",
         {},
         10.5},
        {"CH1", "Frame3", {7, 21, 113, 25}, "", "", {}, 14.25},
        {"Command8", "Frame3", {135, 21, 57, 25}, "读取", "", {}, 14.25},
        {"CH2", "Frame3", {6, 51, 113, 25}, "", "", {}, 14.25},
        {"Command9", "Frame3", {134, 51, 57, 25}, "读取", "", {}, 14.25},
        {"Command12", "Frame3", {45, 84, 111, 25}, "读取所有", "", {}, 10.5},
        {"Frame2", "frmMain", {240, 144, 209, 117}, "偏移值设置", "(-12.8-12.7)", {}, 10.5},
        {"Command3", "Frame2", {8, 24, 57, 25}, "设置", "", {}, 14.25},
        {"just1", "Frame2", {72, 24, 57, 25}, "0", "设置范围为(-12.8~12.7)", {}, 14.25},
        {"Command2", "Frame2", {144, 24, 57, 25}, "读取", "", {}, 14.25},
        {"Command13", "Frame2", {9, 54, 57, 25}, "设置", "", {}, 14.25},
        {"just2", "Frame2", {73, 54, 57, 25}, "0", "设置范围为(-12.8~12.7)", {}, 14.25},
        {"Command14", "Frame2", {145, 54, 57, 25}, "读取", "", {}, 14.25},
        {"Command19", "Frame2", {9, 84, 90, 25}, "设置所有", "", {}, 10.5},
        {"Command22", "Frame2", {108, 84, 93, 25}, "读取所有", "", {}, 10.5},
        {"Command24", "Frame2", {156, 0, 52, 22}, "Reset", "", {}, 9},
        {"Frame4", "frmMain", {456, 141, 245, 117}, "传感器类型设置", "(-12.8-12.7)", {}, 10.5},
        {"Command26", "Frame4", {9, 24, 49, 25}, "设置", "", {}, 14.25},
        {"Array_type_CH1", "Frame4", {66, 24, 81, 22}, "请选择", "", {"PT100", "PT1000"}, 10.5},
        {"Command27", "Frame4", {153, 24, 82, 25}, "读取CH1", "", {}, 14.25},
        {"Command41", "Frame4", {9, 57, 49, 25}, "设置", "", {}, 14.25},
        {"Array_type_CH2", "Frame4", {65, 57, 81, 22}, "请选择", "", {"PT100", "PT1000"}, 10.5},
        {"Command40", "Frame4", {153, 57, 82, 25}, "读取CH2", "", {}, 14.25},
        {"Command15", "Frame4", {9, 84, 90, 25}, "设置所有", "", {}, 10.5},
        {"Command11", "Frame4", {108, 84, 93, 25}, "读取所有", "", {}, 10.5},
        {"Command10", "Frame4", {183, 0, 52, 22}, "Reset", "", {}, 9},
        {"Frame5", "frmMain", {18, 264, 209, 57}, "站地址设置", "", {}, 10.5},
        {"Command21", "Frame5", {8, 24, 57, 25}, "设置", "", {}, 14.25},
        {"fhGPRSaddr", "Frame5", {72, 24, 57, 25}, "1", "", {}, 14.25},
        {"Command20", "Frame5", {144, 24, 57, 25}, "读取", "", {}, 14.25},
        {"Frame7", "frmMain", {240, 264, 209, 57}, "波特率", "", {}, 10.5},
        {"Command6", "Frame7", {8, 24, 49, 25}, "设置", "", {}, 14.25},
        {"bt", "Frame7", {64, 24, 81, 22}, "", "不支持43000", kBauds, 10.5},
        {"Command7", "Frame7", {152, 24, 49, 25}, "读取", "", {}, 14.25},
        {"Frame6", "frmMain", {456, 264, 209, 57}, "模块温度", "", {}, 10.5},
        {"NtcTemp", "Frame6", {16, 24, 113, 25}, "1", "", {}, 14.25},
        {"Command25", "Frame6", {144, 24, 57, 25}, "读取", "", {}, 14.25},
        {"Frame24", "frmMain", {16, 328, 209, 57}, "停止位", "", {}, 10.5},
        {"Command64", "Frame24", {8, 24, 49, 25}, "设置", "", {}, 14.25},
        {"usart_stop",
         "Frame24",
         {64, 24, 81, 22},
         "",
         "PC端不支持1.5，可使用2.0停止位测试",
         {"1.0", "1.5", "2.0"},
         10.5},
        {"Command65", "Frame24", {152, 24, 49, 25}, "读取", "", {}, 14.25},
        {"Frame23", "frmMain", {240, 328, 209, 59}, "校验", "", {}, 10.5},
        {"Command60", "Frame23", {8, 24, 49, 25}, "设置", "", {}, 14.25},
        {"usart_PS",
         "Frame23",
         {64, 24, 81, 22},
         "",
         "可设置为物理量或AD值显示",
         {"NONE", "ODD", "EVEN"},
         10.5},
        {"Command55", "Frame23", {152, 24, 49, 25}, "读取", "", {}, 14.25},
        {"Frame8", "frmMain", {456, 328, 209, 54}, "ID", "", {}, 10.5},
        {"random_ID", "Frame8", {7, 21, 113, 25}, "", "硬件随机编号", {}, 14.25},
        {"Command36", "Frame8", {135, 21, 57, 25}, "读取", "", {}, 14.25},
        {"Command23", "frmMain", {616, 384, 55, 22}, "CLR", "", {}, 14.25},
        {"txtMonitor", "frmMain", {16, 392, 682, 107}, "", "", {}, 9},
    };
    return controls;
}

// What a control says, for the table's text column. A list counts only if it is editable, since
// otherwise its text is just the chosen entry. Other types, such as the log, give an empty string,
// which is why txtMonitor has "" there though it starts with two lines in it.
QString ShownText(QWidget *w)
{
    if (auto *box = qobject_cast<QGroupBox *>(w)) return box->title();
    if (auto *button = qobject_cast<QPushButton *>(w)) return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w)) return edit->text();
    if (auto *label = qobject_cast<QLabel *>(w)) return label->text();
    if (auto *list = qobject_cast<QComboBox *>(w))
        return list->isEditable() ? list->currentText() : "";
    return {};
}

QStringList Entries(QWidget *w)
{
    QStringList entries;
    if (auto *list = qobject_cast<QComboBox *>(w)) {
        for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    }
    return entries;
}

// The key comes without its group: "ComPort" is looked up as Config/ComPort. The value is text, so
// a stored index has to be compared as "1", not 1.
QString Saved(const char *key)
{
    return UserSettings().Value(QLatin1String("Config/") + key);
}

// To be called before the window is built, as the constructor is what reads the settings. A failed
// QVERIFY leaves only this helper; the calling test goes on, marked as failed.
void Save(const char *key, const QString &value)
{
    UserSettings settings;
    settings.SetValue(QLatin1String("Config/") + key, value);
    QVERIFY(settings.Save());
}

}  // namespace

class TestFrmMain : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void layout_data();
    void layout();
    void window();
    void searchButtonClippedButEnabled();
    void controlsInsideFrames();
    void requestCaptions();
    void everyFieldHasItsControl();
    void initialState();
    void baudGuard();
    void resets();
    void log();
    void logFollowsNewestLine();
    void logKeepsItsLastLines();
    void firstRunListsPorts();
    void openSavesAndRestores();
    void savedSettingsOutOfRange_data();
    void savedSettingsOutOfRange();
    void noPortAtAll();
    void failedOpenReported_data();
    void failedOpenReported();
    void portHeldElsewhere_data();
    void portHeldElsewhere();
    void lostPortClosesPanel();
    void portEventsLogged();
    void readsThroughDeviceServer_data();
    void readsThroughDeviceServer();
    void deviceServerFailures_data();
    void deviceServerFailures();
    void deviceServerDropsMidAnswer();
    void connectCancelled_data();
    void connectCancelled();

private:
    void StartModules(int count);
    std::vector<std::unique_ptr<SimModuleOnPty>> sims_;
};

// Qt Test runs this before each test function and each data row. Modules, settings and port
// mapping of the previous one are gone then, so a window built without StartModules() or a mapping
// of its own finds no port and says so.
void TestFrmMain::init()
{
    sims_.clear();
    QFile::remove(UserSettings::FileName());
    MapPorts({});
}

// Maps the modules to COM1, COM3 and COM12, in that order, so count is at most 3 and sims_[i]
// belongs to entry i of the port list: entry 1 is COM3, not COM1. The gaps keep port number and
// list index apart. The window has to be built after this call to list them.
void TestFrmMain::StartModules(int count)
{
    sims_.clear();
    QMap<int, QString> map;
    const int ports[] = {1, 3, 12};
    for (int i = 0; i < count; ++i) {
        sims_.push_back(std::make_unique<SimModuleOnPty>());
        QVERIFY(sims_.back()->Start());
        map[ports[i]] = sims_.back()->DevicePath();
    }
    MapPorts(map);
}

void TestFrmMain::layout_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<qreal>("points");
    for (const Control &c : Layout()) {
        QTest::newRow(c.name) << QString(c.parent) << c.geometry << c.text << c.toolTip << c.entries
                              << c.points;
    }
}

void TestFrmMain::layout()
{
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(QStringList, entries);
    QFETCH(qreal, points);

    // In place before the window, whose constructor already reports "未发现串口!" when no port is
    // mapped. The other tests keep the same order.
    MessageRecorder messages;
    frmMain window;
    QWidget *control = Find(window, QTest::currentDataTag());
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(ShownText(control), text);
    QCOMPARE(control->toolTip(), toolTip);
    QCOMPARE(Entries(control), entries);
    QCOMPARE(control->font().pointSizeF(), points);
    // The family asked for, not the one the machine substitutes, so the test does not need the
    // font installed. value(0) gives an empty string for an empty list, which then fails the
    // comparison in the ordinary way.
    QCOMPARE(control->font().families().value(0), QString("宋体"));
}

void TestFrmMain::window()
{
    MessageRecorder messages;
    frmMain window;
    QCOMPARE(window.windowTitle(), QString("KT84-V 调试软件 HTTP://WWW.CORVENA.EXAMPLE V1.2"));
    // Equal minimum and maximum fix the size; taking away the maximise button alone would still
    // let the border be dragged.
    QCOMPARE(window.minimumSize(), QSize(709, 513));
    QCOMPARE(window.maximumSize(), QSize(709, 513));
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
    // Centres are whole pixels, so an even or odd width or height can put them a pixel apart on
    // each axis; two in all are allowed.
    const QPoint offCentre =
        window.frameGeometry().center() - window.screen()->availableGeometry().center();
    QVERIFY(offCentre.manhattanLength() <= 2);
    QVERIFY(Find<QLabel>(window, "Label5")->font().bold());
    QCOMPARE(Find<QLineEdit>(window, "CH1")->alignment(), Qt::AlignCenter);
    QCOMPARE(window.findChild<Timer *>("Timer1")->interval(), 300);
    QVERIFY(!window.findChild<Timer *>("Timer1")->isActive());
    QVERIFY(window.findChild<Timer *>("timerPCComm"));
}

void TestFrmMain::searchButtonClippedButEnabled()
{
    MessageRecorder messages;
    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *search = Find<QPushButton>(window, "Command1");
    QVERIFY(search->isEnabled());
    QVERIFY(search->isVisible());
    // The two checks differ: the first says the button lies wholly outside its panel, the second
    // that nothing of it is drawn. isVisible() is still true, as it asks whether the widget is
    // shown, not whether a parent clips it.
    QVERIFY(!Find(window, "Frame1")->rect().intersects(search->geometry()));
    QVERIFY(search->visibleRegion().isEmpty());
}

void TestFrmMain::controlsInsideFrames()
{
    MessageRecorder messages;
    frmMain window;
    for (QGroupBox *panel : window.findChildren<QGroupBox *>()) {
        // Built by hand, because QGroupBox keeps its own initStyleOption() protected. The title
        // and both sub-controls have to be in it, as the style works out the frame's place from
        // the caption.
        QStyleOptionGroupBox option;
        option.initFrom(panel);
        option.text = panel->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QStyle *style = panel->style();
        const QRect frame =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, panel);
        const QRect caption =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, panel);
        const QString name = panel->objectName();
        // The line runs through the middle of the caption.
        QVERIFY2(qAbs(caption.center().y() - frame.top()) <= 1, qPrintable(name));
        // Direct children only: their geometry is in the panel's coordinates, as frame is. The
        // parts inside a list have a parent of their own and would be measured from the wrong
        // origin.
        for (QWidget *control : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const QString controlName = control->objectName();
            // "Reset" stands on the top edge and the search button beyond the panel, by design.
            const auto *button = qobject_cast<QPushButton *>(control);
            if ((button && button->text() == "Reset") || controlName == "Command1") continue;
            // One pixel in from each side, so that a control may not even touch the line.
            QVERIFY2(frame.adjusted(1, 1, -1, -1).contains(control->geometry()),
                     qPrintable(name + " " + controlName));
        }
    }
}

void TestFrmMain::requestCaptions()
{
    // Each request's caption names its panel and button as the window shows them.
    MessageRecorder messages;
    frmMain window;
    for (const RequestSpec &request : RequestCatalogue()) {
        QVERIFY(RequestButton(request.id) != QString("Command1"));  // the search is no request
        const auto *button = Find<QPushButton>(window, RequestButton(request.id));
        // Null for a button that stands on the window itself, as Command16 does. The prefix is
        // then empty, which every caption starts with, and only the ending is checked.
        const auto *panel = qobject_cast<const QGroupBox *>(button->parentWidget());
        const QString caption = QString::fromUtf8(request.caption);
        // For a button in Frame5, "站地址设置", the caption has to begin with "站地址设置 / " and end with
        // the button's text, so renaming a panel or a button means changing the catalogue too.
        QVERIFY2(caption.startsWith(panel ? panel->title() + " / " : QString()), request.caption);
        QVERIFY2(caption.endsWith(button->text()), request.caption);
    }
}

void TestFrmMain::everyFieldHasItsControl()
{
    // The window asserts it finds the box or list of any field a request or answer names.
    MessageRecorder messages;
    frmMain window;
    // Walks the enumeration by number, so Id has to stay its last value and the values without
    // gaps; a field added behind Id would not be checked.
    for (int i = 0; i <= int(Field::Id); ++i) {
        const QWidget *control = window.findChild<QWidget *>(FieldControlName(Field(i)));
        QVERIFY2(
            qobject_cast<const QLineEdit *>(control) || qobject_cast<const QComboBox *>(control),
            FieldName(Field(i)));
    }
}

void TestFrmMain::initialState()
{
    MessageRecorder messages;
    frmMain window;
    QVERIFY(window.AllowMonitor);
    // Nothing chosen: entry 0 would show 300 baud or PT100 as if the module had been read.
    for (const char *list : {"bt", "usart_stop", "usart_PS", "Array_type_CH1", "Array_type_CH2"})
        QCOMPARE(Find<QComboBox>(window, list)->currentIndex(), -1);
    QCOMPARE(Find<QComboBox>(window, "StopBit")->currentIndex(), 0);
    QCOMPARE(Find<QComboBox>(window, "Parity")->currentIndex(), 0);
    QCOMPARE(Find<QPlainTextEdit>(window, "txtMonitor")->toPlainText(),
             QString("本软件不支持43000波特率\n自动查找功能只能接一个设备\n"));
}

void TestFrmMain::baudGuard()
{
    MessageRecorder messages;
    frmMain window;
    auto *bt = Find<QComboBox>(window, "bt");
    // Two ways to the same entry, since setCurrentIndex() emits currentIndexChanged but not
    // activated, while a key press emits both. Either way 43000, entry 8, must fall back to 9600,
    // entry 5.
    bt->setCurrentIndex(8);  // by the program, as an answer does
    QCOMPARE(bt->currentIndex(), 5);
    QCOMPARE(bt->currentText(), QString("9600"));

    bt->setCurrentIndex(7);  // by the user: one step down from 38400
    QTest::keyClick(bt, Qt::Key_Down);
    QCOMPARE(bt->currentText(), QString("9600"));

    auto *combt = Find<QComboBox>(window, "Combt");  // the port's list keeps 43000
    // That the list takes 43000 does not mean the port opens with it: failedOpenReported() expects
    // the refusal at that point.
    combt->setCurrentIndex(8);
    QCOMPARE(combt->currentText(), QString("43000"));
}

void TestFrmMain::resets()
{
    MessageRecorder messages;
    frmMain window;
    Find<QLineEdit>(window, "just1")->setText("3.5");
    Find<QLineEdit>(window, "just2")->setText("-1");
    Click(window, "Command24");
    QCOMPARE(Find<QLineEdit>(window, "just1")->text(), QString("0"));
    QCOMPARE(Find<QLineEdit>(window, "just2")->text(), QString("0"));

    // CH1's list is left at -1 and CH2's put on PT1000, so the reset is seen to work from no
    // choice as well as from another one.
    Find<QComboBox>(window, "Array_type_CH2")->setCurrentIndex(1);
    Click(window, "Command10");
    for (const char *list : {"Array_type_CH1", "Array_type_CH2"}) {
        QCOMPARE(Find<QComboBox>(window, list)->currentIndex(), 0);
        QCOMPARE(Find<QComboBox>(window, list)->currentText(), QString("PT100"));
    }
    QCOMPARE(messages.Texts(), QStringList{"未发现串口!"});  // from the load, nothing since
}

void TestFrmMain::log()
{
    MessageRecorder messages;
    frmMain window;
    auto *log = Find<QPlainTextEdit>(window, "txtMonitor");
    // Clearing leaves a single space instead of an empty log, and the next line is written behind
    // it; that is where the blank before "发送" below comes from.
    Click(window, "Command23");
    QCOMPARE(log->toPlainText(), QString(" "));

    // The carriage return and line feed inside must make one line break, not two, and the call
    // adds the line end itself: two lines and an empty third, which the next message then fills.
    window.AddMonitorLine("发送: \r\n01 03 00 28 00 01 04 02");
    const QStringList lines = log->toPlainText().split('\n');
    QCOMPARE(lines, (QStringList{" 发送: ", "01 03 00 28 00 01 04 02", ""}));
    window.AddMonitorLine("检测完成!");
    QCOMPARE(log->toPlainText().split('\n').at(2), QString("检测完成!"));
}

void TestFrmMain::logFollowsNewestLine()
{
    MessageRecorder messages;
    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *log = Find<QPlainTextEdit>(window, "txtMonitor");
    for (int i = 0; i < 200; ++i) window.AddMonitorLine(QString("line %1").arg(i));
    // characterCount() includes the document's closing paragraph mark, so the last place a caret
    // can stand is one less.
    QCOMPARE(log->textCursor().position(), log->document()->characterCount() - 1);
    // The log scrolls by whole lines, so how far down the bar stands depends on the font; what
    // counts is that the caret after the newest line is in view and the view has moved.
    QVERIFY(log->verticalScrollBar()->value() > 0);
    QVERIFY(log->viewport()->rect().contains(log->cursorRect()));
    // Each line ends in a break, so the last block is empty and the newest text is in the one
    // before it, hence the - 2.
    const QTextBlock newest = log->document()->findBlockByNumber(log->document()->blockCount() - 2);
    QCOMPARE(newest.text(), QString("line 199"));
    QVERIFY(log->viewport()->rect().contains(log->cursorRect(QTextCursor(newest))));
}

void TestFrmMain::logKeepsItsLastLines()
{
    MessageRecorder messages;
    frmMain window;
    // The limit counts the empty line at the end, which leaves LogLineLimit - 1 lines of text. The
    // last has number LogLineLimit + 99, so the first one kept is LogLineLimit + 99 -
    // (LogLineLimit - 1) + 1 = 101.
    for (int i = 0; i < LogLineLimit + 100; ++i) window.AddMonitorLine(QString("line %1").arg(i));
    const QStringList lines = LogLines(window);
    QCOMPARE(lines.size(), LogLineLimit - 1);  // and the empty one after the last line end
    QCOMPARE(lines.first(), QString("line 101"));
    QCOMPARE(lines.last(), QString("line %1").arg(LogLineLimit + 99));
}

void TestFrmMain::firstRunListsPorts()
{
    StartModules(2);  // COM1 and COM3
    MessageRecorder messages;
    frmMain window;
    auto *ports = Find<QComboBox>(window, "ComboPort");
    QCOMPARE(Entries(ports), (QStringList{"COM1", "COM3"}));
    QCOMPARE(ports->currentIndex(), 0);
    // Each entry has its own device as tooltip, and the list itself shows that of the chosen
    // entry.
    QCOMPARE(ports->itemData(1, Qt::ToolTipRole).toString(), sims_[1]->DevicePath());
    QCOMPARE(ports->toolTip(), sims_[0]->DevicePath());
    QCOMPARE(Find<QComboBox>(window, "Combt")->currentText(), QString("300"));
    QVERIFY(Find(window, "cmdOpenPort")->isEnabled());
    QVERIFY(!Find(window, "cmdClosePort")->isEnabled());
    QVERIFY(messages.shown.isEmpty());
}

void TestFrmMain::openSavesAndRestores()
{
    StartModules(2);
    MessageRecorder messages;
    {
        // In a scope of its own, so that this window is gone before the second is built and the
        // choices there can only come from what was saved.
        frmMain window;
        Find<QComboBox>(window, "ComboPort")->setCurrentIndex(1);  // COM3
        Find<QComboBox>(window, "Combt")->setCurrentIndex(5);      // 9600
        Click(window, "cmdOpenPort");

        QVERIFY(!Find(window, "ComboPort")->isEnabled());
        QVERIFY(!Find(window, "cmdOpenPort")->isEnabled());
        QVERIFY(Find(window, "cmdClosePort")->isEnabled());
        QVERIFY(!Find(window, "Command1")->isEnabled());
        // List indexes are stored, not the port number or the rate: "1" is COM3 here and "5" is
        // 9600. They are there as soon as the port is open, not only once the window closes.
        QCOMPARE(Saved("ComPort"), QString("1"));
        QCOMPARE(Saved("Baudrate"), QString("5"));

        // Port 3 is the one open: a second port object cannot have it.
        cComm other;
        MapPorts({{3, sims_[1]->DevicePath()}});
        QCOMPARE(other.OpenComm(3, 9600, 0, 0), int(cComm::OpenFailed));
        // Both ports again before the next window is built: the stored index 1 means COM3 only
        // while COM1 is listed ahead of it.
        MapPorts({{1, sims_[0]->DevicePath()}, {3, sims_[1]->DevicePath()}});

        Click(window, "cmdClosePort");
        QVERIFY(Find(window, "cmdOpenPort")->isEnabled());
        QVERIFY(Find(window, "ComboPort")->isEnabled());
        QVERIFY(!Find(window, "cmdClosePort")->isEnabled());
        QVERIFY(Find(window, "Command1")->isEnabled());
    }
    frmMain fresh;
    QCOMPARE(Find<QComboBox>(fresh, "ComboPort")->currentText(), QString("COM3"));
    QCOMPARE(Find<QComboBox>(fresh, "Combt")->currentText(), QString("9600"));
    QVERIFY(messages.shown.isEmpty());
}

void TestFrmMain::savedSettingsOutOfRange_data()
{
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<QString>("baudrate");
    QTest::addColumn<int>("portIndex");
    QTest::addColumn<int>("baudIndex");

    // With three ports the valid indexes are 0 to 2. Too large a port index leaves nothing chosen,
    // so no other port is offered in its place, whereas too large a rate index falls back to 300;
    // text and negative numbers give entry 0 in both lists.
    QTest::newRow("ComPort past the list: none") << "5"
                                                 << "11" << -1 << 11;
    QTest::newRow("last entries") << "2"
                                  << "11" << 2 << 11;
    QTest::newRow("not numbers: first entries") << "COM3"
                                                << "fast" << 0 << 0;
    QTest::newRow("negative: first entries") << "-1"
                                             << "-4" << 0 << 0;
    QTest::newRow("Baudrate past the list: 300") << "0"
                                                 << "12" << 0 << 0;
}

void TestFrmMain::savedSettingsOutOfRange()
{
    QFETCH(QString, comPort);
    QFETCH(QString, baudrate);
    QFETCH(int, portIndex);
    QFETCH(int, baudIndex);

    // Ports and settings both have to be there before the window is built, because the constructor
    // reads them.
    StartModules(3);
    Save("ComPort", comPort);
    Save("Baudrate", baudrate);
    MessageRecorder messages;
    frmMain window;
    QCOMPARE(Find<QComboBox>(window, "ComboPort")->count(), 3);
    QCOMPARE(Find<QComboBox>(window, "ComboPort")->currentIndex(), portIndex);
    QCOMPARE(Find<QComboBox>(window, "Combt")->currentIndex(), baudIndex);
}

void TestFrmMain::noPortAtAll()
{
    MessageRecorder messages;
    frmMain window;
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].text, QString("未发现串口!"));
    QCOMPARE(messages.shown[0].caption, QString("警告"));
    QCOMPARE(messages.shown[0].icon, QMessageBox::Information);
    QCOMPARE(Find<QComboBox>(window, "ComboPort")->count(), 0);

    Click(window, "cmdOpenPort");  // nothing to open
    QCOMPARE(messages.Texts(), (QStringList{"未发现串口!", "请先选择串口"}));
    QCOMPARE(messages.shown[1].icon, QMessageBox::Information);
    // Command1 is disabled while a port is open, so this shows that the failed click left the
    // panel closed.
    QVERIFY(Find(window, "Command1")->isEnabled());
}

void TestFrmMain::failedOpenReported_data()
{
    QTest::addColumn<int>("rateIndex");
    QTest::addColumn<int>("openResult");  // of sio_open; 0: opens, then the set-up fails
    QTest::addColumn<QString>("text");

    // %1 is the test's own directory, filled in by failedOpenReported(), which also puts the
    // device file's real group in place of "root" in the text below.
    const QString device = "%1/devices/ttyUSB9";
    // The three rows with result 0 get the same fake, an open that works and an ioctl that fails.
    // The rate alone decides whether the message blames the rate, as for 43000 and 56000, or just
    // the open, as for 9600.
    QTest::newRow("43000") << 8 << 0 << "不支持此波特率, 请另选!";
    QTest::newRow("56000") << 9 << 0 << "不支持此波特率, 请另选!";
    QTest::newRow("held by another program") << 5 << int(SIO_BUSY) << "串口已被其他程序占用!";
    QTest::newRow("no permission")
        << 5 << int(SIO_NOPERM)
        << "没有权限打开串口 " + device + "! 请把当前用户加入 root 组后重新登录.";
    QTest::newRow("device gone") << 5 << int(SIO_NODEVICE) << "串口设备 " + device + " 不存在!";
    QTest::newRow("settings file not whole, no mapping read")
        << 5 << int(SIO_NOMAPPING)
        << "设置文件 %1/config/kt84v-tool/kt84v-tool.conf 无法完整读取, COM3 未必对应 /dev/ttyS2, "
           "请修正该文件!";
    QTest::newRow("device refuses the line") << 5 << 0 << "串口打开失败!";
}

void TestFrmMain::failedOpenReported()
{
    QFETCH(int, rateIndex);
    QFETCH(int, openResult);
    QFETCH(QString, text);

    // COM3's device is a file of the test's own, so its group is known: root's or the user's.
    const QString device = TestRoot() + "/devices/ttyUSB9";
    QDir().mkpath(TestRoot() + "/devices");
    QFile(device).open(QIODevice::WriteOnly);
    MapPorts({{3, device}});
    text.replace("%1", TestRoot());
    // The spaces keep the word apart from a path such as /root/..., which may already be in the
    // text through %1.
    if (text.contains(" root ")) text.replace(" root ", " " + DeviceGroup(device) + " ");

    MessageRecorder messages;
    FakeWindow fake({1, 3});
    Find<QComboBox>(*fake.window, "ComboPort")->setCurrentIndex(1);
    Find<QComboBox>(*fake.window, "Combt")->setCurrentIndex(rateIndex);
    fake.sio->openable = {1};
    // An error code makes the open itself fail. For 0 the port joins COM1 as openable and fails
    // one step later, when the line is set up.
    if (openResult != 0) {
        fake.sio->openResult[3] = openResult;
    } else {
        fake.sio->openable.insert(3);
        fake.sio->failing = "ioctl";
    }

    Click(*fake.window, "cmdOpenPort");
    QCOMPARE(messages.Texts(), QStringList{text});
    QCOMPARE(messages.shown[0].caption, QString("警告"));
    QVERIFY(Find(*fake.window, "Command1")->isEnabled());
    QVERIFY(Find(*fake.window, "cmdOpenPort")->isEnabled());
    QVERIFY(!Find(*fake.window, "cmdClosePort")->isEnabled());
    // The choice is saved though the open failed, so the next start shows the same port and rate.
    QCOMPARE(Saved("ComPort"), QString("1"));
    QCOMPARE(Saved("Baudrate"), QString::number(rateIndex));
}

void TestFrmMain::portHeldElsewhere_data()
{
    QTest::addColumn<bool>("ownPortObject");  // else a lock file of a running `sleep`
    QTest::newRow("another port object") << true;
    QTest::newRow("lock file of another process") << false;
}

// The message names the process whose lock holds the device.
void TestFrmMain::portHeldElsewhere()
{
    QFETCH(bool, ownPortObject);
    StartModules(2);
    MessageRecorder messages;
    frmMain window;  // lists the ports before anything holds COM3
    cComm other;
    QProcess sleep;  // ended when the test ends
    const QString lock = PortLockFile(sims_[1]->DevicePath());
    // Only the lock file written by hand is removed here; the one of other is left to that object.
    // A guard is used because a failed QVERIFY returns from the middle of the test, and the file
    // would then stay behind.
    const auto removeLock = qScopeGuard([&] {
        if (!ownPortObject) QFile::remove(lock);
    });
    // For the first row the holder is this very process, since other lives in it; the message then
    // names the test program.
    qint64 holder = QCoreApplication::applicationPid();
    QString holderName = "tst_frmmain";
    if (ownPortObject) {
        QCOMPARE(other.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    } else {
        sleep.start("sleep", {"60"});
        QVERIFY(sleep.waitForStarted());
        holder = sleep.processId();
        holderName = "sleep";
        QVERIFY(!QFile::exists(lock));
        // One item a line: process number, program name, host name. The number has to be that of
        // the running sleep, as the message quotes it.
        QVERIFY(WriteFile(lock, QByteArray::number(holder) + "\nsleep\n" +
                                    QSysInfo::machineHostName().toUtf8() + '\n'));
    }
    Find<QComboBox>(window, "ComboPort")->setCurrentIndex(1);
    Click(window, "cmdOpenPort");
    QCOMPARE(messages.Texts(),
             QStringList{QString("串口已被其他程序占用!\n占用程序: %1 (进程号 %2)")
                             .arg(holderName)
                             .arg(holder)});
    QVERIFY(!Find(window, "cmdClosePort")->isEnabled());
    QVERIFY(Find(window, "Command1")->isEnabled());
}

void TestFrmMain::lostPortClosesPanel()
{
    StartModules(2);
    MessageRecorder messages;
    frmMain window;
    Find<QComboBox>(window, "ComboPort")->setCurrentIndex(1);
    Find<QComboBox>(window, "Combt")->setCurrentIndex(5);
    Click(window, "cmdOpenPort");
    QVERIFY(Find(window, "cmdClosePort")->isEnabled());

    sims_[1]->Stop();  // the module's side closes: the device is gone
    QTRY_COMPARE_WITH_TIMEOUT(messages.shown.size(), 1, 5000);
    QCOMPARE(messages.shown[0].text, QString("串口已断开!"));
    QVERIFY(Find(window, "cmdOpenPort")->isEnabled());
    QVERIFY(Find(window, "ComboPort")->isEnabled());
    QVERIFY(!Find(window, "cmdClosePort")->isEnabled());
    QVERIFY(Find(window, "Command1")->isEnabled());
    // The message must come once only; half a second more gives a loss reported over and over time
    // to show.
    QTest::qWait(500);
    QCOMPARE(messages.shown.size(), 1);
}

// Opening, closing and losing the port each leave a line in the log, with the line's settings
// as the panel shows them.
void TestFrmMain::portEventsLogged()
{
    StartModules(2);
    MessageRecorder messages;
    frmMain window;
    Set(window, "ComboPort=#1");
    Set(window, "Combt=#6");    // 19200
    Set(window, "StopBit=#1");  // 2
    Set(window, "Parity=#2");   // Even
    // Counts what the log holds already, so that the comparison below starts at the first open.
    const int logged = int(LogLines(window).size());
    Click(window, "cmdOpenPort");
    Click(window, "cmdClosePort");
    // Changed between the two opens, so that each log line is seen to take its settings from the
    // panel at that moment.
    Set(window, "StopBit=#0");
    Set(window, "Parity=#1");
    Click(window, "cmdOpenPort");
    sims_[1]->Stop();
    QTRY_COMPARE_WITH_TIMEOUT(messages.shown.size(), 1, 5000);
    QCOMPARE(LogLines(window).mid(logged),
             (QStringList{"串口已打开: COM3, 19200, 2, Even", "串口已关闭",
                          "串口已打开: COM3, 19200, 1, Odd", "串口已断开"}));
}

void TestFrmMain::readsThroughDeviceServer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fault");
    QTest::newRow("RFC 2217") << "rfc2217"
                              << "";
    QTest::newRow("raw") << "tcp"
                         << "";
    QTest::newRow("RFC 2217, 500 ms each way") << "rfc2217"
                                               << "delay";
    QTest::newRow("raw, 500 ms each way") << "tcp"
                                          << "delay";
    QTest::newRow("RFC 2217, single bytes") << "rfc2217"
                                            << "single bytes";
}

// COM3 mapped to a device server is a port like any other: listed with its address as its
// tooltip, without a connection, then opened and read. A slow or chopped link neither cuts the
// answer nor gives a false "无应答".
void TestFrmMain::readsThroughDeviceServer()
{
    QFETCH(QString, kind);
    QFETCH(QString, fault);
    SimModuleOnPty sim;
    QVERIFY(sim.Start());
    DeviceServer server(sim.DevicePath());
    QString why;
    QVERIFY2(server.Start(&why), qPrintable(why));
    TcpRelay relay(kind == "tcp" ? server.RawPort() : server.Rfc2217Port());
    QVERIFY(relay.Start());
    if (fault == "delay") relay.SetDelayMs(500);
    if (fault == "single bytes") relay.SetSingleBytes(true);
    MapPorts({{3, relay.Target(kind)}});

    MessageRecorder messages;
    frmMain window;
    auto *ports = Find<QComboBox>(window, "ComboPort");
    QCOMPARE(ports->count(), 1);
    QCOMPARE(ports->currentText(), QString("COM3"));
    QCOMPARE(ports->itemData(0, Qt::ToolTipRole).toString(), relay.Target(kind));
    // Listing must not connect, or an unreachable server could hold up the start of the window.
    QCOMPARE(relay.Connections(), 0);
    Set(window, "Combt=#5");
    OpenPort(window);
    QVERIFY(Find(window, "cmdClosePort")->isEnabled());
    const int logged = int(LogLines(window).size());
    Click(window, "Command8");
    // No virtual clock here, as the server and the sockets run in real time. 25.3 is what the
    // simulated module reads for CH1 without being told otherwise. With 500 ms each way the answer
    // takes at least a second.
    QVERIFY(WaitUntil(
        nullptr, [&] { return Shown(window, "CH1") == "25.3"; }, 15000));
    QCOMPARE(LogLines(window).mid(logged).filter("无应答"), QStringList());
    QCOMPARE(messages.Texts(), QStringList());
}

// A connection that ends inside an answer is a lost port; no half answer becomes a value.
void TestFrmMain::deviceServerDropsMidAnswer()
{
    SimModuleOnPty sim;
    QVERIFY(sim.Start());
    DeviceServer server(sim.DevicePath());
    QString why;
    QVERIFY2(server.Start(&why), qPrintable(why));
    TcpRelay relay(server.RawPort());
    QVERIFY(relay.Start());
    // Four bytes end inside even a reading of one register, which takes seven. The raw port is
    // used because there the answer's bytes are the first toward the client; with RFC 2217 the
    // negotiation would come first.
    relay.DropAfter(4);
    MapPorts({{3, relay.Target("tcp")}});
    MessageRecorder messages;
    frmMain window;
    Set(window, "Combt=#5");
    OpenPort(window);
    // A mark to compare with: if the half answer were turned into a value, the space would be
    // gone.
    Set(window, "CH1= ");
    Click(window, "Command8");
    QVERIFY(WaitUntil(
        nullptr, [&] { return !messages.shown.isEmpty(); }, 15000));
    QCOMPARE(messages.Texts(), QStringList{"串口已断开!"});
    QCOMPARE(Shown(window, "CH1"), QString(" "));
    QVERIFY(Find(window, "cmdOpenPort")->isEnabled());
}

namespace {

// "打开" with COM3 mapped to server: the panel while it connects, after the wait that shows the
// window alive (keys typed into "地址" arrive, a timer fires).
void StartConnect(frmMain &window)
{
    auto *address = Find<QLineEdit>(window, "Slaveaddr");
    address->clear();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    // The click has to return while the connect is still going on. The keys are posted, so they
    // reach the box only through the event loop that qWait() runs.
    Click(window, "cmdOpenPort");
    PostKeys(address, "12345678");
    QTest::qWait(300);
    // A failed check returns from this helper alone, so the callers have to ask
    // currentTestFailed() before going on.
    QVERIFY(Connecting(window));
    QCOMPARE(address->text(), QString("12345678"));
    // At 20 ms a tick about 15 are due in the 300 ms; asking for just one keeps a slow machine
    // from failing.
    QVERIFY(ticks > 0);
    QVERIFY(!Find(window, "cmdOpenPort")->isEnabled());
    QVERIFY(!Find(window, "ComboPort")->isEnabled());
    // Closing stays possible, as it is the way to cancel; connectCancelled() uses it.
    QVERIFY(Find(window, "cmdClosePort")->isEnabled());
}

}  // namespace

void TestFrmMain::deviceServerFailures_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("waits");  // the server keeps the open waiting for a time-out
    QTest::newRow("refused") << "closed"
                             << "设备服务器 %1 拒绝连接!" << false;
    // The server column holds either the name of a failing server or an address as it stands; this
    // one lacks the port and is refused without waiting.
    QTest::newRow("no port")
        << "tcp://127.0.0.1"
        << "设备服务器地址 %1 无效, 应为 tcp://主机:端口 或 rfc2217://主机:端口!" << false;
    QTest::newRow("never accepts") << "unanswering"
                                   << "无法连接设备服务器 %1 (3 秒内无应答)!" << true;
    // Two stages with the same message: here the negotiation itself gets no answer, in the next
    // row it is the line settings that are never confirmed.
    QTest::newRow("not RFC 2217: COM Port Control unanswered")
        << "silent"
        << "设备服务器 %1 不支持 RFC 2217!" << true;
    QTest::newRow("not RFC 2217: line settings unconfirmed")
        << "unconfirming"
        << "设备服务器 %1 不支持 RFC 2217!" << true;
}

// A device server that cannot be used says why, and the panel is left as it was; one that keeps
// the open waiting leaves the window running meanwhile.
void TestFrmMain::deviceServerFailures()
{
    QFETCH(QString, server);
    QFETCH(QString, text);
    QFETCH(bool, waits);
    const FailingServers failing;
    const QString target = failing.Target(server);
    MapPorts({{3, target}});
    MessageRecorder messages;
    frmMain window;
    if (waits) {
        // StartConnect() takes some 300 ms and no message may have come by then; the failure
        // follows when the time-out runs out, for which the 15 s below leave ample room.
        StartConnect(window);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(messages.Texts(), QStringList());
        QVERIFY(WaitUntil(
            nullptr, [&] { return !messages.shown.isEmpty(); }, 15000));
    } else {
        OpenPort(window);
    }
    QCOMPARE(messages.Texts(), QStringList{text.arg(target)});
    QVERIFY(Find(window, "cmdOpenPort")->isEnabled());
    QVERIFY(Find(window, "ComboPort")->isEnabled());
    QVERIFY(!Find(window, "cmdClosePort")->isEnabled());
    QVERIFY(Find(window, "Command1")->isEnabled());
}

void TestFrmMain::connectCancelled_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("never accepts, 关闭") << "unanswering" << false;
    QTest::newRow("RFC 2217 unanswered, 关闭") << "silent" << false;
    QTest::newRow("never accepts, window closed") << "unanswering" << true;
}

// "关闭" while it connects, or closing the window, ends the connect: the panel as after a close,
// and no message, not even once the time-out has passed.
void TestFrmMain::connectCancelled()
{
    QFETCH(QString, server);
    QFETCH(bool, closeWindow);
    const FailingServers failing;
    MapPorts({{3, failing.Target(server)}});
    MessageRecorder messages;
    frmMain window;
    StartConnect(window);
    if (QTest::currentTestFailed()) return;
    if (closeWindow) window.close();
    else Click(window, "cmdClosePort");
    if (!closeWindow) {
        QVERIFY(Find(window, "cmdOpenPort")->isEnabled());
        QVERIFY(Find(window, "ComboPort")->isEnabled());
        QVERIFY(!Find(window, "cmdClosePort")->isEnabled());
        QVERIFY(Find(window, "Command1")->isEnabled());
        QCOMPARE(LogLines(window).last(), QString("串口已关闭"));
    }
    // A second beyond the connect time-out: a connect that was only hidden and not ended would
    // report its failure by then.
    QTest::qWait(NetworkConnectTimeoutMs + 1000);
    QCOMPARE(messages.Texts(), QStringList());
    if (!closeWindow) QVERIFY(Find(window, "cmdOpenPort")->isEnabled());
}

KT84V_TEST_MAIN(QApplication, TestFrmMain)
#include "tst_frmmain.moc"
